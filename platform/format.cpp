// The printf-style formatter, one core for char and char16_t formats.
//
// Integers and strings are formatted here; floating point goes through snprintf into a narrow
// buffer and is widened. The engine never sets a locale, so the decimal point is always ".".
// Strings of the other character type are transcoded (UTF-8 <-> UTF-16); ill-formed input
// becomes U+FFFD.
#include "platform/format.h"
#include "platform/format_typed.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

namespace plat {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Counts every unit and stores those that fit before the terminator's place.
template <class Ch>
class Output {
public:
    // A count of 0 is treated like a null buffer: nothing is stored, yet the length is still
    // counted. Put and Terminate can then rely on m_count being at least 1 whenever m_buffer is
    // set.
    Output(Ch* buffer, size_t count) noexcept : m_buffer(count ? buffer : nullptr), m_count(count) {}

    void Put(Ch c) noexcept
    {
        // The last place is kept for the terminator: with a count of 4, only units 0 to 2 are
        // stored. The length grows regardless, so it ends up as the size of the full text.
        if (m_buffer && m_length + 1 < m_count)
            m_buffer[m_length] = c;
        ++m_length;
    }
    void Repeat(Ch c, size_t n) noexcept
    {
        for (; n; --n)
            Put(c);
    }
    void PutAscii(const char* text, size_t n) noexcept
    {
        // Going through unsigned char keeps a byte above 0x7F from being sign-extended into a
        // char16_t.
        for (size_t i = 0; i < n; ++i)
            Put(static_cast<Ch>(static_cast<unsigned char>(text[i])));
    }
    size_t Length() const noexcept { return m_length; }
    void Terminate(size_t at) noexcept
    {
        // After truncation the terminator goes into the last place: a length of 10 in a buffer of
        // 4 ends at index 3.
        if (m_buffer)
            m_buffer[at < m_count ? at : m_count - 1] = 0;
    }
    void TerminateAtEnd() noexcept { Terminate(m_length); }

private:
    Ch* m_buffer;
    size_t m_count;
    size_t m_length = 0;
};

// The parsed flags and numbers of one directive. The width is never negative here, because
// FormatDirective turns a negative "*" width into the left flag, so the helpers may cast it to
// size_t.
struct Spec {
    bool left = false;
    bool zero = false;
    bool plus = false;
    bool space = false;
    bool alternate = false;
    int width = 0;
    int precision = -1;  // -1: none given
};

// The argument sizes a directive can name. For characters and strings only Short and Long matter,
// as narrow and UTF-16, and for floating point only LongDouble does.
enum class Length { None, Char, Short, Long, LongLong, Size, PtrDiff, IntMax, LongDouble, Int32, Int64 };

// Code points of a UTF-8 text, ill-formed sequences as U+FFFD one byte at a time.
char32_t NextFromUtf8(const char*& p, const char* end) noexcept
{
    const auto byte = [](const char* q) { return static_cast<unsigned char>(*q); };
    const unsigned lead = byte(p++);
    if (lead < 0x80)
        return lead;
    int extra;
    char32_t cp;
    char32_t minimum;
    // C0 and C1 could only start overlong forms and bytes above F4 only values past U+10FFFF, so
    // neither is taken as a lead byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1;
        cp = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        cp = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        cp = lead & 0x07;
        minimum = 0x10000;
    } else
        return kReplacement;
    // On every failure p has moved past the lead byte alone, so decoding resumes at the next byte.
    // E2 82 followed by "A" gives U+FFFD twice and then "A".
    if (end - p < extra)
        return kReplacement;
    for (int i = 0; i < extra; ++i) {
        if ((byte(p + i) & 0xC0) != 0x80)
            return kReplacement;
        cp = (cp << 6) | (byte(p + i) & 0x3F);
    }
    // Overlong forms, surrogates and values beyond Unicode pass the bit tests above and are caught
    // here: E0 80 80 decodes to 0, which is below the minimum of 0x800.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return kReplacement;
    p += extra;
    return cp;
}

// Code points of a UTF-16 text, unpaired surrogates as U+FFFD.
char32_t NextFromUtf16(const char16_t*& p, const char16_t* end) noexcept
{
    const char32_t unit = *p++;
    if (unit < 0xD800 || unit > 0xDFFF)
        return unit;
    // For D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. When the second unit is no
    // low surrogate it is not consumed, so it is decoded on its own next.
    if (unit <= 0xDBFF && p < end && *p >= 0xDC00 && *p <= 0xDFFF)
        return 0x10000 + ((unit - 0xD800) << 10) + (*p++ - 0xDC00);
    return kReplacement;
}

// Must agree with what PutCodePoint writes for the same code point, since padding and precision
// are worked out from this count before anything is put.
template <class Ch>
size_t UnitsOf(char32_t cp) noexcept
{
    if constexpr (std::is_same_v<Ch, char16_t>)
        return cp >= 0x10000 ? 2 : 1;
    else
        return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

template <class Ch>
void PutCodePoint(Output<Ch>& out, char32_t cp) noexcept
{
    if constexpr (std::is_same_v<Ch, char16_t>) {
        if (cp >= 0x10000) {
            // The 20 bits left after the subtraction are split in halves: U+1F600 becomes 0xF600,
            // which gives D83D and DE00.
            cp -= 0x10000;
            out.Put(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.Put(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.Put(static_cast<char16_t>(cp));
        }
    } else {
        const auto put = [&](char32_t v) { out.Put(static_cast<char>(static_cast<unsigned char>(v))); };
        if (cp < 0x80) {
            put(cp);
        } else if (cp < 0x800) {
            put(0xC0 | (cp >> 6));
            put(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            // Four, six and six bits from the top: U+20AC becomes E2 82 AC.
            put(0xE0 | (cp >> 12));
            put(0x80 | ((cp >> 6) & 0x3F));
            put(0x80 | (cp & 0x3F));
        } else {
            put(0xF0 | (cp >> 18));
            put(0x80 | ((cp >> 12) & 0x3F));
            put(0x80 | ((cp >> 6) & 0x3F));
            put(0x80 | (cp & 0x3F));
        }
    }
}

// Takes the length in output units. Of this and PadAfter at most one writes anything, depending on
// the left flag, so callers simply call both around the text. The zero flag has no effect here:
// strings and characters are padded with spaces.
void PadBefore(const Spec& spec, size_t length, auto& out) noexcept
{
    if (!spec.left && static_cast<size_t>(spec.width) > length)
        out.Repeat(' ', static_cast<size_t>(spec.width) - length);
}

void PadAfter(const Spec& spec, size_t length, auto& out) noexcept
{
    if (spec.left && static_cast<size_t>(spec.width) > length)
        out.Repeat(' ', static_cast<size_t>(spec.width) - length);
}

// Units of a string argument: at most precision units when one is given, and then the text
// need not be terminated.
template <class Src>
size_t SourceLength(const Src* text, int precision) noexcept
{
    size_t n = 0;
    // The precision is tested before the unit is read; the other way round, an unterminated text
    // would be read one unit past its permitted end.
    while ((precision < 0 || n < static_cast<size_t>(precision)) && text[n])
        ++n;
    return n;
}

// A string of either type into the output type; precision limits the output units and never
// splits a character.
template <class Ch, class Src>
void PutString(Output<Ch>& out, const Spec& spec, const Src* text) noexcept
{
    if (!text) {
        static const char kNull[] = "(null)";
        // The precision cuts this text like any other: "%.3s" with a null pointer prints "(nu".
        const size_t n = spec.precision >= 0 && spec.precision < 6 ? static_cast<size_t>(spec.precision) : 6;
        PadBefore(spec, n, out);
        out.PutAscii(kNull, n);
        PadAfter(spec, n, out);
        return;
    }
    if constexpr (std::is_same_v<Ch, Src>) {
        // With equal types the units are copied as they stand, without decoding, so ill-formed
        // text is passed through and the precision counts plain units.
        const size_t n = SourceLength(text, spec.precision);
        PadBefore(spec, n, out);
        for (size_t i = 0; i < n; ++i)
            out.Put(text[i]);
        PadAfter(spec, n, out);
    } else {
        // Every output unit comes from at least one source unit, and a source unit yields at most
        // 3 output units, so reading 3 × precision source units is always enough.
        const int sourceLimit = spec.precision < 0 || spec.precision > INT_MAX / 3 ? -1 : spec.precision * 3;
        const Src* begin = text;
        const Src* end = text + SourceLength(text, sourceLimit);
        // Runs over the text twice, first to count the output units and then to write them,
        // because padding on the left must be known before the first character goes out. Both
        // passes start at begin and stop at the same place.
        const auto walk = [&](auto emit) {
            size_t units = 0;
            for (const Src* p = begin; p < end;) {
                char32_t cp;
                if constexpr (std::is_same_v<Src, char>)
                    cp = NextFromUtf8(p, end);
                else
                    cp = NextFromUtf16(p, end);
                const size_t next = units + UnitsOf<Ch>(cp);
                // A character that does not fit whole is left out: with precision 4, two U+20AC in
                // UTF-8 output need 3 and then 6 units, so only the first is written.
                if (spec.precision >= 0 && next > static_cast<size_t>(spec.precision))
                    break;
                emit(cp);
                units = next;
            }
            return units;
        };
        const size_t n = walk([](char32_t) {});
        PadBefore(spec, n, out);
        walk([&](char32_t cp) { PutCodePoint(out, cp); });
        PadAfter(spec, n, out);
    }
}

template <class Ch>
void PutCharacter(Output<Ch>& out, const Spec& spec, char32_t cp) noexcept
{
    const size_t n = UnitsOf<Ch>(cp);
    PadBefore(spec, n, out);
    PutCodePoint(out, cp);
    PadAfter(spec, n, out);
}

template <class Ch>
void PutInteger(Output<Ch>& out, const Spec& spec, uint64_t magnitude, bool negative, bool isSigned,
                char conversion) noexcept
{
    const unsigned base = conversion == 'o' ? 8 : (conversion == 'x' || conversion == 'X') ? 16 : 10;
    const char* digitSet = conversion == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    // The longest case is a 64-bit value in octal, which takes 22 digits.
    char digits[24];
    size_t count = 0;
    // Digits are gathered from the lowest up and written in reverse at the end. Zero gathers none;
    // its single "0" comes from the minimum below.
    for (uint64_t v = magnitude; v; v /= base)
        digits[count++] = digitSet[v % base];
    // A precision of 0 prints no digit for a zero value.
    size_t minimum = spec.precision >= 0 ? static_cast<size_t>(spec.precision) : 1;
    // Only when the precision does not already supply a leading zero: octal "10" has count 2 and
    // minimum 1, so the minimum becomes 3 and "010" is printed. A plain zero has count 0 and
    // minimum 1 and stays "0".
    if (base == 8 && spec.alternate && minimum <= count)
        minimum = count + 1;  // "#o" makes the first digit a 0

    char prefix[2];
    size_t prefixLength = 0;
    if (negative)
        prefix[prefixLength++] = '-';
    else if (isSigned && spec.plus)
        prefix[prefixLength++] = '+';
    else if (isSigned && spec.space)
        prefix[prefixLength++] = ' ';
    // This may overwrite the sign places because the callers pass hexadecimal values as unsigned,
    // so no sign was stored. A zero value gets no "0x".
    if (base == 16 && spec.alternate && magnitude) {
        prefix[0] = '0';
        prefix[1] = conversion;
        prefixLength = 2;
    }
    const size_t zeros = minimum > count ? minimum - count : 0;
    const size_t length = prefixLength + zeros + count;
    // A precision or left alignment cancels the zero flag; the field is then filled with spaces.
    const bool zeroPad = spec.zero && !spec.left && spec.precision < 0;
    const size_t fill = static_cast<size_t>(spec.width) > length ? static_cast<size_t>(spec.width) - length : 0;

    // Spaces go before the sign, but zeros go after it. For -42, "%06d" has length 3 and fill 3
    // and prints "-00042", while "%6.4d" has two precision zeros and one space and prints "
    // -0042".
    if (!zeroPad && !spec.left)
        out.Repeat(' ', fill);
    out.PutAscii(prefix, prefixLength);
    if (zeroPad)
        out.Repeat('0', fill);
    out.Repeat('0', zeros);
    while (count)
        out.Put(static_cast<Ch>(digits[--count]));
    if (spec.left)
        out.Repeat(' ', fill);
}

// snprintf does the digits and the field; the narrow result is widened unit by unit.
template <class Ch, class Value>
bool PutFloat(Output<Ch>& out, const Spec& spec, Value value, bool longDouble, char conversion) noexcept
{
    // Rebuilds the directive with "*" for both numbers, so its length does not depend on them:
    // percent sign, five flags, "*.*", "L", conversion and terminator take 12 characters at most.
    char format[32];
    char* f = format;
    *f++ = '%';
    if (spec.left)
        *f++ = '-';
    if (spec.zero)
        *f++ = '0';
    if (spec.plus)
        *f++ = '+';
    if (spec.space)
        *f++ = ' ';
    if (spec.alternate)
        *f++ = '#';
    *f++ = '*';
    *f++ = '.';
    *f++ = '*';
    if (longDouble)
        *f++ = 'L';
    *f++ = conversion;
    *f = 0;

    char local[512];
    // A precision of -1 may be passed on as it is, because C treats a negative "*" precision as
    // not given.
    const int n = std::snprintf(local, sizeof local, format, spec.width, spec.precision, value);
    if (n < 0)
        return false;
    const size_t length = static_cast<size_t>(n);
    // snprintf returns the full length without the terminator, so a result of 512 has already been
    // cut short and needs the larger buffer.
    if (length < sizeof local) {
        out.PutAscii(local, length);
        return true;
    }
    try {
        // One extra place for the terminator snprintf writes. If the allocation fails, the false
        // return makes the whole format fail.
        std::string big(length + 1, '\0');
        std::snprintf(big.data(), big.size(), format, spec.width, spec.precision, value);
        out.PutAscii(big.data(), length);
        return true;
    } catch (...) {
        return false;
    }
}

// Reads a decimal field; false when it does not fit an int.
template <class Ch>
bool ReadNumber(const Ch*& p, int& value) noexcept
{
    // No digits at all is a valid field of 0, so "%.f" means precision 0 and a directive without a
    // width gets width 0.
    value = 0;
    while (*p >= '0' && *p <= '9') {
        const int digit = *p++ - '0';
        // Tested before multiplying, so nothing overflows: with value 214748364 a digit 7 gives
        // exactly INT_MAX and passes, while for an 8 the limit is 214748363 and the field is
        // refused.
        if (value > (INT_MAX - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    return true;
}

// Moves p past a length modifier, or leaves it alone when there is none, so that it stands on the
// conversion character afterwards.
Length ReadLength(const auto*& p) noexcept
{
    switch (*p) {
    case 'h':
        ++p;
        if (*p == 'h') {
            ++p;
            return Length::Char;
        }
        return Length::Short;
    case 'l':
        ++p;
        if (*p == 'l') {
            ++p;
            return Length::LongLong;
        }
        return Length::Long;
    case 'q': ++p; return Length::LongLong;
    case 'L': ++p; return Length::LongDouble;
    case 'z': ++p; return Length::Size;
    case 't': ++p; return Length::PtrDiff;
    case 'j': ++p; return Length::IntMax;
    case 'w': ++p; return Length::Long;  // "%ws": always UTF-16
    case 'I':
        ++p;
        // The second unit is looked at only after the first has matched, so a format ending here
        // is not read past its terminator. Any other text after "I" is left for the conversion.
        if (p[0] == '6' && p[1] == '4') {
            p += 2;
            return Length::Int64;
        }
        if (p[0] == '3' && p[1] == '2') {
            p += 2;
            return Length::Int32;
        }
        return Length::Size;
    default: return Length::None;
    }
}

// Types narrower than int are promoted when passed through "...", so they must be fetched as int
// and cut down afterwards: "%hhd" with 300 prints 44. A length without its own case is read as
// int.
int64_t SignedArgument(Length length, va_list* args) noexcept
{
    switch (length) {
    case Length::Char: return static_cast<signed char>(va_arg(*args, int));
    case Length::Short: return static_cast<short>(va_arg(*args, int));
    case Length::Long: return va_arg(*args, long);
    case Length::LongLong:
    case Length::Int64: return va_arg(*args, long long);
    // Fetched as size_t and reinterpreted as signed, so "%zd" can show negative values.
    case Length::Size: return static_cast<int64_t>(va_arg(*args, size_t));
    case Length::PtrDiff: return va_arg(*args, ptrdiff_t);
    case Length::IntMax: return va_arg(*args, intmax_t);
    default: return va_arg(*args, int);
    }
}

// The unsigned twin of SignedArgument, with the same promotion rule: "%hhu" given -1 prints 255.
uint64_t UnsignedArgument(Length length, va_list* args) noexcept
{
    switch (length) {
    case Length::Char: return static_cast<unsigned char>(va_arg(*args, unsigned));
    case Length::Short: return static_cast<unsigned short>(va_arg(*args, unsigned));
    case Length::Long: return va_arg(*args, unsigned long);
    case Length::LongLong:
    case Length::Int64: return va_arg(*args, unsigned long long);
    case Length::Size: return va_arg(*args, size_t);
    case Length::PtrDiff: return static_cast<uint64_t>(va_arg(*args, ptrdiff_t));
    case Length::IntMax: return va_arg(*args, uintmax_t);
    default: return va_arg(*args, unsigned);
    }
}

// Arguments of the C calling convention, read as the directives say.
class VaSource {
public:
    // Keeps a pointer, so that each fetch moves the one list on. The list carries neither types
    // nor a count; the format has to match the arguments actually passed.
    explicit VaSource(va_list* args) noexcept : m_args(args) {}

    // Returns true without a check, as most fetches here do; the result exists so that
    // FormatDirective can use this class and TypedSource, which can refuse, in the same way.
    bool Int(int& value) noexcept
    {
        value = va_arg(*m_args, int);
        return true;
    }
    bool Integer(Length length, bool signedConversion, uint64_t& magnitude, bool& negative) noexcept
    {
        negative = false;
        if (!signedConversion) {
            magnitude = UnsignedArgument(length, m_args);
            return true;
        }
        const int64_t value = SignedArgument(length, m_args);
        negative = value < 0;
        // Subtracting in unsigned arithmetic also works for the lowest int64_t, whose negation
        // does not fit the signed type; it gives 2^63.
        magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        return true;
    }
    bool Character(unsigned& value) noexcept
    {
        value = va_arg(*m_args, unsigned);
        return true;
    }
    bool Pointer(const void*& value) noexcept
    {
        value = va_arg(*m_args, const void*);
        return true;
    }
    template <class Ch>
    bool String(Output<Ch>& out, const Spec& spec, bool wide) noexcept
    {
        if (wide)
            PutString(out, spec, va_arg(*m_args, const char16_t*));
        else
            PutString(out, spec, va_arg(*m_args, const char*));
        return true;
    }
    template <class Ch>
    bool Float(Output<Ch>& out, const Spec& spec, bool longDouble, char conversion) noexcept
    {
        // double and long double are passed differently, so the type fetched has to follow the "L"
        // of the directive. A float arrives as a double.
        if (longDouble)
            return PutFloat(out, spec, va_arg(*m_args, long double), true, conversion);
        return PutFloat(out, spec, va_arg(*m_args, double), false, conversion);
    }

private:
    va_list* m_args;
};

// Typed arguments: each value is taken as what it is, whatever length the directive names.
class TypedSource {
public:
    // The span is only a view: the arguments must stay alive as long as this source is used.
    explicit TypedSource(std::span<const FormatArg> args) noexcept : m_args(args) {}

    bool Int(int& value) noexcept
    {
        uint64_t magnitude;
        bool negative;
        // The limit is one higher on the negative side, so INT_MIN passes here; FormatDirective
        // refuses it as a width but takes it as a precision, meaning none given.
        if (!Integer(Length::None, true, magnitude, negative) || magnitude > (negative ? 0x80000000u : INT_MAX))
            return false;
        value = negative ? static_cast<int>(0 - magnitude) : static_cast<int>(magnitude);
        return true;
    }
    bool Integer(Length, bool signedConversion, uint64_t& magnitude, bool& negative) noexcept
    {
        const FormatArg* arg = Next();
        negative = false;
        if (!arg)
            return false;
        // An unsigned argument keeps its value even under "%d": 4000000000 prints as such and does
        // not turn negative.
        if (arg->kind == FormatArg::Kind::Unsigned) {
            magnitude = arg->u;
            return true;
        }
        if (arg->kind != FormatArg::Kind::Signed)
            return false;
        if (!signedConversion) {
            // The unsigned view of a value keeps its own width: -1 as an int is ffffffff.
            const uint64_t mask = arg->size >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * arg->size)) - 1;
            // A width of 8 bytes has its own mask because shifting a 64-bit value by 64 is
            // undefined. With size 2, -1 gives ffff.
            magnitude = static_cast<uint64_t>(arg->i) & mask;
            return true;
        }
        negative = arg->i < 0;
        magnitude = negative ? 0 - static_cast<uint64_t>(arg->i) : static_cast<uint64_t>(arg->i);
        return true;
    }
    bool Character(unsigned& value) noexcept
    {
        uint64_t magnitude;
        bool negative;
        if (!Integer(Length::None, false, magnitude, negative))
            return false;
        value = static_cast<unsigned>(magnitude);
        return true;
    }
    bool Pointer(const void*& value) noexcept
    {
        const FormatArg* arg = Next();
        // Numbers are refused; string arguments are accepted besides pointers, so "%p" can show
        // where a text lies.
        if (!arg || arg->kind == FormatArg::Kind::Float || arg->kind == FormatArg::Kind::Signed ||
            arg->kind == FormatArg::Kind::Unsigned)
            return false;
        value = arg->pointer;
        return true;
    }
    // The wide flag is ignored: the kind of the argument decides how it is read, and PutString
    // transcodes it when it differs from the output type.
    template <class Ch>
    bool String(Output<Ch>& out, const Spec& spec, bool) noexcept
    {
        const FormatArg* arg = Next();
        if (!arg)
            return false;
        if (arg->kind == FormatArg::Kind::Narrow)
            PutString(out, spec, arg->narrow);
        else if (arg->kind == FormatArg::Kind::Wide)
            PutString(out, spec, arg->wide);
        else if (arg->kind == FormatArg::Kind::Pointer && !arg->pointer)
            PutString(out, spec, static_cast<const char*>(nullptr));
        else
            return false;
        return true;
    }
    template <class Ch>
    bool Float(Output<Ch>& out, const Spec& spec, bool, char conversion) noexcept
    {
        const FormatArg* arg = Next();
        if (!arg)
            return false;
        double value;
        // Integers are converted, so "%f" with 3 prints 3.000000. The value is a double in every
        // case, which is why an "L" in the directive is ignored.
        switch (arg->kind) {
        case FormatArg::Kind::Float: value = arg->d; break;
        case FormatArg::Kind::Signed: value = static_cast<double>(arg->i); break;
        case FormatArg::Kind::Unsigned: value = static_cast<double>(arg->u); break;
        default: return false;
        }
        return PutFloat(out, spec, value, false, conversion);
    }

private:
    // Gives null once the arguments are used up, which makes a format with too many directives
    // fail.
    const FormatArg* Next() noexcept { return m_next < m_args.size() ? &m_args[m_next++] : nullptr; }

    std::span<const FormatArg> m_args;
    size_t m_next = 0;
};

// One directive after its '%'; false when it cannot be applied.
template <class Ch, class Source>
bool FormatDirective(Output<Ch>& out, const Ch*& p, Source& args) noexcept
{
    Spec spec;
    // Flags may come in any order and repeat. A 0 here is a flag, not part of the width: "%08d"
    // sets zero and then reads the width 8.
    for (;; ++p) {
        if (*p == '-')
            spec.left = true;
        else if (*p == '0')
            spec.zero = true;
        else if (*p == '+')
            spec.plus = true;
        else if (*p == ' ')
            spec.space = true;
        else if (*p == '#')
            spec.alternate = true;
        else
            break;
    }
    if (*p == '*') {
        ++p;
        int width;
        // INT_MIN is refused because its negation does not fit an int. Any other negative width
        // means left alignment: -8 becomes the left flag and width 8.
        if (!args.Int(width) || width == INT_MIN)
            return false;
        spec.left |= width < 0;
        spec.width = width < 0 ? -width : width;
    } else if (!ReadNumber(p, spec.width)) {
        return false;
    }
    // The arguments are taken in the order width, precision, value, so this part must stay between
    // the width and the conversion.
    if (*p == '.') {
        ++p;
        if (*p == '*') {
            ++p;
            int precision;
            if (!args.Int(precision))
                return false;
            spec.precision = precision < 0 ? -1 : precision;
        } else if (!ReadNumber(p, spec.precision)) {
            return false;
        }
    }
    const Length length = ReadLength(p);
    const Ch conversion = *p;
    // The format ended inside the directive, as in "50%". Returning before the increment keeps p
    // from passing the terminator.
    if (!conversion)
        return false;
    ++p;

    constexpr bool kWide = std::is_same_v<Ch, char16_t>;
    switch (conversion) {
    // Takes no argument, and flags, width or precision have no effect on it.
    case '%': out.Put('%'); return true;
    case 'd':
    case 'i': {
        uint64_t magnitude;
        bool negative;
        if (!args.Integer(length, true, magnitude, negative))
            return false;
        PutInteger(out, spec, magnitude, negative, true, 'd');
        return true;
    }
    case 'u':
    case 'x':
    case 'X':
    case 'o': {
        uint64_t magnitude;
        bool negative;
        if (!args.Integer(length, false, magnitude, negative))
            return false;
        PutInteger(out, spec, magnitude, false, false, static_cast<char>(conversion));
        return true;
    }
    case 'p': {
        const void* pointer;
        if (!args.Pointer(pointer))
            return false;
        if (!pointer) {
            // The precision is dropped so that the text appears whole; the width still applies.
            Spec text = spec;
            text.precision = -1;
            PutString(out, text, "(nil)");
            return true;
        }
        // Gives the "0x" prefix, which PutInteger adds for any nonzero value.
        spec.alternate = true;
        PutInteger(out, spec, reinterpret_cast<uintptr_t>(pointer), false, false, 'x');
        return true;
    }
    case 'c':
    case 'C': {
        // "%c" takes the format's own character type, "%C" the other; "%hc" and "%lc" are
        // always narrow and UTF-16 respectively.
        unsigned value;
        if (!args.Character(value))
            return false;
        bool wideArgument = kWide;
        if (conversion == 'C')
            wideArgument = !kWide;
        // A length overrides the choice made by the letter, so "%hC" is narrow and "%lC" is UTF-16
        // in either kind of format.
        if (length == Length::Short)
            wideArgument = false;
        if (length == Length::Long)
            wideArgument = true;
        if (wideArgument) {
            const char32_t unit = static_cast<char16_t>(value);
            // One argument holds one UTF-16 unit, so half of a surrogate pair cannot be completed
            // and is replaced.
            PutCharacter(out, spec, unit >= 0xD800 && unit <= 0xDFFF ? kReplacement : unit);
            return true;
        }
        const unsigned char byte = static_cast<unsigned char>(value);
        if constexpr (kWide) {
            // A single byte of UTF-8 text is a character only when it is ASCII.
            PutCharacter(out, spec, byte < 0x80 ? char32_t(byte) : kReplacement);
        } else {
            // In narrow output the byte is copied undecoded, so the bytes of one UTF-8 character
            // can be sent through several "%c".
            PadBefore(spec, 1, out);
            out.Put(static_cast<char>(byte));
            PadAfter(spec, 1, out);
        }
        return true;
    }
    case 's':
    case 'S': {
        bool wideArgument = kWide;
        if (conversion == 'S')
            wideArgument = !kWide;
        if (length == Length::Short)
            wideArgument = false;
        // ReadLength reports "w" as Long too, which is how "%ws" comes to mean UTF-16.
        if (length == Length::Long)
            wideArgument = true;
        return args.String(out, spec, wideArgument);
    }
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A': return args.Float(out, spec, length == Length::LongDouble, static_cast<char>(conversion));
    default: return false;  // %n and unknown conversions
    }
}

// Copies plain text and hands each "%" to FormatDirective, which moves p past what it has read.
// The first failure ends the loop.
template <class Ch, class Source>
int FormatCore(Ch* buffer, size_t count, const Ch* format, Source& args) noexcept
{
    Output<Ch> out(buffer, count);
    if (!format) {
        out.Terminate(0);
        return -1;
    }
    bool ok = true;
    for (const Ch* p = format; *p && ok;) {
        if (*p != '%') {
            out.Put(*p++);
            continue;
        }
        ++p;
        ok = FormatDirective(out, p, args);
    }
    // A length above INT_MAX could not be returned as an int, so it counts as a failure.
    if (!ok || out.Length() > INT_MAX) {
        out.Terminate(0);  // a failed format leaves an empty text
        return -1;
    }
    out.TerminateAtEnd();
    // The full length without the terminator, even when the buffer was too small: a result equal
    // to or above count means the text was cut. A null buffer or a count of 0 therefore measures a
    // text.
    return static_cast<int>(out.Length());
}

template <class Ch>
int FormatVaList(Ch* buffer, size_t count, const Ch* format, va_list args) noexcept
{
    va_list copy;
    // Leaves the caller's list where it was. The copy also gives a true va_list to point to: where
    // that type is an array, the parameter itself is only a pointer.
    va_copy(copy, args);
    VaSource source(&copy);
    const int n = FormatCore(buffer, count, format, source);
    va_end(copy);
    return n;
}

}  // namespace

int FormatV(char* buffer, size_t count, const char* format, va_list args) noexcept
{
    return FormatVaList(buffer, count, format, args);
}

int FormatV(char16_t* buffer, size_t count, const char16_t* format, va_list args) noexcept
{
    return FormatVaList(buffer, count, format, args);
}

// Too few arguments, or one of a kind the directive cannot take, give -1 and an empty text;
// surplus arguments are ignored.
int FormatTyped(char16_t* buffer, size_t count, const char16_t* format, std::span<const FormatArg> args) noexcept
{
    TypedSource source(args);
    return FormatCore(buffer, count, format, source);
}

int Format(char* buffer, size_t count, const char* format, ...) noexcept
{
    va_list args;
    va_start(args, format);
    const int n = FormatV(buffer, count, format, args);
    va_end(args);
    return n;
}

// In a char16_t format a plain "%s" or "%c" expects UTF-16 arguments; narrow ones need "%hs" or
// "%hc".
int Format(char16_t* buffer, size_t count, const char16_t* format, ...) noexcept
{
    va_list args;
    va_start(args, format);
    const int n = FormatV(buffer, count, format, args);
    va_end(args);
    return n;
}

}  // namespace plat
