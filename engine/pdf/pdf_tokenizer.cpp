/*
 * Splits PDF bytes into tokens and finds where values end. Small scanners each find the end of one
 * kind of run; PdfNextToken skips white space and picks the scanner by the first byte.
 * PdfFindClosingToken repeats that step with a depth counter, and PdfScanValue uses both to
 * measure a whole value. Each token except End covers at least one byte, which is what makes the
 * token loops finish. Callers continue from the returned end pointer.
 */
#include "engine/pdf/pdf_tokenizer.h"

namespace {

unsigned char At(const char* p) noexcept { return static_cast<unsigned char>(*p); }

// Lets callers that don't need the flag pass null.
void SetClosed(bool* closed, bool value) noexcept
{
    if (closed)
        *closed = value;
}

}  // namespace

const char* PdfSkipWhiteSpaceBytes(const char* p, const char* end) noexcept
{
    while (p < end && IsPdfWhiteSpace(At(p)))
        ++p;
    return p;
}

const char* PdfRegularEnd(const char* p, const char* end) noexcept
{
    while (p < end && IsPdfRegular(At(p)))
        ++p;
    return p;
}

// Counts parentheses from depth 1 and steps over the byte after a backslash. In the body "a(b)\)c)
// x" the inner pair goes to 2 and back to 1, the escaped ")" is skipped, and the ")" after "c"
// ends the string, so the result is body + 8.
const char* PdfLiteralStringEnd(const char* body, const char* end, bool* closed) noexcept
{
    size_t depth = 1;
    for (const char* p = body; p < end; ++p) {
        switch (*p) {
        case '\\':
            // The escaped byte never opens or closes; a backslash as the last byte escapes nothing.
            if (p + 1 < end)
                ++p;
            break;
        case '(': ++depth; break;
        case ')':
            if (--depth == 0) {
                SetClosed(closed, true);
                return p + 1;
            }
            break;
        default: break;
        }
    }
    SetClosed(closed, false);
    return end;
}

const char* PdfHexStringEnd(const char* body, const char* end, bool* closed) noexcept
{
    for (const char* p = body; p < end; ++p) {
        if (*p == '>') {
            SetClosed(closed, true);
            return p + 1;
        }
    }
    SetClosed(closed, false);
    return end;
}

const char* PdfCommentEnd(const char* p, const char* end) noexcept
{
    while (p < end && !IsPdfLineEndByte(At(p)))
        ++p;
    return p;
}

size_t PdfLineEndLengthAt(const char* p, const char* end) noexcept
{
    if (p >= end)
        return 0;
    // A CR as the last byte of the range counts as 1 even if an LF follows beyond end, because
    // that byte may not be read.
    if (*p == '\r')
        return p + 1 < end && p[1] == '\n' ? 2 : 1;
    return *p == '\n' ? 1 : 0;
}

size_t PdfLineEndLengthBefore(const char* start, const char* p) noexcept
{
    if (p <= start)
        return 0;
    if (p[-1] == '\r')
        return 1;
    if (p[-1] != '\n')
        return 0;
    // The distance check comes first, so that p[-2] is not read before start when the LF is the
    // first byte.
    return p - start >= 2 && p[-2] == '\r' ? 2 : 1;
}

bool PdfReadDecimal(const char*& p, const char* end, uint64_t limit, uint64_t& value) noexcept
{
    const char* start = p;
    value = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        const auto digit = static_cast<uint64_t>(*p - '0');
        // Tests before multiplying, so value never passes limit or wraps; the digit is compared
        // first because limit - digit would wrap below zero. With limit 25, "25" passes since 2 <=
        // (25 - 5) / 10, while "26" fails since 2 > (25 - 6) / 10 = 1, leaving p at the "6" and
        // value at 2.
        if (digit > limit || value > (limit - digit) / 10)
            return false;
        value = value * 10 + digit;
        ++p;
    }
    return p != start;
}

std::optional<uint64_t> PdfDecimalWord(std::string_view word, uint64_t limit) noexcept
{
    const char* p = word.data();
    const char* end = p + word.size();
    uint64_t value = 0;
    // The second test refuses words with anything after the digits, such as "12a"; an empty word
    // already fails for lack of a digit.
    if (!PdfReadDecimal(p, end, limit, value) || p != end)
        return std::nullopt;
    return value;
}

PdfToken PdfNextToken(const char* p, const char* end) noexcept
{
    PdfToken token;
    p = PdfSkipWhiteSpaceBytes(p, end);
    token.begin = p;
    token.end = p;
    if (p >= end)
        return token;

    const auto single = [&](PdfTokenKind kind, const char* tokenEnd) {
        token.kind = kind;
        token.end = tokenEnd;
        return token;
    };
    // Tells "<<" from the start of a hex string and ">>" from a stray ">". Pairs are taken from
    // the left, so ">>>" is a DictClose and then a Stray.
    const bool twice = p + 1 < end && p[1] == p[0];
    switch (*p) {
    case '(':
        token.end = PdfLiteralStringEnd(p + 1, end, &token.closed);
        token.kind = PdfTokenKind::LiteralString;
        return token;
    case '<':
        if (twice)
            return single(PdfTokenKind::DictOpen, p + 2);
        token.end = PdfHexStringEnd(p + 1, end, &token.closed);
        token.kind = PdfTokenKind::HexString;
        return token;
    case '>': return twice ? single(PdfTokenKind::DictClose, p + 2) : single(PdfTokenKind::Stray, p + 1);
    case ')': return single(PdfTokenKind::Stray, p + 1);
    case '[': return single(PdfTokenKind::ArrayOpen, p + 1);
    case ']': return single(PdfTokenKind::ArrayClose, p + 1);
    case '{': return single(PdfTokenKind::BraceOpen, p + 1);
    case '}': return single(PdfTokenKind::BraceClose, p + 1);
    // The scan starts after the slash because a slash is a delimiter and would end it at once. For
    // the same reason "/A/B" gives two names.
    case '/': return single(PdfTokenKind::Name, PdfRegularEnd(p + 1, end));
    case '%': return single(PdfTokenKind::Comment, PdfCommentEnd(p, end));
    // White space is already skipped and each delimiter has its own case, so this byte is regular
    // and the token cannot be empty.
    default: return single(PdfTokenKind::Regular, PdfRegularEnd(p, end));
    }
}

const char* PdfSkipWhiteSpaceAndCommentBytes(const char* p, const char* end) noexcept
{
    for (;;) {
        p = PdfSkipWhiteSpaceBytes(p, end);
        if (p >= end || *p != '%')
            return p;
        // The comment's end is its line-end byte, which the next round skips as white space; this
        // lets consecutive comment lines be passed.
        p = PdfCommentEnd(p, end);
    }
}

// Only the given pair is counted; other brackets are passed over without being balanced. After the
// first "<<" of "<</A<</B 1>>>>", the second one raises depth to 2, and the two closers bring it
// to 1 and then 0.
const char* PdfFindClosingToken(const char* p, const char* end, std::string_view open, std::string_view close,
                                bool* closed) noexcept
{
    size_t depth = 1;
    for (;;) {
        const PdfToken token = PdfNextToken(p, end);
        if (token.kind == PdfTokenKind::End)
            break;
        p = token.end;
        // Strings and comments never match: their text is opaque.
        if (token.kind == PdfTokenKind::LiteralString || token.kind == PdfTokenKind::HexString ||
            token.kind == PdfTokenKind::Comment)
            continue;
        const std::string_view text = token.Text();
        if (text == open) {
            ++depth;
        } else if (text == close && --depth == 0) {
            SetClosed(closed, true);
            return p;
        }
    }
    SetClosed(closed, false);
    return end;
}

// Names, numbers, stray closers and an empty range all come back as bare with end equal to begin.
// A caller must therefore find a bare token's extent itself, and compare begin with the range's
// end to see that nothing was there.
PdfValueExtent PdfScanValue(const char* p, const char* end) noexcept
{
    PdfValueExtent value;
    const PdfToken token = PdfNextToken(PdfSkipWhiteSpaceAndCommentBytes(p, end), end);
    value.begin = token.begin;
    value.end = token.begin;
    switch (token.kind) {
    case PdfTokenKind::DictOpen:
        value.kind = kPdfValueDictionary;
        value.end = PdfFindClosingToken(token.end, end, "<<", ">>", &value.closed);
        break;
    case PdfTokenKind::ArrayOpen:
        value.kind = kPdfValueArray;
        value.end = PdfFindClosingToken(token.end, end, "[", "]", &value.closed);
        break;
    case PdfTokenKind::LiteralString:
    case PdfTokenKind::HexString:
        value.kind = kPdfValueString;
        value.end = token.end;
        value.closed = token.closed;
        break;
    default: break;
    }
    return value;
}
