/*
 * Converts text between UTF-16 and UTF-8 and provides small path and format helpers. Neither
 * conversion reports failure: input that cannot be decoded becomes U+FFFD, so the original cannot
 * be recovered from the result. The path helpers return views into the caller's text, which must
 * outlive them, while the format helpers return new strings.
 */
#include "app/core/display_text.h"

namespace trimora_app {

namespace {

// Expects a code point that is not a surrogate, which DisplayText sees to. The lead byte carries
// the length and each following byte six bits: U+00E9 becomes C3 A9.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

std::string DisplayText(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char32_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // Each half supplies ten bits above 0x10000. D83D DE00 gives 0x10000 + 0xF400 + 0x200,
            // which is U+1F600.
            AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (char32_t{text[i + 1]} - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

std::u16string Utf16Of(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The high bits of the lead byte give the length. 0 marks a byte that cannot start a
        // sequence, such as a stray continuation byte.
        size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        char32_t c = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
        // Checked before the loop so that a sequence cut off at the end is not read past the text.
        bool valid = length != 0 && i + length <= text.size();
        for (size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        // Indexed by length, to refuse values written with more bytes than they need: C0 80
        // decodes to 0, below the 0x80 that two bytes require.
        const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (valid && (c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)))
            valid = false;
        if (!valid) {
            out.push_back(static_cast<char16_t>(kReplacement));
            // Moves on by one byte, not by the expected length, so that good text after a broken
            // lead survives: E3 41 gives U+FFFD and "A".
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
        i += length;
    }
    return out;
}

std::u16string_view FileNamePart(std::u16string_view path) noexcept
{
    const size_t slash = path.find_last_of(u'/');
    return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

std::u16string_view FolderPart(std::u16string_view path) noexcept
{
    const size_t slash = path.find_last_of(u'/');
    if (slash == std::u16string_view::npos)
        return {};
    // The root keeps its slash: "/a" gives "/", while "/a/b" gives "/a".
    return path.substr(0, slash == 0 ? 1 : slash);
}

std::string ReplaceFirst(std::string_view format, std::string_view directive, std::string_view value)
{
    std::string out(format);
    // A format without the directive comes back unchanged.
    if (const size_t at = out.find(directive); at != std::string::npos)
        out.replace(at, directive.size(), value);
    return out;
}

std::string WithNumber(std::string_view format, int64_t number)
{
    return ReplaceFirst(format, "%d", std::to_string(number));
}

}  // namespace trimora_app
