#include "platform/case_fold.h"

#include <locale.h>
#include <wctype.h>

namespace plat {
namespace {

bool IsSurrogate(unsigned unit) noexcept { return unit >= 0xD800 && unit <= 0xDFFF; }

// Owner of the C.UTF-8 character-class locale, made once (never installed as the process's
// locale) and freed at exit.
class CtypeLocale {
public:
    CtypeLocale() noexcept : locale_(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr))) {}
    ~CtypeLocale()
    {
        if (locale_ != static_cast<locale_t>(nullptr))
            freelocale(locale_);
    }
    CtypeLocale(const CtypeLocale&) = delete;
    CtypeLocale& operator=(const CtypeLocale&) = delete;

    locale_t get() const noexcept { return locale_; }

private:
    locale_t locale_;
};

}  // namespace

char16_t UpperCaseUnit(char16_t unit) noexcept
{
    if (unit < 0x80)
        return (unit >= u'a' && unit <= u'z') ? static_cast<char16_t>(unit - (u'a' - u'A')) : unit;
    if (IsSurrogate(unit))
        return unit;
    static const CtypeLocale owner;
    const locale_t locale = owner.get();
    if (locale == static_cast<locale_t>(nullptr))
        return unit;
    const wint_t upper = towupper_l(static_cast<wint_t>(unit), locale);
    if (upper > 0xFFFF || IsSurrogate(upper))
        return unit;
    return static_cast<char16_t>(upper);
}

}  // namespace plat
