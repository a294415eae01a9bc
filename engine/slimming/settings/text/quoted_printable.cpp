/*
 * Escapes text so that it fits on one line, and undoes it. Both directions have a single
 * implementation over 16-bit units: AppendQuotedPrintable adds to the caller's string,
 * DecodeQuotedPrintableUnits returns a new one. The byte versions widen each byte to one unit, run
 * that codec and narrow the result, while the wide versions call it directly with "=u" escapes on.
 */
#include "engine/slimming/settings/text/quoted_printable.h"

#include "platform/digit_value.h"

namespace {

constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";

bool StaysAsIs(char16_t c) noexcept { return (c >= 0x21 && c <= 0x7E && c != u'=') || c == u' ' || c == u'\t'; }

// "=u" and four hexadecimal digits at position i; the unit it names, or -1.
int WideEscapeAt(std::u16string_view in, size_t i) noexcept
{
    // The caller passes an i below in.size(), so the subtraction cannot wrap, and six remaining
    // characters cover every read below.
    if (in.size() - i < 6 || in[i + 1] != u'u')
        return -1;
    int value = 0;
    for (size_t k = i + 2; k < i + 6; ++k) {
        const int digit = plat::HexDigitValue(in[k]);
        if (digit < 0)
            return -1;
        // For "=u4E2D" the value grows 4, 78, 1250, 20013, which is 0x4E2D.
        value = value * 16 + digit;
    }
    return value;
}

// The cast through unsigned char keeps byte 0xE9 at unit 0x00E9. Where char is signed, a plain
// conversion would give 0xFFE9, which the encoder would write as a "=u" escape.
std::u16string Widen(std::string_view bytes)
{
    std::u16string units(bytes.size(), u'\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        units[i] = static_cast<unsigned char>(bytes[i]);
    return units;
}

// The mask loses nothing for the callers here: encoded text is ASCII, and widened bytes decoded
// without "=u" escapes stay at or below 0xFF.
std::string Narrow(std::u16string_view units)
{
    std::string bytes(units.size(), '\0');
    for (size_t i = 0; i < units.size(); ++i)
        bytes[i] = static_cast<char>(units[i] & 0xFF);
    return bytes;
}

}  // namespace

void AppendQuotedPrintable(std::u16string& out, std::u16string_view units)
{
    // Three characters per unit fit the two-digit escape; a unit above 0xFF takes six, and the
    // string then grows as needed.
    out.reserve(out.size() + units.size() * 3);
    for (const char16_t c : units) {
        if (StaysAsIs(c)) {
            out.push_back(c);
        } else if (c > 0xFF) {
            out.append(u"=u");
            for (int shift = 12; shift >= 0; shift -= 4)
                out.push_back(kHexDigits[(c >> shift) & 0xF]);
        } else {
            out.push_back(u'=');
            out.push_back(kHexDigits[c >> 4]);
            out.push_back(kHexDigits[c & 0xF]);
        }
    }
}

std::u16string DecodeQuotedPrintableUnits(std::u16string_view in, bool wideEscapes)
{
    std::u16string out;
    out.reserve(in.size());
    size_t i = 0;
    while (i < in.size()) {
        const char16_t c = in[i];
        if (c == u'\r' || c == u'\n') {
            ++i;
            continue;
        }
        if (c != u'=') {
            out.push_back(c);
            ++i;
            continue;
        }
        // Tried before the two-digit form. With wideEscapes off, "=u4E2D" only loses its "=" and
        // reads as "u4E2D", because u is no hexadecimal digit.
        if (const int unit = wideEscapes ? WideEscapeAt(in, i) : -1; unit >= 0) {
            out.push_back(static_cast<char16_t>(unit));
            i += 6;
            continue;
        }
        // An escape needs two more characters, the first a hexadecimal digit; "=4Z" reads as 4, Z.
        if (in.size() - i >= 3 && plat::HexDigitValue(in[i + 1]) >= 0) {
            int value = plat::HexDigitValue(in[i + 1]);
            i += 2;
            if (const int second = plat::HexDigitValue(in[i]); second >= 0) {
                value = value * 16 + second;
                ++i;
            }
            out.push_back(static_cast<char16_t>(value));
            continue;
        }
        // Any other "=" is dropped; a soft line break after it goes as every bare CR and LF does.
        ++i;
    }
    return out;
}

std::string EncodeQuotedPrintable(std::string_view bytes)
{
    std::u16string encoded;
    AppendQuotedPrintable(encoded, Widen(bytes));
    return Narrow(encoded);
}

std::string DecodeQuotedPrintable(std::string_view encoded)
{
    return Narrow(DecodeQuotedPrintableUnits(Widen(encoded), false));
}

std::u16string EncodeQuotedPrintableW(std::u16string_view units)
{
    std::u16string encoded;
    AppendQuotedPrintable(encoded, units);
    return encoded;
}

std::u16string DecodeQuotedPrintableW(std::u16string_view encoded) { return DecodeQuotedPrintableUnits(encoded, true); }
