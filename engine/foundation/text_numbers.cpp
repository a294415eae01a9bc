/*
 * Parses integers, hexadecimal numbers, decimal fractions and booleans from the start of a text,
 * stopping at the first unit that does not fit. The parsers with a consumed output report the
 * index they reached and fall back to the default when it is still 0. Integers are gathered in an
 * unsigned 64-bit value and turned into a signed one at the end. The boolean parsers try their
 * words first and then hand the same text to the decimal parser.
 */
#include "engine/foundation/text_numbers.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "engine/foundation/memory_data.h"
#include "engine/foundation/text_search.h"
#include "platform/digit_value.h"
#include "platform/utf.h"

namespace {

// Index i is readable while it lies below the length and no zero was met.
template <class Ch>
bool Readable(const Ch* text, UINT length, UINT i) noexcept
{
    // The length test has to come first, since it keeps text[i] from being read at or beyond the
    // end of a counted range.
    return (length == kWholeText || i < length) && text[i] != 0;
}

template <class Ch>
INT64 ParseDecimal(const Ch* text, UINT length, INT64 defaultValue, UINT* consumed) noexcept
{
    // Cleared before the null test, so the caller finds a defined value on every return path.
    if (consumed)
        *consumed = 0;
    if (!text)
        return defaultValue;
    UINT i = 0;
    const bool negative = Readable(text, length, 0) && text[0] == '-';
    if (negative)
        ++i;
    uint64_t value = 0;  // unsigned, so that overflow wraps without undefined behaviour
    for (; Readable(text, length, i) && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    if (consumed)
        *consumed = i;
    if (i == 0)
        return defaultValue;
    // For "-12" the digits build 12, 0 - 12 wraps to 2^64 - 12, and the cast makes that -12. The
    // smallest INT64 needs no special case this way.
    return static_cast<INT64>(negative ? 0 - value : value);
}

template <class Ch>
size_t ResolvedLength(const Ch* text, UINT length) noexcept
{
    if (length != kWholeText)
        return length;
    if constexpr (sizeof(Ch) == 1)
        return std::strlen(text);
    else
        return plat::Length16(text);
}

// True when text[0, n) is a non-empty beginning of one of the words, compared as strnicmp does.
template <class Ch>
bool MatchesWord(const Ch* text, size_t n, std::initializer_list<const Ch*> words) noexcept
{
    // n may exceed the word's length: the comparison ends at the word's zero at the latest. "t"
    // and "TR" match "true", while "trues" does not.
    for (const Ch* word : words) {
        if (EqualsNoCaseAsciiN(text, word, n))
            return true;
    }
    return false;
}

}  // namespace

INT64 ParseInt64(const char* text, UINT length, INT64 defaultValue, UINT* consumed) noexcept
{
    return ParseDecimal(text, length, defaultValue, consumed);
}

INT64 ParseInt64W(const char16_t* text, UINT length, UINT* consumed) noexcept
{
    return ParseDecimal(text, length, INT64{0}, consumed);
}

INT64 ParseInt64A(const char* text, UINT length, INT64 defaultValue, int radix) noexcept
{
    if (!text)
        return defaultValue;
    const size_t n = ResolvedLength(text, length);
    size_t i = 0;
    const bool negative = n > 0 && text[0] == '-';
    if (negative)
        ++i;
    // Catches a lone "-" as well as empty text, so here the sign alone gives the default, whereas
    // ParseInt64 gives 0 for it.
    if (i >= n)
        return defaultValue;
    uint64_t value = 0;
    bool digitRead = false;
    for (; i < n; ++i) {
        const int digit = plat::DigitValue(text[i]);
        // A digit too large for the radix ends the number like any other character: "129" in radix
        // 8 gives 1 * 8 + 2 = 10.
        if (digit < 0 || digit >= radix)
            break;
        value = value * static_cast<uint64_t>(radix) + static_cast<uint64_t>(digit);
        digitRead = true;
    }
    if (!negative && !digitRead)
        return defaultValue;
    return static_cast<INT64>(negative ? 0 - value : value);
}

INT64 ParseHex(const char* text, UINT length, INT64 defaultValue, UINT* consumed) noexcept
{
    if (consumed)
        *consumed = 0;
    if (!text)
        return defaultValue;
    UINT i = 0;
    // text[1] is read only once text[0] has proved to be '0', so an empty terminated string is not
    // read past its zero. With a counted length of 2, "0x" is not skipped: the 0 is parsed and
    // consumed is 1.
    if ((length == kWholeText || length > 2) && text[0] == '0' && text[1] == 'x')
        i = 2;
    uint64_t value = 0;
    for (; Readable(text, length, i); ++i) {
        const int digit = plat::HexDigitValue(text[i]);
        if (digit < 0)
            break;
        // "0x1F" gives 1, then 1 * 16 + 15 = 31. Beyond 16 significant digits the highest ones are
        // shifted out.
        value = value * 16 + static_cast<unsigned>(digit);
    }
    if (consumed)
        *consumed = i;
    return i == 0 ? defaultValue : static_cast<INT64>(value);
}

double ParseDouble(const char* text, UINT length, UINT* consumed, double defaultValue) noexcept
{
    if (consumed)
        *consumed = 0;
    if (!text)
        return defaultValue;
    UINT i = 0;
    // PDF numbers may carry a leading "+" as well as a "-".
    const bool negative = Readable(text, length, 0) && text[0] == '-';
    if (negative || (Readable(text, length, 0) && text[0] == '+'))
        ++i;
    double value = 0;
    double divisor = 1;
    bool pointSeen = false;
    for (; Readable(text, length, i); ++i) {
        const char c = text[i];
        // Digits are gathered as if there were no point, while divisor counts the places after it:
        // "12.5" gives 125 and 10. A second point fails the digit test below and ends the number,
        // so "1.2.3" gives 1.2 with consumed 3.
        if (c == '.' && !pointSeen) {
            pointSeen = true;
            continue;
        }
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
        if (pointSeen)
            divisor *= 10;
    }
    if (consumed)
        *consumed = i;
    // A sign or a point alone moves the index, so it gives zero and not the default.
    if (i == 0)
        return defaultValue;
    if (divisor > 1)
        value /= divisor;
    return negative ? -value : value;
}

bool ParseBoolA(const char* text, UINT length, bool defaultValue) noexcept
{
    if (!text)
        return defaultValue;
    const size_t n = ResolvedLength(text, length);
    if (n == 0)
        return defaultValue;
    // The order matters for "o", which begins both "on" and "off": the true words are tried first,
    // so it gives true.
    if (MatchesWord(text, n, {"true", "yes", "on"}))
        return true;
    if (MatchesWord(text, n, {"false", "no", "off"}))
        return false;
    UINT consumed = 0;
    const INT64 value = ParseInt64(text, static_cast<UINT>(n), 0, &consumed);
    // "2" gives true and "0" false. A lone "-" counts as consumed with value 0, so it gives false
    // even when the default is true.
    return consumed == 0 ? defaultValue : value != 0;
}

bool ParseBoolW(const char16_t* text, UINT length) noexcept
{
    if (!text)
        return false;
    const size_t n = ResolvedLength(text, length);
    if (n == 0)
        return false;
    if (MatchesWord(text, n, {u"true", u"yes", u"on"}))
        return true;
    UINT consumed = 0;
    const INT64 value = ParseInt64W(text, static_cast<UINT>(n), &consumed);
    // "no" and "off" have no word list here; they consume nothing as a number and so end up false.
    return consumed != 0 && value != 0;
}
