/*
 * Converts between file-system bytes, UTF-16 engine text and JSON literals, and measures text in
 * terminal columns. A byte that is not valid UTF-8 travels in engine text as a lone low surrogate,
 * 0xDC00 plus the byte. ToTerminalBytes turns it back into that byte, JsonString escapes it, and
 * DisplayWidth counts the raw byte as one column. Nothing here keeps state between calls.
 */
#include "tools/trimora/text.h"

#include <cstdio>
#include <new>

#include "trimora/program_support.h"

namespace trimora_cli {

namespace {

bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Does not check for surrogates, so callers must join pairs and sort out lone halves first. U+20AC
// takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void AppendEscape(std::string& out, char16_t unit)
{
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(unit));
    out += buffer;
}

}  // namespace

std::u16string FromFsBytes(std::string_view bytes)
{
    std::u16string text;
    // The conversion is lossless for any bytes, so a failure is taken to mean that memory ran out.
    if (!trimora::TextFromFsBytes(bytes, text))
        throw std::bad_alloc();
    return text;
}

std::string ToTerminalBytes(std::u16string_view text)
{
    std::string bytes;
    if (trimora::TextToFsBytes(text, bytes))
        return bytes;
    // Drops whatever the failed conversion may have left, then rebuilds the text unit by unit with
    // replacements.
    bytes.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        // Pairs are tested first, because the low half of a valid pair may itself lie in the range
        // used for stray bytes. D83D DE00 joins to 0x10000 + 0xF400 + 0x200, which is U+1F600.
        if (IsHigh(u) && i + 1 < text.size() && IsLow(text[i + 1])) {
            AppendUtf8(bytes, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xDC80 && u <= 0xDCFF) {
            // 0xDCFF gives back the byte FF.
            bytes += static_cast<char>(u - 0xDC00);
        } else if (IsHigh(u) || IsLow(u) || u == 0) {
            AppendUtf8(bytes, 0xFFFD);
        } else {
            AppendUtf8(bytes, u);
        }
    }
    return bytes;
}

std::string JsonString(std::u16string_view text)
{
    std::string out = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (IsHigh(u) && i + 1 < text.size() && IsLow(text[i + 1])) {
            AppendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
            continue;
        }
        // In these cases continue moves the outer loop to the next unit; only the default reaches
        // the test after the switch.
        switch (u) {
        case u'"': out += "\\\""; continue;
        case u'\\': out += "\\\\"; continue;
        case u'\b': out += "\\b"; continue;
        case u'\f': out += "\\f"; continue;
        case u'\n': out += "\\n"; continue;
        case u'\r': out += "\\r"; continue;
        case u'\t': out += "\\t"; continue;
        default: break;
        }
        // Control characters, lone surrogates, and U+2028/U+2029 (which break JavaScript readers).
        if (u < 0x20 || u == 0x7F || IsHigh(u) || IsLow(u) || u == 0x2028 || u == 0x2029)
            AppendEscape(out, u);
        else
            AppendUtf8(out, u);
    }
    out += '"';
    return out;
}

namespace {

bool IsWide(char32_t c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
           (c >= 0x20000 && c <= 0x3FFFD);
}

// The second range lies inside a range of IsWide, so DisplayWidth has to ask this first.
bool IsCombining(char32_t c) { return (c >= 0x0300 && c <= 0x036F) || (c >= 0x3099 && c <= 0x309A); }

}  // namespace

size_t DisplayWidth(std::string_view utf8)
{
    size_t width = 0;
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The high bits of the lead byte give the length. A continuation byte, or one from F8 up,
        // gives 0 and counts as stray.
        const size_t length = lead < 0x80           ? 1
                              : (lead >> 5) == 0x6  ? 2
                              : (lead >> 4) == 0xE  ? 3
                              : (lead >> 3) == 0x1E ? 4
                                                    : 0;
        // A sequence cut off by the end of the text fails here, before any byte past the end is
        // read.
        bool valid = length != 0 && i + length <= utf8.size();
        char32_t c = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
        for (size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            valid = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        if (!valid) {
            ++width;  // a stray byte shows as one replacement character
            // Moves on by one byte only, so that a valid character right after the bad byte is
            // still recognised. A final E2 82 counts as two columns.
            ++i;
            continue;
        }
        width += IsCombining(c) ? 0u : IsWide(c) ? 2u : 1u;
        i += length;
    }
    return width;
}

}  // namespace trimora_cli
