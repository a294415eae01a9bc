#include "platform/case_fold.h"

#include <locale.h>
#include <wctype.h>

namespace plat {
namespace {

bool IsSurrogate(unsigned unit) noexcept { return unit >= 0xD800 && unit <= 0xDFFF; }

}  // namespace

char16_t UpperCaseUnit(char16_t unit) noexcept
{
    if (unit < 0x80)
        return (unit >= u'a' && unit <= u'z') ? static_cast<char16_t>(unit - (u'a' - u'A')) : unit;
    if (IsSurrogate(unit))
        return unit;
    // Made once and kept for the life of the process: worker threads may fold case while the
    // process exits, so the object is never freed.
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr))
        return unit;
    const wint_t upper = towupper_l(static_cast<wint_t>(unit), locale);
    if (upper > 0xFFFF || IsSurrogate(upper))
        return unit;
    return static_cast<char16_t>(upper);
}

}  // namespace plat
