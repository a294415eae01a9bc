#include "platform/case_fold.h"

#include <locale.h>
#include <wctype.h>

#include <atomic>

namespace plat {
namespace {

bool IsSurrogate(unsigned unit) noexcept { return unit >= 0xD800 && unit <= 0xDFFF; }

// Made once and kept for the life of the process (this library is never unloaded): worker threads
// may fold case while the process exits.
std::atomic<locale_t> g_locale{static_cast<locale_t>(nullptr)};

locale_t FoldLocale() noexcept
{
    locale_t current = g_locale.load(std::memory_order_acquire);
    if (current != static_cast<locale_t>(nullptr))
        return current;
    const locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (made == static_cast<locale_t>(nullptr))
        return made;
    if (g_locale.compare_exchange_strong(current, made, std::memory_order_acq_rel))
        return made;
    freelocale(made);
    return current;
}

}  // namespace

char16_t UpperCaseUnit(char16_t unit) noexcept
{
    if (unit < 0x80)
        return (unit >= u'a' && unit <= u'z') ? static_cast<char16_t>(unit - (u'a' - u'A')) : unit;
    if (IsSurrogate(unit))
        return unit;
    const locale_t locale = FoldLocale();
    if (locale == static_cast<locale_t>(nullptr))
        return unit;
    const wint_t upper = towupper_l(static_cast<wint_t>(unit), locale);
    if (upper > 0xFFFF || IsSurrogate(upper))
        return unit;
    return static_cast<char16_t>(upper);
}

}  // namespace plat
