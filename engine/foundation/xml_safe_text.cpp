/*
 * Tests UTF-16 text unit by unit against the character ranges XML allows, taking surrogate pairs
 * as one character. UTF-8 text is converted first and then goes through the same walk, so both
 * forms share one set of rules.
 */
#include "engine/foundation/xml_safe_text.h"

#include <string>

#include "engine/foundation/guarded_call.h"
#include "platform/utf.h"

namespace {

bool IsXmlChar(char32_t c) noexcept
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

}  // namespace

bool IsXmlSafeText(std::u16string_view text) noexcept
{
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return false;
            ++i;  // a pair always lies in U+10000..U+10FFFF
            continue;
        }
        if (!IsXmlChar(unit))  // a lone low surrogate fails here too
            return false;
    }
    return true;
}

bool IsXmlSafeUtf8(std::string_view text) noexcept
{
    // Filling the string can throw, and no exception may leave this noexcept function.
    return GuardedCall(false, [&] {
        std::u16string wide;
        return plat::Utf8ToUtf16(text, wide) && IsXmlSafeText(wide);
    });
}
