/*
 * Converts between engine text and the bytes of the terminal and the command line, with a fallback
 * in each direction for names that are not valid UTF-8.
 */
#include "tools/mailhost/text.h"

#include <cstdio>

#include "platform/utf.h"

namespace mailhost {

std::string Printable(std::u16string_view text)
{
    std::string bytes;
    if (!plat::ToFsBytes(text, bytes) && !plat::Utf16ToUtf8(text, bytes))
        return "(unprintable)";
    std::u16string checked;
    // The check covers the whole text: one invalid sequence makes every byte from 0x80 up appear
    // escaped, while valid UTF-8 passes unchanged. An escape character, byte 0x1B, becomes the
    // four characters \x1B either way.
    const bool utf8 = plat::Utf8ToUtf16(bytes, checked);
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || (byte >= 0x80 && !utf8)) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

std::u16string FromArgument(std::string_view argument)
{
    std::u16string text;
    if (plat::Utf8ToUtf16(argument, text))
        return text;
    return plat::FromFsBytes(argument);
}

}  // namespace mailhost
