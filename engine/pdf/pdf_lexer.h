// PdfLexer: the lexical operations that every PDF part is parsed with.
//
// Ranges are [p, end). Every scan is built on the byte-defined tokenizer (pdf_tokenizer.h)
// and steps one byte at a time. One rule for NUL everywhere: inside a range it is white space
// (forward and backward scans, token ends, trimming alike); it never ends a scan and is never
// a line end. An end marked optional may be null only for text the caller knows to be
// NUL-terminated (a C literal): the range is then taken up to that NUL first, and the bounded
// rules apply to it. File data is always passed with its end. Form feed is white space too.
// Lengths are UINT counts where kWholeText (-1) means up to the first NUL.
//
// Literal strings, hex strings and comments are opaque to every extent and token search:
// a delimiter byte inside them never counts. Bytes 0x80 and above and control bytes other
// than white space are regular: they continue a token.
//
// Scans never fail: they return the position where they stopped (the end at worst), never
// one outside [p, end], and never read at or past end.
#pragma once

#include "engine/pdf/pdf_tokenizer.h"
#include "platform/types.h"

class PdfLexer {
public:
    PdfLexer() = delete;

    // Skipping forward and back.
    static const char* PdfSkipSpace(const char* p, const char* end = nullptr) noexcept;
    // Also skips every comment ("%" up to and including its line end) and the white space after it.
    static const char* PdfSkipSpaceAndComments(const char* p, const char* end = nullptr) noexcept;
    // Start of the white-space run that ends at p; never before start.
    static const char* PdfSkipSpaceBackward(const char* p, const char* start) noexcept;
    // Just after the nearest CR or LF before p; start when there is none.
    static const char* PdfLineStart(const char* p, const char* start) noexcept;
    // First byte of the line before the line that holds p (CR LF is one line end); start when
    // p's line is the first.
    static const char* PdfPreviousLineStart(const char* p, const char* start) noexcept;

    // Line ends: CR, LF, or CR LF as one.
    static const char* PdfSkipLineEnds(const char* p, const char* end = nullptr, int n = 1) noexcept;
    static const char* PdfCountLineEnds(const char* p, const char* end, int most, int* count = nullptr) noexcept;
    static int PdfLineEndLength(const char* p, const char* end = nullptr) noexcept;
    static int PdfTrailingLineEndLength(const char* start, const char* end) noexcept;

    // Finding things. set, s and token are NUL-terminated.
    static const char* PdfFindAnyOf(const char* p, const char* end, const char* set) noexcept;
    // Plain byte search (NUL bytes compared like any other); null when absent.
    static const char* PdfFindString(const char* p, const char* end, const char* s) noexcept;
    // First occurrence that begins where a token begins (never inside a string or comment, nor
    // inside inline image data), that is followed by white space or a comment before end; null
    // when there is none.
    static const char* PdfFindToken(const char* p, const char* end, const char* token) noexcept;
    // End of the run of regular bytes at p (p itself at white space or a delimiter).
    static const char* PdfFindTokenEnd(const char* p, const char* end = nullptr) noexcept;
    // The value at p after white space and comments: kind 5 dictionary, 4 array, 3 string (each
    // returning the position just after its closing delimiter), or kind 1 and the position of
    // the bare token's first byte. closed is false when the range ends inside the value.
    static const char* PdfFindValueEnd(const char* p, const char* end, int* kind = nullptr,
                                       bool* closed = nullptr) noexcept;
    // From just after an opening token: just after the balancing close. ("(", ")") and ("<", ">")
    // scan a literal or hex string body; any other pair counts whole tokens, strings and
    // comments being opaque. The stop position (closed false) when the range ends first.
    static const char* PdfFindBalanced(const char* p, const char* end, const char* open, const char* close,
                                       bool* closed = nullptr) noexcept;
    // End of the run of white space, comments and regular bytes at p: the next delimiter
    // ()<>[]{}/ outside a comment, or the stop position.
    static const char* PdfSkipText(const char* p, const char* end = nullptr) noexcept;
    static const char* PdfTrimEnd(const char* start, const char* end) noexcept;
    // True when, after white space and comments, the bytes "xref" follow.
    static bool PdfIsXRefKeyword(const char* p, const char* end) noexcept;
    // Value after the "<", "[" or "(" at p (after white space and comments): just after its
    // closing delimiter, or end; for anything else the end of the token there.
    static const char* PdfSkipBracketedValue(const char* p, const char* end) noexcept;

    // Names: surrounding white space and one leading "/" dropped, ASCII case folded (an exact
    // comparison is the value's IsNameValue). Names are not decoded ("#20" stays three bytes).
    static bool PdfNameEquals(const char* a, UINT aLength, const char* b, UINT bLength) noexcept;

    // Numbers and references. PdfParseInteger reads [p, end) as a PDF number (an optional "+"
    // or "-", digits, one "."), truncated toward zero; -1 for no number or one outside int32.
    static int PdfParseInteger(const char* p, const char* end) noexcept;
    // "n g R" at the start of the text (white space before each token): n, with generation
    // and consumed (bytes up to the end of "R") stored; -1 (generation -1, consumed 0) for
    // anything else. n and g are unsigned decimal integers that fit int32.
    static int PdfParseReference(const char* text, UINT length, int* generation = nullptr,
                                 UINT* consumed = nullptr) noexcept;
};
