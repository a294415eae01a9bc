/*
 * Converts between UTF-8 and UTF-16 one code point at a time: a decoder reads a sequence and
 * returns its length, and an appender writes the result in the other encoding. The strict pair
 * fails on ill-formed input, while the replacing variant writes U+FFFD for a lone surrogate. The
 * file-system pair carries each undecodable byte as a lone low surrogate, so a name without zero
 * bytes comes back unchanged from the round trip.
 */
#include "platform/utf.h"

namespace plat {
namespace {

constexpr char32_t kEscapeBase = 0xDC00;  // U+DC80..U+DCFF carry the bytes 0x80..0xFF

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Decodes one well-formed UTF-8 sequence at s[i]; returns its length, 0 when ill-formed.
size_t DecodeUtf8(std::string_view s, size_t i, char32_t& cp)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    size_t len;
    // The smallest code point that needs this length; a lower result is an overlong form, such as
    // C0 80 for zero, and is refused below.
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else
        return 0;
    // Callers keep i below s.size(), so the subtraction cannot wrap.
    if (s.size() - i < len)
        return 0;
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if (!IsContinuation(b))
            return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // Refusing encoded surrogates also keeps the byte escapes unambiguous: ED B2 80 would
    // otherwise decode to U+DC80, the escape of byte 0x80.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

void AppendUtf16(char32_t cp, std::u16string& out)
{
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
        return;
    }
    // U+1F600 leaves 0xF600 here: the upper bits, 0x3D, give D83D and the lower ten, 0x200, give
    // DE00.
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
}

void AppendUtf8(char32_t cp, std::string& out)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Reads one code point of UTF-16 at s[i]; a lone surrogate is returned as itself.
size_t DecodeUtf16(std::u16string_view s, size_t i, char32_t& cp)
{
    const char16_t u = s[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
        cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (s[i + 1] - 0xDC00);
        return 2;
    }
    cp = u;
    return 1;
}

bool IsSurrogate(char32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

}  // namespace

bool Utf8ToUtf16(std::string_view utf8, std::u16string& out)
{
    out.clear();
    // Enough for any input, since no sequence yields more UTF-16 units than it has bytes. On
    // failure out keeps what was converted so far.
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        char32_t cp;
        const size_t len = DecodeUtf8(utf8, i, cp);
        if (len == 0)
            return false;
        AppendUtf16(cp, out);
        i += len;
    }
    return true;
}

bool Utf16ToUtf8(std::u16string_view utf16, std::string& out)
{
    out.clear();
    // A starting size, not a bound: U+20AC is one unit but three bytes, so the string may still
    // grow.
    out.reserve(utf16.size() * 3 / 2);
    for (size_t i = 0; i < utf16.size();) {
        char32_t cp;
        i += DecodeUtf16(utf16, i, cp);
        // Valid pairs were joined by the decoder, so a surrogate seen here is unpaired.
        if (IsSurrogate(cp))
            return false;
        AppendUtf8(cp, out);
    }
    return true;
}

std::string Utf16ToUtf8Replacing(std::u16string_view utf16)
{
    std::string out;
    out.reserve(utf16.size() * 3 / 2);
    for (size_t i = 0; i < utf16.size();) {
        char32_t cp;
        i += DecodeUtf16(utf16, i, cp);
        AppendUtf8(IsSurrogate(cp) ? char32_t{0xFFFD} : cp, out);
    }
    return out;
}

std::u16string FromFsBytes(std::string_view bytes)
{
    std::u16string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        char32_t cp;
        const size_t len = DecodeUtf8(bytes, i, cp);
        if (len == 0) {
            // Bytes below 0x80 always decode, so this one lands in U+DC80..U+DCFF. Only it is
            // consumed, and decoding resumes at the next byte.
            out.push_back(static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(bytes[i])));
            ++i;
            continue;
        }
        AppendUtf16(cp, out);
        i += len;
    }
    return out;
}

bool ToFsBytes(std::u16string_view text, std::string& out)
{
    out.clear();
    out.reserve(text.size() * 3 / 2);
    for (size_t i = 0; i < text.size();) {
        char32_t cp;
        i += DecodeUtf16(text, i, cp);
        // A zero would cut the name short in calls that take C strings.
        if (cp == 0)
            return false;
        if (IsSurrogate(cp)) {
            // Lone surrogates outside the escape range stand for no byte; U+DCE9 inside it becomes
            // the byte 0xE9.
            if (cp < kEscapeBase + 0x80 || cp > kEscapeBase + 0xFF)
                return false;
            out.push_back(static_cast<char>(cp - kEscapeBase));
            continue;
        }
        AppendUtf8(cp, out);
    }
    return true;
}

// Counts UTF-16 units, so a surrogate pair counts as two; text must be non-null and
// zero-terminated.
size_t Length16(const char16_t* text) noexcept
{
    size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

}  // namespace plat
