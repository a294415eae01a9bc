// Cutting the text of an indirect object (or of a file trailer) into its pieces, as a pure
// function over [text, end) built on the byte-defined tokenizer.
//
//   "12 0 obj" <value> "stream" EOL <data> EOL "endstream" "endobj" EOL <trailing bytes>
//   "trailer" <dictionary> "startxref" EOL <digits> EOL "%%EOF" ...
//
// The header is the three tokens number, generation and "obj"; two numbers without "obj" are
// accepted too (the keyword range is then empty). The value begins after the header and any
// white space or comments; "endobj", "stream" and "startxref" are recognised only as whole
// tokens. The cut never reads at or past end and never fails: pieces that are not found stay
// empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// Offsets relative to the start of the cut text.
struct PdfByteRange {
    size_t begin = 0;
    size_t end = 0;

    constexpr size_t size() const noexcept { return end - begin; }
    constexpr bool empty() const noexcept { return end == begin; }
};

// Answers the value of an indirect /Length ("n g R"). Implementations resolve only to a
// direct, non-negative integer of an object without stream data and guard against cycles;
// nullopt sends the cut to the "endstream" search.
class PdfLengthResolver {
public:
    virtual std::optional<uint64_t> ResolveLength(int number, int generation) noexcept = 0;

protected:
    ~PdfLengthResolver() = default;
};

enum class PdfStreamLengthSource : uint8_t {
    None,  // no stream data
    Length,  // /Length (direct or resolved) matched the data: an EOL and "endstream" follow it
    Searched,  // found by searching: "endstream" (objects) or "%%EOF" (trailers), else to the end
};

struct PdfObjectCut {
    PdfByteRange header;  // "12 0 obj", "12 0" or "trailer"; empty when there is none
    int objectNumber = -1;  // -1: no object number
    int generation = 0;
    PdfByteRange headerKeyword;  // "obj"; empty when the header has none

    bool hasValue = false;
    PdfByteRange value;  // the value's bytes, without surrounding white space
    int valueKind = 0;  // kPdfValueDictionary, kPdfValueArray, kPdfValueString, kPdfValueBare

    PdfByteRange keyword;  // "stream" or "startxref"; empty without stream data
    bool hasStream = false;  // true also for empty stream data
    PdfByteRange stream;  // the raw (still encoded) stream bytes
    PdfStreamLengthSource lengthSource = PdfStreamLengthSource::None;

    // With stream data: from "endstream" (or "%%EOF") through the closing line; without:
    // "endobj" with the rest of its line. Empty when no closing keyword was found.
    PdfByteRange tail;
    PdfByteRange trailing;  // everything after the tail, up to the end of the text
};

// The value that starts at text after white space and comments: a compound value to its
// balancing close, a reference's three tokens, or one token. kind is 0 when there is none.
PdfByteRange PdfCutValue(const char* text, const char* end, int* kind) noexcept;

PdfObjectCut PdfCutObject(const char* text, const char* end, PdfLengthResolver* resolver = nullptr) noexcept;

// The stream length /Length gives in the dictionary of a cut object text (a reference through
// resolver); nullopt when it gives none.
std::optional<uint64_t> PdfDeclaredStreamLength(const char* text, const PdfObjectCut& cut,
                                                PdfLengthResolver* resolver) noexcept;

// True when stream data ending at p is closed as /Length needs: one optional line end, then
// "endstream" as a whole word, before end.
bool PdfClosesStreamAt(const char* p, const char* end) noexcept;

// The value of an object text as PdfCutObject finds it (after the header, white space and
// comments), without looking at what follows the value. kind is 0 when there is none.
PdfByteRange PdfCutObjectValue(const char* text, const char* end, int* kind) noexcept;

// The first occurrence of a key at the top level of the dictionary text [dict, end) (which
// begins, after white space and comments, with "<<"): the range of its value. Keys are
// compared exactly, without their "/". Nested values, strings and comments are opaque.
std::optional<PdfByteRange> PdfFindTopLevelValue(const char* dict, const char* end, std::string_view key) noexcept;

// The line end a file uses: the first CR LF, CR or LF in [text, end), "\r\n" when there is
// none. Never empty.
std::string_view PdfDetectLineEnd(const char* text, const char* end) noexcept;

// True when text begins, without leading white space, with the header "number generation obj".
bool PdfStartsWithObjectHeader(const char* text, const char* end, int number, int generation) noexcept;
// True when the header "number generation obj" follows white space and comments at the start
// of text (some writers put a comment line between an entry's offset and its object). Only
// the header's tokens are read.
bool PdfHasObjectHeaderAfterComments(const char* text, const char* end, int number, int generation) noexcept;
