// CPdfUtil: the lexical operations and small text services that every PDF part is parsed with.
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

#include <memory>

#include "engine/foundation/memory_data.h"
#include "engine/foundation/unknown_impl.h"
#include "engine/pdf/pdf_tokenizer.h"

namespace img {
class Image;
}
struct IPdfDictionary;
struct IPdfDocument;

class CPdfUtil {
public:
    CPdfUtil() = delete;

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

    // Literal-string bodies (the bytes between "(" and ")").
    // One unit at p: its value (-1 at or past end), produced 1 (a byte) or 2 (a UTF-16 code
    // unit, two decoded bytes in two-byte mode) and consumed bytes. A line continuation
    // (backslash + CR, LF or CR LF) produces nothing: value 0, produced 0, consumed 2 or 3. A
    // raw CR or CR LF reads as LF.
    static int PdfDecodeStringChar(const char* p, const char* end, int* produced, int* consumed,
                                   bool twoByte) noexcept;
    // The decoded body in a new buffer: bytes, or, when the decoded bytes begin FE FF, the
    // UTF-16BE code units after them in native order (an odd last byte is padded with a zero
    // low byte). One zero unit follows; the size counts the data bytes. Null on failure.
    static IMemoryPartData* PdfDecodeString(ComPtr<IMemoryPartData>& out, const char* p, const char* end,
                                            bool* twoByte = nullptr) noexcept;
    // Decoded body as UTF-8 (two-byte text converted, cut at a character boundary) into at
    // most size bytes, NUL-terminated when room is left. Returns the decoded data's length in
    // bytes (before any conversion), 0 when it cannot be decoded.
    static UINT PdfCopyStringA(const char* p, const char* end, char* buffer, UINT size) noexcept;
    // Decoded body as UTF-16 (one-byte text read as UTF-8) into at most size units.
    static UINT PdfCopyStringW(const char* p, const char* end, char16_t* buffer, UINT size) noexcept;

    // Conversions and new text. Narrow text is UTF-8. Each stores a new buffer in out (null
    // on failure) and returns it.
    static IMemoryPartData* PdfAnsiToWide(ComPtr<IMemoryPartData>& out, const char* text, UINT length) noexcept;
    static IMemoryPartData* PdfWideToAnsi(ComPtr<IMemoryPartData>& out, const char16_t* text,
                                          UINT length) noexcept;
    static IMemoryPartData* PdfFormat(ComPtr<IMemoryPartData>& out, const char* format, ...) noexcept
        __attribute__((format(printf, 2, 3)));
    // 32 lowercase hexadecimal digits of a new GUID.
    static IMemoryPartData* PdfNewDocumentId(ComPtr<IMemoryPartData>& out) noexcept;
    // Copy of source with room bytes and then the insert text placed at position (kWholeText:
    // at the end). The room bytes (and an insert of null text) are blanks. Null when position
    // lies beyond the source, the insert length is kWholeText or the size overflows.
    static IMemoryData* PdfInsertText(ComPtr<IMemoryData>& out, const char* source, UINT sourceLength,
                                      UINT position, const char* insert, UINT insertLength, UINT room) noexcept;
    // Room for an item inserted at position (before an array's "]"): 1 when a blank must
    // separate it from the byte before (neither white space nor "["), else 0.
    static UINT PdfItemInsertRoom(const char* text, UINT position) noexcept;

    // An image XObject's decoded stream data as an image: JPEG data when DCTDecode is the last
    // filter, else a 24-bit BGR bitmap of its RGB or Indexed-over-RGB samples (rows padded to
    // 4 pixels) that holds its own reference on the pixel buffer; keepAlive (optional) receives
    // that buffer too, and nothing for JPEG data. S_OK; TRIMORA_S_IMAGE_SKIPPED for one-bit or
    // small images; E_INVALIDARG without a dictionary; E_FAIL without /ColorSpace;
    // TRIMORA_E_UNKNOWN_FORMAT for a colour space, filter, depth, /Decode or data length the
    // bitmap cannot be made of; TRIMORA_E_IMAGE_NOT_LOADABLE when the image cannot be made
    // (corrupt JPEG data, sizes out of range); E_OUTOFMEMORY. The outs stay empty on failure.
    static HRESULT LoadImage(const BYTE* data, UINT size, std::unique_ptr<img::Image>* out, IPdfDocument* document,
                             IPdfDictionary* dictionary, IMemoryData** keepAlive) noexcept;
};
