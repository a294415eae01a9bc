// The one byte-defined PDF tokenizer. Every extent, search and splice of the PDF engine is
// found with it, so that all of them agree on where strings, comments and tokens begin and end.
//
// Byte classes (one-byte steps, no locale):
// - white space: NUL, HT, LF, FF, CR, SP;
// - delimiters: ( ) < > [ ] { } / %;
// - every other byte (0x80 and above and the other control bytes included) is regular.
// Literal strings are opaque: nested parentheses and backslash escapes are followed and any
// byte, NUL included, may stand inside. Hex strings run to the first ">", comments from "%"
// to the line end. Names and other bare tokens end at white space or a delimiter.
//
// Every function works on [p, end) and never reads at or past end; none allocates, keeps
// state or recurses, so each one can be fed arbitrary bytes directly.
#pragma once

#include <optional>
#include <string_view>

#include <cstddef>
#include <cstdint>
#include <string_view>

enum class PdfTokenKind : uint8_t {
    End,  // no token before the end of the range
    Regular,  // a number, keyword or any other bare word
    Name,  // "/" and the regular bytes after it
    LiteralString,  // "(" ... ")"
    HexString,  // "<" ... ">"
    DictOpen,  // "<<"
    DictClose,  // ">>"
    ArrayOpen,  // "["
    ArrayClose,  // "]"
    BraceOpen,  // "{"
    BraceClose,  // "}"
    Comment,  // "%" up to, not including, the line end
    Stray,  // a ")" or ">" that closes nothing
};

struct PdfToken {
    PdfTokenKind kind = PdfTokenKind::End;
    const char* begin = nullptr;
    const char* end = nullptr;
    // False for a string that the range ends inside (its closing delimiter is missing).
    bool closed = true;

    std::string_view Text() const noexcept { return {begin, static_cast<size_t>(end - begin)}; }
};

// Value kinds of a value extent; the numbers are the part-type codes of the value model.
inline constexpr int kPdfValueBare = 1;
inline constexpr int kPdfValueString = 3;
inline constexpr int kPdfValueArray = 4;
inline constexpr int kPdfValueDictionary = 5;

struct PdfValueExtent {
    const char* begin = nullptr;  // the value's first byte (after white space and comments)
    const char* end = nullptr;  // just after a compound value; for a bare token its first byte
    int kind = kPdfValueBare;
    bool closed = true;  // false when the range ends before the closing delimiter
};

constexpr bool IsPdfWhiteSpace(unsigned char c) noexcept
{
    return c == 0x00 || c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20;
}

constexpr bool IsPdfDelimiter(unsigned char c) noexcept
{
    switch (c) {
    case '(':
    case ')':
    case '<':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}':
    case '/':
    case '%': return true;
    default: return false;
    }
}

constexpr bool IsPdfRegular(unsigned char c) noexcept { return !IsPdfWhiteSpace(c) && !IsPdfDelimiter(c); }

constexpr bool IsPdfLineEndByte(unsigned char c) noexcept { return c == '\r' || c == '\n'; }

// Length of the line end at p: 2 for CR LF, 1 for a lone CR or LF, else 0.
size_t PdfLineEndLengthAt(const char* p, const char* end) noexcept;
// Length of the line end that ends just before p (CR LF as one), never reaching before start.
size_t PdfLineEndLengthBefore(const char* start, const char* p) noexcept;
// Unsigned decimal digits at p, advancing p past them: false for no digit or a value above
// limit (p then stands where reading stopped).
bool PdfReadDecimal(const char*& p, const char* end, uint64_t limit, uint64_t& value) noexcept;
// A word made only of decimal digits whose value is at most limit; nullopt otherwise.
std::optional<uint64_t> PdfDecimalWord(std::string_view word, uint64_t limit = UINT64_MAX) noexcept;

// First byte at or after p that is not white space, or end.
const char* PdfSkipWhiteSpaceBytes(const char* p, const char* end) noexcept;
// End of the run of regular bytes that starts at p.
const char* PdfRegularEnd(const char* p, const char* end) noexcept;
// From just after "(": just after the balancing ")", or end (closed false) when there is none.
const char* PdfLiteralStringEnd(const char* body, const char* end, bool* closed) noexcept;
// From just after "<": just after the first ">", or end (closed false).
const char* PdfHexStringEnd(const char* body, const char* end, bool* closed) noexcept;
// From a "%": the CR or LF that ends the comment, or end.
const char* PdfCommentEnd(const char* p, const char* end) noexcept;

// The next token at or after p, white space skipped; comments are tokens of their own.
PdfToken PdfNextToken(const char* p, const char* end) noexcept;

// First byte at or after p that is neither white space nor inside a comment, or end.
const char* PdfSkipWhiteSpaceAndCommentBytes(const char* p, const char* end) noexcept;

// The value that starts at p after white space and comments: a dictionary runs to its
// balancing ">>", an array to its balancing "]", a literal string to its balancing ")", a
// hex string to its ">"; anything else is a bare token (end = begin).
PdfValueExtent PdfScanValue(const char* p, const char* end) noexcept;

// Token walk from p at depth 1 (just after an opening token): tokens whose text is open
// deepen, tokens whose text is close return to depth 0. Just after the closing token, or end
// with closed false.
const char* PdfFindClosingToken(const char* p, const char* end, std::string_view open, std::string_view close,
                                bool* closed) noexcept;
