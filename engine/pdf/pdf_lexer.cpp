// PdfLexer's scans, searches, name comparison and number parsing.
#include "engine/pdf/pdf_lexer.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "engine/foundation/memory_data.h"
#include "engine/foundation/text_numbers.h"

namespace {

// Going through unsigned char keeps bytes 0x80 and above from turning negative where char is
// signed, before they reach the byte-class tests.
unsigned char At(const char* p) noexcept { return static_cast<unsigned char>(*p); }

// The end of a range whose end may be omitted for NUL-terminated text; an empty range for a
// null start, so that no scan dereferences it.
const char* Bound(const char* p, const char* end) noexcept
{
    if (!p)
        return p;
    // An end that is already set comes back unchanged, so methods that bound their range can pass
    // it on to others that bound it again.
    return end ? end : p + std::strlen(p);
}

UINT ResolvedLength(const char* text, UINT length) noexcept
{
    if (!text)
        return 0;
    return length == kWholeText ? static_cast<UINT>(std::strlen(text)) : length;
}

constexpr unsigned char FoldAscii(unsigned char c) noexcept
{
    // Only A to Z change, so the result does not depend on the locale and bytes 0x80 and above
    // compare exactly.
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// Bytes of a PDF reference number: unsigned decimal digits that fit int32, else -1.
int ParseUnsignedDigits(const char* p, const char* end) noexcept
{
    if (p >= end)
        return -1;
    int64_t value = 0;
    for (; p < end; ++p) {
        if (*p < '0' || *p > '9')
            return -1;
        value = value * 10 + (*p - '0');
        // Testing after each digit keeps value within int32 before the next multiplication, so the
        // int64 cannot overflow however long the digit run is. "2147483647" passes, "2147483648"
        // gives -1, and leading zeros are accepted.
        if (value > INT32_MAX)
            return -1;
    }
    return static_cast<int>(value);
}

// Start of "EI" after inline image data that begins at p (after "ID"): the first "EI" with
// white space before it and white space, a delimiter or the end after it; end when none.
const char* InlineImageDataEnd(const char* p, const char* end) noexcept
{
    // One white-space byte after "ID" is the separator, not image data, so it does not count as
    // the white space required before "EI".
    if (p < end && IsPdfWhiteSpace(At(p)))
        ++p;
    for (const char* q = p; q + 2 <= end; ++q) {
        if (q[0] != 'E' || q[1] != 'I')
            continue;
        // Sample bytes can contain "EI" by chance. Requiring a boundary on both sides passes over
        // "xEI " and " EIx".
        const bool before = q > p && IsPdfWhiteSpace(At(q - 1));
        const bool after = q + 2 == end || !IsPdfRegular(At(q + 2));
        if (before && after)
            return q;
    }
    return end;
}

}  // namespace

const char* PdfLexer::PdfSkipSpace(const char* p, const char* end) noexcept
{
    return PdfSkipWhiteSpaceBytes(p, Bound(p, end));
}

const char* PdfLexer::PdfSkipSpaceAndComments(const char* p, const char* end) noexcept
{
    return PdfSkipWhiteSpaceAndCommentBytes(p, Bound(p, end));
}

const char* PdfLexer::PdfSkipSpaceBackward(const char* p, const char* start) noexcept
{
    while (start < p && IsPdfWhiteSpace(At(p - 1)))
        --p;
    return p;
}

const char* PdfLexer::PdfLineStart(const char* p, const char* start) noexcept
{
    while (start < p && !IsPdfLineEndByte(At(p - 1)))
        --p;
    return p;
}

const char* PdfLexer::PdfPreviousLineStart(const char* p, const char* start) noexcept
{
    // The byte at start is never taken as a line end.
    const auto lineEndAt = [start](const char* q) { return q > start && IsPdfLineEndByte(At(q)); };
    const char* q = p;
    while (q > start && !lineEndAt(q - 1))
        --q;
    if (q == start)
        return start;
    // Over the line end that opens p's line, CR LF as one.
    --q;
    // For "ab\r\ncd" with p at "d", the first loop stops at "c", the step back lands on LF, and
    // this moves on to CR. The last loop then walks back to "a". Without it, the empty stretch
    // between CR and LF would be taken for a line.
    if (*q == '\n' && lineEndAt(q - 1) && q[-1] == '\r')
        --q;
    while (q > start && !lineEndAt(q - 1))
        --q;
    return q;
}

const char* PdfLexer::PdfSkipLineEnds(const char* p, const char* end, int n) noexcept
{
    end = Bound(p, end);
    int counted = 0;
    while (p < end && counted < n) {
        const int length = PdfLineEndLength(p, end);
        // Bytes that are no line end are passed over without being counted, so with n = 1
        // "ab\r\ncd" gives the position of "c". An n of 0 or less returns p unchanged.
        if (length == 0) {
            ++p;
            continue;
        }
        p += length;
        ++counted;
    }
    return p;
}

const char* PdfLexer::PdfCountLineEnds(const char* p, const char* end, int most, int* count) noexcept
{
    end = Bound(p, end);
    int taken = 0;
    while (taken < most) {
        const int length = PdfLineEndLength(p, end);
        // Only line ends that directly follow one another are counted; the first other byte stops
        // the count, unlike in PdfSkipLineEnds. The loop has no test against end and relies on a
        // length of 0 there.
        if (length == 0)
            break;
        p += length;
        ++taken;
    }
    if (count)
        *count = taken;
    return p;
}

int PdfLexer::PdfLineEndLength(const char* p, const char* end) noexcept
{
    return static_cast<int>(PdfLineEndLengthAt(p, Bound(p, end)));
}

int PdfLexer::PdfTrailingLineEndLength(const char* start, const char* end) noexcept
{
    if (!start || !end)
        return 0;
    return static_cast<int>(PdfLineEndLengthBefore(start, end));
}

const char* PdfLexer::PdfFindAnyOf(const char* p, const char* end, const char* set) noexcept
{
    end = Bound(p, end);
    // A null set matches nothing, so the whole range is passed over; a string_view must not be
    // built from null.
    if (!set)
        return end;
    const std::string_view bytes(set);
    while (p < end && bytes.find(*p) == std::string_view::npos)
        ++p;
    return p;
}

const char* PdfLexer::PdfFindString(const char* p, const char* end, const char* s) noexcept
{
    // An end before p would become a huge size in the cast below. An empty s is found at p itself,
    // whereas PdfFindToken returns null for an empty token.
    if (!p || !end || !s || end < p)
        return nullptr;
    const std::string_view haystack(p, static_cast<size_t>(end - p));
    const size_t at = haystack.find(std::string_view(s));
    return at == std::string_view::npos ? nullptr : p + at;
}

const char* PdfLexer::PdfFindToken(const char* p, const char* end, const char* token) noexcept
{
    if (!p || !end || !token || end < p)
        return nullptr;
    const std::string_view needle(token);
    if (needle.empty())
        return nullptr;
    while (p < end) {
        const PdfToken t = PdfNextToken(p, end);
        if (t.kind == PdfTokenKind::End)
            return nullptr;
        const size_t left = static_cast<size_t>(end - t.begin);
        // The strict comparison leaves one byte to read after the match, so "obj" is not found in
        // "1 0 obj" but is in "1 0 obj ". Raw bytes are compared from the token's start, not the
        // token's text, so the needle may span several tokens.
        if (left > needle.size() && std::memcmp(t.begin, needle.data(), needle.size()) == 0) {
            const unsigned char after = At(t.begin + needle.size());
            if (IsPdfWhiteSpace(after) || after == '%')
                return t.begin;
        }
        p = t.end;
        // Inline image samples are binary: they must not open strings or hide tokens.
        if (t.kind == PdfTokenKind::Regular && t.Text() == "ID")
            p = InlineImageDataEnd(p, end);
    }
    return nullptr;
}

const char* PdfLexer::PdfFindTokenEnd(const char* p, const char* end) noexcept
{
    return PdfRegularEnd(p, Bound(p, end));
}

const char* PdfLexer::PdfFindValueEnd(const char* p, const char* end, int* kind, bool* closed) noexcept
{
    const PdfValueExtent value = PdfScanValue(p, Bound(p, end));
    if (kind)
        *kind = value.kind;
    if (closed)
        *closed = value.closed;
    return value.end;
}

const char* PdfLexer::PdfFindBalanced(const char* p, const char* end, const char* open, const char* close,
                                      bool* closed) noexcept
{
    end = Bound(p, end);
    if (!open || !close) {
        if (closed)
            *closed = false;
        return end;
    }
    const std::string_view o(open), c(close);
    // String bodies do not consist of tokens, so these two pairs go to the string scanners instead
    // of the token count.
    if (o == "(" && c == ")")
        return PdfLiteralStringEnd(p, end, closed);
    if (o == "<" && c == ">")
        return PdfHexStringEnd(p, end, closed);
    return PdfFindClosingToken(p, end, o, c, closed);
}

const char* PdfLexer::PdfSkipText(const char* p, const char* end) noexcept
{
    end = Bound(p, end);
    while (p < end) {
        const unsigned char c = At(p);
        // "%" must be tested before the delimiters, since it is one itself and would otherwise
        // stop the scan. In "12 %(a)\n(b)" the result is the second "(".
        if (c == '%')
            p = PdfCommentEnd(p, end);
        else if (IsPdfDelimiter(c))
            break;
        else
            ++p;
    }
    return p;
}

const char* PdfLexer::PdfTrimEnd(const char* start, const char* end) noexcept
{
    end = Bound(start, end);
    while (start < end && IsPdfWhiteSpace(At(end - 1)))
        --end;
    return end;
}

bool PdfLexer::PdfIsXRefKeyword(const char* p, const char* end) noexcept
{
    end = Bound(p, end);
    const char* q = PdfSkipWhiteSpaceAndCommentBytes(p, end);
    // The length is tested first so that memcmp stays inside the range. The byte after the four is
    // not looked at.
    return end - q >= 4 && std::memcmp(q, "xref", 4) == 0;
}

const char* PdfLexer::PdfSkipBracketedValue(const char* p, const char* end) noexcept
{
    end = Bound(p, end);
    const PdfValueExtent value = PdfScanValue(p, end);
    // For a bare value the scan stops in front of the token, so the token is read again from
    // value.begin to get past it.
    return value.kind == kPdfValueBare ? PdfNextToken(value.begin, end).end : value.end;
}

bool PdfLexer::PdfNameEquals(const char* a, UINT aLength, const char* b, UINT bLength) noexcept
{
    // " /Width " becomes "Width". Only one slash goes, so "//A" keeps "/A". Null, blank and "/"
    // all give an empty view, and two empty views compare equal.
    const auto trimmed = [](const char* text, UINT length) {
        const char* end = text + ResolvedLength(text, length);
        if (!text)
            return std::string_view();
        end = PdfTrimEnd(text, end);
        text = PdfSkipWhiteSpaceBytes(text, end);
        if (text < end && *text == '/')
            ++text;
        return std::string_view(text, static_cast<size_t>(end - text));
    };
    const std::string_view x = trimmed(a, aLength), y = trimmed(b, bLength);
    if (x.size() != y.size())
        return false;
    for (size_t i = 0; i < x.size(); ++i) {
        if (FoldAscii(static_cast<unsigned char>(x[i])) != FoldAscii(static_cast<unsigned char>(y[i])))
            return false;
    }
    return true;
}

int PdfLexer::PdfParseInteger(const char* p, const char* end) noexcept
{
    end = Bound(p, end);
    // -1 is also the result for the text "-1", so a caller cannot tell that number from a failure.
    if (!p || p >= end)
        return -1;
    // ParseDouble reads no "+": a leading one is taken here, a sign after it is no number.
    if (*p == '+') {
        ++p;
        if (p >= end || *p == '-')
            return -1;
    }
    UINT consumed = 0;
    // The clamp keeps a very long range from wrapping in the UINT or matching kWholeText, which
    // means "up to the NUL".
    const double value =
        ParseDouble(p, static_cast<UINT>(std::min<ptrdiff_t>(end - p, kWholeText - 1)), &consumed, -1.0);
    if (consumed == 0)
        return -1;
    // Outside int32 the truncation would be undefined: no number.
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return -1;
    return static_cast<int>(value);
}

int PdfLexer::PdfParseReference(const char* text, UINT length, int* generation, UINT* consumed) noexcept
{
    // Both outs are set before the first return, so every failure leaves them at -1 and 0.
    if (generation)
        *generation = -1;
    if (consumed)
        *consumed = 0;
    if (!text)
        return -1;
    const char* end = text + ResolvedLength(text, length);

    // The three runs are cut out first and checked for digits only once "R" is confirmed. "12 0
    // R/Next" gives 12 with generation 0 and consumed 6, because "/" ends the run.
    const char* a = PdfSkipWhiteSpaceBytes(text, end);
    const char* aEnd = PdfRegularEnd(a, end);
    if (aEnd >= end)
        return -1;
    const char* g = PdfSkipWhiteSpaceBytes(aEnd, end);
    const char* gEnd = PdfRegularEnd(g, end);
    if (gEnd >= end)
        return -1;
    const char* r = PdfSkipWhiteSpaceBytes(gEnd, end);
    const char* rEnd = PdfRegularEnd(r, end);
    // The length test comes first, so *r is not read when the run is empty at end. It also turns
    // down longer words such as "Rx".
    if (rEnd - r != 1 || *r != 'R')
        return -1;

    const int number = ParseUnsignedDigits(a, aEnd);
    const int gen = ParseUnsignedDigits(g, gEnd);
    if (number < 0 || gen < 0)
        return -1;
    if (generation)
        *generation = gen;
    // Counted from text, not from the first digit, so leading white space is included and a caller
    // can advance by this amount.
    if (consumed)
        *consumed = static_cast<UINT>(rEnd - text);
    return number;
}
