/*
 * Splits the text of an indirect object or trailer into byte ranges, without copying or changing
 * the text. The cut runs forward: header, value, then the word after the value, which decides
 * whether stream data, a trailer's offset digits or only trailing bytes follow. Helpers walk with
 * pointers and store offsets counted from the start of the text. A resolver is consulted only when
 * /Length is a reference; if the length is unknown or does not lead to the closing word, that word
 * is searched for. Malformed text is not reported as an error but cut as far as it can be.
 */
#include "engine/pdf/pdf_object_cut.h"

#include <limits>

#include "engine/pdf/pdf_tokenizer.h"

namespace {

constexpr std::string_view kEndStream = "endstream";
constexpr std::string_view kEndObj = "endobj";
constexpr std::string_view kEof = "%%EOF";

// Blanks and tabs, then one line end when there is one: the rest of a keyword's line.
const char* RestOfLine(const char* p, const char* end) noexcept
{
    const char* q = p;
    while (q < end && (*q == ' ' || *q == '\t'))
        ++q;
    // Blanks are taken even when no line end follows, but other text never is: before " 5 0 obj"
    // only the blank goes.
    const size_t eol = PdfLineEndLengthAt(q, end);
    return eol ? q + eol : q;
}

bool IsWord(const PdfToken& token, std::string_view word) noexcept
{
    return token.kind == PdfTokenKind::Regular && token.Text() == word;
}

// Unsigned decimal digits that fit int32; nullopt for anything else.
std::optional<int> SmallNumber(std::string_view digits) noexcept
{
    // Ten digits are enough for 2147483647, and the cap keeps the int64 sum from overflowing.
    // Leading zeros count towards it, so an eleven-digit "00000000001" is refused.
    if (digits.empty() || digits.size() > 10)
        return std::nullopt;
    int64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    // Ten digits can still exceed int: "2147483648" gets this far and is refused here.
    if (value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

// A /Length value: digits (an optional "+") fitting 64 bits.
std::optional<uint64_t> LengthNumber(std::string_view text) noexcept
{
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    return PdfDecimalWord(text);
}

// "n g R" at p: the two numbers and the end of "R".
struct Reference {
    int number = -1;
    int generation = -1;
    const char* end = nullptr;
};

std::optional<Reference> ReferenceAt(const char* p, const char* end) noexcept
{
    const PdfToken n = PdfNextToken(p, end);
    const PdfToken g = PdfNextToken(n.end, end);
    const PdfToken r = PdfNextToken(g.end, end);
    if (n.kind != PdfTokenKind::Regular || g.kind != PdfTokenKind::Regular || !IsWord(r, "R"))
        return std::nullopt;
    const auto number = SmallNumber(n.Text());
    const auto generation = SmallNumber(g.Text());
    if (!number || !generation)
        return std::nullopt;
    // The end of "R" goes back too, so callers can widen a value to the whole reference or check
    // that nothing follows it.
    return Reference{*number, *generation, r.end};
}

// The end of the value whose first token is token (compound values to their balancing close).
const char* ValueEnd(const PdfToken& token, const char* end) noexcept
{
    switch (token.kind) {
    case PdfTokenKind::DictOpen: return PdfFindClosingToken(token.end, end, "<<", ">>", nullptr);
    case PdfTokenKind::ArrayOpen: return PdfFindClosingToken(token.end, end, "[", "]", nullptr);
    case PdfTokenKind::BraceOpen: return PdfFindClosingToken(token.end, end, "{", "}", nullptr);
    // Numbers, names, strings and stray closing tokens are one token long. A reference also ends
    // after its first number here; callers that want all of it ask ReferenceAt.
    default: return token.end;
    }
}

// The stream length that /Length gives, when it gives one.
std::optional<uint64_t> DeclaredLength(const char* text, const PdfObjectCut& cut, const char* valueEnd,
                                       PdfLengthResolver* resolver) noexcept
{
    // The range found below counts from the dictionary's first byte, not from the start of the
    // object's text.
    const char* dict = text + cut.value.begin;
    const auto range = PdfFindTopLevelValue(dict, valueEnd, "Length");
    if (!range)
        return std::nullopt;
    const char* begin = dict + range->begin;
    const char* end = dict + range->end;
    // The reference must fill the whole range. Without a resolver its length stays unknown rather
    // than being read as the object number: "12 0 R" never means 12 bytes.
    if (const auto reference = ReferenceAt(begin, end); reference && reference->end == end) {
        if (!resolver)
            return std::nullopt;
        return resolver->ResolveLength(reference->number, reference->generation);
    }
    return LengthNumber({begin, static_cast<size_t>(end - begin)});
}

// "endstream" at p as a whole word.
bool EndStreamAt(const char* p, const char* end) noexcept
{
    const PdfToken token = PdfNextToken(p, end);
    // Comparing begin with p rejects a word that the tokenizer reached only by skipping bytes, so
    // callers must step over a line end themselves.
    return token.begin == p && IsWord(token, kEndStream);
}

// The first "endstream" at or after from that starts a line (or the data) and ends a word.
const char* FindEndStream(const char* dataStart, const char* end) noexcept
{
    const std::string_view haystack(dataStart, static_cast<size_t>(end - dataStart));
    // Stream data may contain the word by chance, so this pass wants it at a line start and
    // complete: neither "xendstream" nor "endstreams" ends the data. Resuming one byte further on
    // misses no later match.
    for (size_t at = haystack.find(kEndStream); at != std::string_view::npos; at = haystack.find(kEndStream, at + 1)) {
        const char* p = dataStart + at;
        const bool lineStart = p == dataStart || IsPdfLineEndByte(static_cast<unsigned char>(p[-1]));
        const char* after = p + kEndStream.size();
        const bool wordEnd = after >= end || !IsPdfRegular(static_cast<unsigned char>(*after));
        if (lineStart && wordEnd)
            return p;
    }
    // Some writers put blanks before it: any whole word will do.
    for (size_t at = haystack.find(kEndStream); at != std::string_view::npos; at = haystack.find(kEndStream, at + 1)) {
        const char* p = dataStart + at;
        const char* after = p + kEndStream.size();
        if (after >= end || !IsPdfRegular(static_cast<unsigned char>(*after)))
            return p;
    }
    return nullptr;
}

// Tail of a stream object from "endstream" at p: that word, then "endobj" when it follows
// after white space and comments, each with the rest of its line.
const char* StreamTailEnd(const char* p, const char* end) noexcept
{
    p = RestOfLine(p + kEndStream.size(), end);
    const char* next = PdfSkipWhiteSpaceAndCommentBytes(p, end);
    const PdfToken token = PdfNextToken(next, end);
    // Without "endobj" the tail stops after the line of "endstream", and the skipped white space
    // and comments stay in the trailing data.
    if (!IsWord(token, kEndObj))
        return p;
    return RestOfLine(token.end, end);
}

void CutStreamData(const char* text, const char* end, const char* dataStart, const char* valueEnd,
                   PdfLengthResolver* resolver, PdfObjectCut& cut) noexcept
{
    const auto offset = [text](const char* p) { return static_cast<size_t>(p - text); };
    cut.hasStream = true;
    const size_t left = static_cast<size_t>(end - dataStart);

    // /Length counts only when the data it gives is followed by "endstream", directly or after
    // one line end.
    if (const auto length = DeclaredLength(text, cut, valueEnd, resolver); length && *length <= left) {
        const char* dataEnd = dataStart + *length;
        // The line end before "endstream" belongs to neither stream nor tail. With data "abc", CR
        // LF, "endstream" starting at 100, /Length 3 gives the stream 100 to 103 and a tail from
        // 105. /Length 2 lands on "c", fails the test and leads to the search.
        const char* closing = dataEnd + PdfLineEndLengthAt(dataEnd, end);
        if (PdfClosesStreamAt(dataEnd, end)) {
            cut.lengthSource = PdfStreamLengthSource::Length;
            cut.stream = {offset(dataStart), offset(dataEnd)};
            cut.tail = {offset(closing), offset(StreamTailEnd(closing, end))};
            cut.trailing = {cut.tail.end, offset(end)};
            return;
        }
    }

    cut.lengthSource = PdfStreamLengthSource::Searched;
    if (const char* closing = FindEndStream(dataStart, end)) {
        // The line end before the closing word is taken as a separator, not data.
        const char* dataEnd = closing - PdfLineEndLengthBefore(dataStart, closing);
        cut.stream = {offset(dataStart), offset(dataEnd)};
        cut.tail = {offset(closing), offset(StreamTailEnd(closing, end))};
        cut.trailing = {cut.tail.end, offset(end)};
        return;
    }
    // No closing word at all: everything left is data.
    cut.stream = {offset(dataStart), offset(end)};
    // The empty tail tells CPdfObjectT::Serialise to write the closing words itself for a numbered
    // object.
    cut.tail = cut.trailing = {offset(end), offset(end)};
}

// The offset digits of a trailer: up to the line end before "%%EOF"; the tail is "%%EOF" with
// the rest of its line.
void CutTrailerData(const char* text, const char* end, const char* dataStart, PdfObjectCut& cut) noexcept
{
    const auto offset = [text](const char* p) { return static_cast<size_t>(p - text); };
    cut.hasStream = true;
    cut.lengthSource = PdfStreamLengthSource::Searched;
    const std::string_view haystack(dataStart, static_cast<size_t>(end - dataStart));
    const size_t at = haystack.find(kEof);
    if (at == std::string_view::npos) {
        // Without "%%EOF" only the first word is taken as the offset: "1234", LF, "abc" gives the
        // data "1234", an empty tail and the rest, from the LF on, as trailing data.
        const char* digitsEnd = PdfRegularEnd(dataStart, end);
        cut.stream = {offset(dataStart), offset(digitsEnd)};
        cut.tail = {offset(digitsEnd), offset(digitsEnd)};
        cut.trailing = {offset(digitsEnd), offset(end)};
        return;
    }
    const char* eof = dataStart + at;
    // Everything between the data start and "%%EOF" is kept as data, whether digits or not, except
    // the line end just before the marker.
    const char* dataEnd = eof - PdfLineEndLengthBefore(dataStart, eof);
    cut.stream = {offset(dataStart), offset(dataEnd)};
    cut.tail = {offset(eof), offset(RestOfLine(eof + kEof.size(), end))};
    cut.trailing = {cut.tail.end, offset(end)};
}

// After "stream": CR LF, LF or CR; a lone blank (or blanks before a line end) is tolerated.
const char* StreamDataStart(const char* p, const char* end) noexcept
{
    if (const size_t eol = PdfLineEndLengthAt(p, end))
        return p + eol;
    const char* q = p;
    while (q < end && (*q == ' ' || *q == '\t'))
        ++q;
    if (const size_t eol = PdfLineEndLengthAt(q, end))
        return q + eol;
    // With no line end in sight, further blanks may be data, so just one space is dropped: after
    // "stream" and two spaces, the data begins with the second. A tab is kept.
    return p < end && *p == ' ' ? p + 1 : p;
}

// The header tokens at p. Returns the position after them (p itself when there is no header).
const char* CutHeader(const char* text, const char* p, const char* end, PdfObjectCut& cut) noexcept
{
    const auto offset = [text](const char* q) { return static_cast<size_t>(q - text); };
    const PdfToken first = PdfNextToken(p, end);
    // A first token such as "<<" already starts the value, so the header stays empty and nothing
    // is consumed.
    if (first.kind != PdfTokenKind::Regular)
        return p;
    const auto number = SmallNumber(first.Text());
    // Any other regular word that is not a small number becomes the header, while the object
    // number keeps its negative default. PdfCutObject recognises the trailer form by that pair.
    if (!number) {
        // A header word such as "trailer"; the keywords that follow a value are none.
        if (first.Text() == kEndObj || first.Text() == "stream" || first.Text() == "startxref")
            return p;
        cut.header = {offset(first.begin), offset(first.end)};
        return first.end;
    }
    const PdfToken second = PdfNextToken(first.end, end);
    const auto generation = second.kind == PdfTokenKind::Regular ? SmallNumber(second.Text()) : std::nullopt;
    if (!generation)
        return p;  // a lone number is a value, not a header
    const PdfToken third = PdfNextToken(second.end, end);
    // "n g R" is a reference value, not a header without its keyword.
    if (IsWord(third, "R"))
        return p;
    // The numbers are stored even when "obj" is missing. "5 0 <<>>" is cut as object 5 with an
    // empty header keyword, and the third token is left for the value.
    cut.objectNumber = *number;
    cut.generation = *generation;
    if (IsWord(third, "obj")) {
        cut.headerKeyword = {offset(third.begin), offset(third.end)};
        cut.header = {offset(first.begin), offset(third.end)};
        return third.end;
    }
    cut.header = {offset(first.begin), offset(second.end)};
    return second.end;
}

}  // namespace

std::optional<uint64_t> PdfDeclaredStreamLength(const char* text, const PdfObjectCut& cut,
                                                PdfLengthResolver* resolver) noexcept
{
    // The result is only what the dictionary claims; it is not checked against the text's size or
    // the closing word.
    if (!text || !cut.hasValue || cut.valueKind != kPdfValueDictionary)
        return std::nullopt;
    return DeclaredLength(text, cut, text + cut.value.end, resolver);
}

bool PdfClosesStreamAt(const char* p, const char* end) noexcept
{
    if (!p || p > end)
        return false;
    // The word may follow at once or after one line end. p may equal end, which simply finds no
    // word.
    return EndStreamAt(p + PdfLineEndLengthAt(p, end), end);
}

std::optional<PdfByteRange> PdfFindTopLevelValue(const char* dict, const char* end, std::string_view key) noexcept
{
    if (!dict || !end || end <= dict)
        return std::nullopt;
    PdfToken token = PdfNextToken(PdfSkipWhiteSpaceAndCommentBytes(dict, end), end);
    if (token.kind != PdfTokenKind::DictOpen)
        return std::nullopt;
    const char* p = token.end;
    // Each turn takes one key and steps over its whole value, so a /Length inside a nested
    // dictionary is never matched. With duplicate keys the first one wins.
    for (;;) {
        // Key position.
        token = PdfNextToken(p, end);
        while (token.kind == PdfTokenKind::Comment)
            token = PdfNextToken(token.end, end);
        if (token.kind == PdfTokenKind::End || token.kind == PdfTokenKind::DictClose)
            return std::nullopt;
        if (token.kind != PdfTokenKind::Name) {
            // Not a key: step over it whole and look again.
            p = ValueEnd(token, end);
            continue;
        }
        // The token includes its slash, so key must be passed without one.
        const bool match = token.Text().substr(1) == key;
        // Value position.
        PdfToken value = PdfNextToken(token.end, end);
        while (value.kind == PdfTokenKind::Comment)
            value = PdfNextToken(value.end, end);
        if (value.kind == PdfTokenKind::End || value.kind == PdfTokenKind::DictClose)
            return std::nullopt;
        const char* valueEnd = ValueEnd(value, end);
        if (value.kind == PdfTokenKind::Regular)
            if (const auto reference = ReferenceAt(value.begin, end))
                valueEnd = reference->end;
        if (match)
            return PdfByteRange{static_cast<size_t>(value.begin - dict), static_cast<size_t>(valueEnd - dict)};
        p = valueEnd;
    }
}

std::string_view PdfDetectLineEnd(const char* text, const char* end) noexcept
{
    if (text && end)
        for (const char* p = text; p < end; ++p)
            if (IsPdfLineEndByte(static_cast<unsigned char>(*p)))
                return PdfLineEndLengthAt(p, end) == 2 ? "\r\n" : (*p == '\r' ? "\r" : "\n");
    // The first line end found settles the result, even in mixed text; CR LF is the default when
    // there is none.
    return "\r\n";
}

PdfByteRange PdfCutValue(const char* text, const char* end, int* kind) noexcept
{
    *kind = 0;
    if (!text || !end || end <= text)
        return {};
    const PdfToken token = PdfNextToken(PdfSkipWhiteSpaceAndCommentBytes(text, end), end);
    if (token.kind == PdfTokenKind::End)
        return {static_cast<size_t>(end - text), static_cast<size_t>(end - text)};
    const char* valueEnd = ValueEnd(token, end);
    *kind = kPdfValueBare;
    // Names, numbers, references and brace groups keep the bare kind.
    switch (token.kind) {
    case PdfTokenKind::DictOpen: *kind = kPdfValueDictionary; break;
    case PdfTokenKind::ArrayOpen: *kind = kPdfValueArray; break;
    case PdfTokenKind::LiteralString:
    case PdfTokenKind::HexString: *kind = kPdfValueString; break;
    case PdfTokenKind::Regular:
        if (const auto reference = ReferenceAt(token.begin, end))
            valueEnd = reference->end;
        break;
    default: break;
    }
    return {static_cast<size_t>(token.begin - text), static_cast<size_t>(valueEnd - text)};
}

PdfObjectCut PdfCutObject(const char* text, const char* end, PdfLengthResolver* resolver) noexcept
{
    PdfObjectCut cut;
    if (!text || !end || end <= text)
        return cut;
    const auto offset = [text](const char* p) { return static_cast<size_t>(p - text); };
    // Both ranges start out empty at the end of the text, which is what the early return for a
    // header without a value relies on.
    cut.trailing = {offset(end), offset(end)};
    cut.tail = cut.trailing;

    const char* p = PdfSkipWhiteSpaceAndCommentBytes(text, end);
    p = CutHeader(text, p, end, cut);
    const bool trailerForm = cut.objectNumber < 0 && !cut.header.empty();
    if (cut.header.empty())
        cut.header = {offset(p), offset(p)};

    // Value.
    p = PdfSkipWhiteSpaceAndCommentBytes(p, end);
    PdfToken token = PdfNextToken(p, end);
    if (token.kind == PdfTokenKind::End)
        return cut;
    // In "5 0 obj endobj" there is no value, and the closing word must not be taken for one.
    const bool isKeyword = IsWord(token, kEndObj) || IsWord(token, "stream") || IsWord(token, "startxref");
    const char* valueEnd = p;
    if (!isKeyword) {
        cut.value = PdfCutValue(text + offset(p), end, &cut.valueKind);
        // PdfCutValue counts from p. In "5 0 obj <<>>" p is at 8, so its range 0 to 4 becomes 8 to
        // 12.
        cut.value.begin += offset(p);
        cut.value.end += offset(p);
        cut.hasValue = true;
        valueEnd = text + cut.value.end;
        p = PdfSkipWhiteSpaceAndCommentBytes(valueEnd, end);
        token = PdfNextToken(p, end);
    }

    // The word after the value.
    if (IsWord(token, kEndObj)) {
        cut.tail = {offset(token.begin), offset(RestOfLine(token.end, end))};
        cut.trailing = {cut.tail.end, offset(end)};
        return cut;
    }
    const bool dictionary = cut.hasValue && cut.valueKind == kPdfValueDictionary;
    // Only a dictionary can introduce stream data, and not after a header word such as "trailer".
    // Text with no header at all may still have a stream.
    if (dictionary && IsWord(token, "stream") && !trailerForm) {
        cut.keyword = {offset(token.begin), offset(token.end)};
        CutStreamData(text, end, StreamDataStart(token.end, end), valueEnd, resolver, cut);
        return cut;
    }
    if (dictionary && IsWord(token, "startxref") && cut.objectNumber < 0) {
        cut.keyword = {offset(token.begin), offset(token.end)};
        // Only white space is skipped here: "%%EOF" is itself a comment, and skipping comments
        // would lose the marker when no digits precede it.
        CutTrailerData(text, end, PdfSkipWhiteSpaceBytes(RestOfLine(token.end, end), end), cut);
        return cut;
    }
    // No closing word: whatever follows is trailing data.
    cut.tail = {offset(p), offset(p)};
    // Unrecognised text after the value is kept here, so a rewritten object still carries it.
    cut.trailing = {offset(p), offset(end)};
    return cut;
}

PdfByteRange PdfCutObjectValue(const char* text, const char* end, int* kind) noexcept
{
    *kind = 0;
    if (!text || !end || end <= text)
        return {};
    // A scratch cut receives the header. Stream data is never looked at, so no length has to be
    // resolved or searched for.
    PdfObjectCut header;
    const char* p = CutHeader(text, PdfSkipWhiteSpaceAndCommentBytes(text, end), end, header);
    p = PdfSkipWhiteSpaceAndCommentBytes(p, end);
    const PdfToken token = PdfNextToken(p, end);
    if (token.kind == PdfTokenKind::End || IsWord(token, kEndObj) || IsWord(token, "stream") ||
        IsWord(token, "startxref"))
        return {static_cast<size_t>(p - text), static_cast<size_t>(p - text)};
    PdfByteRange value = PdfCutValue(p, end, kind);
    // The value was cut relative to p; callers expect offsets from text.
    value.begin += static_cast<size_t>(p - text);
    value.end += static_cast<size_t>(p - text);
    return value;
}

bool PdfStartsWithObjectHeader(const char* text, const char* end, int number, int generation) noexcept
{
    if (!text || text >= end)
        return false;
    const PdfObjectCut cut = PdfCutObject(text, end, nullptr);
    // The header must start at the very first byte and include "obj"; bare numbers are not enough.
    return cut.header.begin == 0 && cut.objectNumber == number && cut.generation == generation &&
           !cut.headerKeyword.empty();
}

bool PdfHasObjectHeaderAfterComments(const char* text, const char* end, int number, int generation) noexcept
{
    if (!text || text >= end)
        return false;
    PdfObjectCut cut;
    // Cutting the header alone allows leading white space and comments and leaves the value and
    // stream unread.
    CutHeader(text, PdfSkipWhiteSpaceAndCommentBytes(text, end), end, cut);
    return cut.objectNumber == number && cut.generation == generation && !cut.headerKeyword.empty();
}
