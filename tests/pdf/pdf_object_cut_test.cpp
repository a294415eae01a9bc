/*
 * Tests how PDF object text is cut into byte ranges: header, value, stream data, closing keywords
 * and leftovers. Input is copied into an exactly sized heap buffer, cut there, and the resulting
 * offsets are turned back into strings while that buffer is alive, so expectations can be written
 * as plain text. A table covers the shapes of objects, streams and trailers without a resolver.
 * Separate tests cover indirect lengths, the top-level key lookup, line end detection, and null or
 * reversed input. One test cuts every prefix of some samples to check bounds and order.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/pdf/pdf_object_cut.h"
#include "engine/pdf/pdf_tokenizer.h"
#include "support/case_name.h"

namespace {

// Bytes on the heap with nothing after them, so that ASan reports any read past the end.
struct Text {
    // The iterator pair lets the vector allocate once for exactly the input's length, and no
    // terminating zero is added as a std::string would do. A terminator would let a one-byte
    // overread go unreported.
    explicit Text(std::string_view s) : bytes(s.begin(), s.end()) {}
    const char* begin() const { return bytes.data(); }
    const char* end() const { return bytes.data() + bytes.size(); }
    // Ranges hold offsets from begin(), not pointers, and they are not checked here, so r must
    // come from a cut of this same text. The result owns its bytes and outlives the Text.
    std::string Piece(PdfByteRange r) const { return std::string(begin() + r.begin, r.size()); }
    std::vector<char> bytes;
};

// Lengths of referenced objects; anything else is unresolved.
class MapResolver final : public PdfLengthResolver {
public:
    // Keyed by object number alone. A test fills it before cutting, and leaving a number out is
    // how it simulates a reference that cannot be resolved.
    std::map<int, uint64_t> lengths;
    // Counts failed lookups as well as successful ones, so a test can tell that the resolver was
    // asked even when the answer was nothing.
    int calls = 0;
    // The second argument is left unnamed because it plays no part in the lookup: any value gives
    // the same answer for a given number.
    std::optional<uint64_t> ResolveLength(int number, int) noexcept override
    {
        ++calls;
        // find is used because operator[] would insert a zero for an unknown number, and an
        // unresolved reference would then look like a stream of length 0.
        const auto it = lengths.find(number);
        if (it == lengths.end())
            return std::nullopt;
        return it->second;
    }
};

// A cut with its ranges turned into strings. The defaults also serve as expectations: a table case
// names only the pieces it cares about, and the fields it omits are still compared, against these
// values.
struct Pieces {
    std::string header{};
    // -1 means no object number was read, as for a trailer or empty text.
    int number = -1;
    int generation = 0;
    std::string headerKeyword{};
    std::string value{};
    std::string keyword{};
    // Separates an empty stream from no stream: with /Length 0 this is true while stream is "". It
    // is also true for a trailer, where stream holds the digits after startxref.
    bool hasStream = false;
    std::string stream{};
    // Runs from the first closing keyword through at most one line end after the last. In
    // "endobj\r\n\r\n" the first CRLF belongs here and the second goes to trailing.
    std::string tail{};
    // Whatever the cut did not claim. A word that merely starts like a keyword, such as "endobjx",
    // ends up here with tail left empty.
    std::string trailing{};
};

// Runs one cut and copies out its pieces. Pass raw to reach what Pieces does not carry, such as
// lengthSource; its ranges are offsets, so they still apply to s after the local copy is gone.
Pieces Cut(std::string_view s, PdfLengthResolver* resolver = nullptr, PdfObjectCut* raw = nullptr)
{
    // Must stay alive until the last Piece call below, since the cut holds only offsets into these
    // bytes.
    const Text t(s);
    const PdfObjectCut cut = PdfCutObject(t.begin(), t.end(), resolver);
    if (raw)
        *raw = cut;
    Pieces p;
    p.header = t.Piece(cut.header);
    p.number = cut.objectNumber;
    p.generation = cut.generation;
    p.headerKeyword = t.Piece(cut.headerKeyword);
    // Decided by the flag and not by the range being empty, so a missing value cannot be mistaken
    // for a value of zero bytes.
    p.value = cut.hasValue ? t.Piece(cut.value) : "<none>";
    p.keyword = t.Piece(cut.keyword);
    p.hasStream = cut.hasStream;
    p.stream = t.Piece(cut.stream);
    p.tail = t.Piece(cut.tail);
    p.trailing = t.Piece(cut.trailing);
    return p;
}

struct CutCase {
    // Used for the generated test name and for failure output. GoogleTest requires names to be
    // unique within a suite, so two cases must not share a label.
    const char* label = "";
    std::string text{};
    Pieces expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CutCase. Without it, a failing case would be printed as a dump of the object's raw bytes.
void PrintTo(const CutCase& c, std::ostream* os) { *os << c.label; }

class ObjectCutTable : public testing::TestWithParam<CutCase> {};

// Passes no resolver, so a /Length in the table has to be a direct number to be used. The checks
// are EXPECT, not ASSERT, so a single wrong cut shows every piece that moved.
TEST_P(ObjectCutTable, CutsIntoPieces)
{
    const CutCase& c = GetParam();
    const Pieces got = Cut(c.text);
    const Pieces& want = c.expected;
    EXPECT_EQ(got.header, want.header);
    EXPECT_EQ(got.number, want.number);
    EXPECT_EQ(got.generation, want.generation);
    EXPECT_EQ(got.headerKeyword, want.headerKeyword);
    EXPECT_EQ(got.value, want.value);
    EXPECT_EQ(got.keyword, want.keyword);
    EXPECT_EQ(got.hasStream, want.hasStream);
    EXPECT_EQ(got.stream, want.stream);
    EXPECT_EQ(got.tail, want.tail);
    EXPECT_EQ(got.trailing, want.trailing);
}

// The 5 is the size of "hello", the data in each stream case that uses this. With another number
// the cutter would have to search for "endstream", which can produce the same pieces and would
// hide that the length path is no longer covered.
const std::string kDict = "<</Length 5>>";

// Two lengths worked through. With /Length 15 the data "ab\nendstream\ncd" is 2+1+9+1+2 bytes, so
// the cut lands on the second "endstream", where a search would have stopped at the first. With
// /Length 3 the data would be "hel", but "lo" follows instead of a line end and "endstream", so
// the number is dropped and the search yields "hello". The line end before "endstream" is not
// data: /Length 6 on "hello\n\n" keeps one newline and leaves the other out.
INSTANTIATE_TEST_SUITE_P(
    Objects, ObjectCutTable,
    testing::Values(
        // Values on the header line belong to the value, not the header.
        CutCase{
            .label = "number on header line",
            .text = "5 0 obj 1234 endobj",
            .expected = {.header = "5 0 obj", .number = 5, .headerKeyword = "obj", .value = "1234", .tail = "endobj"}},
        CutCase{
            .label = "name on header line",
            .text = "7 0 obj /DeviceRGB endobj",
            .expected =
                {.header = "7 0 obj", .number = 7, .headerKeyword = "obj", .value = "/DeviceRGB", .tail = "endobj"}},
        CutCase{.label = "boolean without endobj",
                .text = "8 0 obj true",
                .expected = {.header = "8 0 obj", .number = 8, .headerKeyword = "obj", .value = "true"}},
        CutCase{.label = "reference value",
                .text = "9 0 obj 3 0 R\nendobj\n",
                .expected =
                    {.header = "9 0 obj", .number = 9, .headerKeyword = "obj", .value = "3 0 R", .tail = "endobj\n"}},
        CutCase{
            .label = "string with brackets",
            .text = "4 0 obj (a>>b[) endobj\r\n",
            .expected =
                {.header = "4 0 obj", .number = 4, .headerKeyword = "obj", .value = "(a>>b[)", .tail = "endobj\r\n"}},
        // A dictionary object with bytes after "endobj" stays a plain dictionary.
        CutCase{.label = "dictionary then bytes",
                .text = "1 0 obj <</Type /Catalog>> endobj\r\n\r\n% note\r\n",
                .expected = {.header = "1 0 obj",
                             .number = 1,
                             .headerKeyword = "obj",
                             .value = "<</Type /Catalog>>",
                             .tail = "endobj\r\n",
                             .trailing = "\r\n% note\r\n"}},
        CutCase{.label = "array with comment",
                .text = "2 0 obj % c\r\n[1 2]\r\nendobj\r\n\r\n",
                .expected = {.header = "2 0 obj",
                             .number = 2,
                             .headerKeyword = "obj",
                             .value = "[1 2]",
                             .tail = "endobj\r\n",
                             .trailing = "\r\n"}},
        CutCase{.label = "generation above 0",
                .text = "12 3 obj\n<<>>\nendobj\n",
                .expected = {.header = "12 3 obj",
                             .number = 12,
                             .generation = 3,
                             .headerKeyword = "obj",
                             .value = "<<>>",
                             .tail = "endobj\n"}},
        CutCase{.label = "header without keyword",
                .text = "6 0 <</A 1>> endobj",
                .expected = {.header = "6 0", .number = 6, .headerKeyword = "", .value = "<</A 1>>", .tail = "endobj"}},
        CutCase{.label = "only a header",
                .text = "3 0 obj\r\n",
                .expected = {.header = "3 0 obj", .number = 3, .headerKeyword = "obj", .value = "<none>"}},
        CutCase{.label = "nothing", .text = "", .expected = {.number = -1, .headerKeyword = "", .value = "<none>"}},
        CutCase{.label = "endobj glued word is no keyword",
                .text = "5 0 obj 1 endobjx",
                .expected =
                    {.header = "5 0 obj", .number = 5, .headerKeyword = "obj", .value = "1", .trailing = "endobjx"}},
        // Streams with a matching /Length.
        CutCase{.label = "stream CRLF",
                .text = "12 0 obj\r\n" + kDict + "\r\nstream\r\nhello\r\nendstream\r\nendobj\r\n",
                .expected = {.header = "12 0 obj",
                             .number = 12,
                             .headerKeyword = "obj",
                             .value = kDict,
                             .keyword = "stream",
                             .hasStream = true,
                             .stream = "hello",
                             .tail = "endstream\r\nendobj\r\n"}},
        CutCase{.label = "stream LF",
                .text = "12 0 obj\n" + kDict + "\nstream\nhello\nendstream\nendobj\n",
                .expected = {.header = "12 0 obj",
                             .number = 12,
                             .headerKeyword = "obj",
                             .value = kDict,
                             .keyword = "stream",
                             .hasStream = true,
                             .stream = "hello",
                             .tail = "endstream\nendobj\n"}},
        CutCase{.label = "stream CR",
                .text = "12 0 obj\r" + kDict + "\rstream\rhello\rendstream\rendobj\r",
                .expected = {.header = "12 0 obj",
                             .number = 12,
                             .headerKeyword = "obj",
                             .value = kDict,
                             .keyword = "stream",
                             .hasStream = true,
                             .stream = "hello",
                             .tail = "endstream\rendobj\r"}},
        CutCase{.label = "stream without EOL before endstream",
                .text = "1 0 obj " + kDict + " stream\nhelloendstream endobj",
                .expected = {.header = "1 0 obj",
                             .number = 1,
                             .headerKeyword = "obj",
                             .value = kDict,
                             .keyword = "stream",
                             .hasStream = true,
                             .stream = "hello",
                             .tail = "endstream endobj"}},
        CutCase{.label = "data ending in a line end",
                .text = "1 0 obj <</Length 6>>stream\nhello\n\nendstream\nendobj\n9 9",
                .expected = {.header = "1 0 obj",
                             .number = 1,
                             .headerKeyword = "obj",
                             .value = "<</Length 6>>",
                             .keyword = "stream",
                             .hasStream = true,
                             .stream = "hello\n",
                             .tail = "endstream\nendobj\n",
                             .trailing = "9 9"}},
        // Empty streams keep their closing keywords.
        CutCase{.label = "Length 0",
                .text = "3 0 obj <</Length 0>>\r\nstream\r\nendstream\r\nendobj\r\n",
                .expected = {.header = "3 0 obj",
                             .number = 3,
                             .headerKeyword = "obj",
                             .value = "<</Length 0>>",
                             .keyword = "stream",
                             .hasStream = true,
                             .tail = "endstream\r\nendobj\r\n"}},
        CutCase{.label = "Length 0 with a line end",
                .text = "3 0 obj <</Length 0>>\nstream\n\nendstream\nendobj\n",
                .expected = {.header = "3 0 obj",
                             .number = 3,
                             .headerKeyword = "obj",
                             .value = "<</Length 0>>",
                             .keyword = "stream",
                             .hasStream = true,
                             .tail = "endstream\nendobj\n"}},
        // A /Length that does not meet "endstream" is replaced by the search.
        CutCase{.label = "Length too large",
                .text = "4 0 obj <</Length 100>>\nstream\nhello\nendstream\nendobj\n",
                .expected = {.header = "4 0 obj",
                             .number = 4,
                             .headerKeyword = "obj",
                             .value = "<</Length 100>>",
                             .keyword = "stream",
                             .hasStream = true,
                             .stream = "hello",
                             .tail = "endstream\nendobj\n"}},
        CutCase{.label = "Length too small",
                .text = "4 0 obj <</Length 3>>\nstream\nhello\nendstream\nendobj\n",
                .expected = {.header = "4 0 obj",
                             .number = 4,
                             .headerKeyword = "obj",
                             .value = "<</Length 3>>",
                             .keyword = "stream",
                             .hasStream = true,
                             .stream = "hello",
                             .tail = "endstream\nendobj\n"}},
        CutCase{.label = "Length absent",
                .text = "4 0 obj <<>>\nstream\nhello\r\nendstream\nendobj\n",
                .expected = {.header = "4 0 obj",
                             .number = 4,
                             .headerKeyword = "obj",
                             .value = "<<>>",
                             .keyword = "stream",
                             .hasStream = true,
                             .stream = "hello",
                             .tail = "endstream\nendobj\n"}},
        CutCase{.label = "Length not a number",
                .text = "4 0 obj <</Length /X>>\nstream\nhi\nendstream\nendobj\n",
                .expected = {.header = "4 0 obj",
                             .number = 4,
                             .headerKeyword = "obj",
                             .value = "<</Length /X>>",
                             .keyword = "stream",
                             .hasStream = true,
                             .stream = "hi",
                             .tail = "endstream\nendobj\n"}},
        // "endstream" inside the data: a right /Length wins.
        CutCase{.label = "endstream inside data",
                .text = "5 0 obj <</Length 15>>\nstream\nab\nendstream\ncd\nendstream\nendobj\n",
                .expected = {.header = "5 0 obj",
                             .number = 5,
                             .headerKeyword = "obj",
                             .value = "<</Length 15>>",
                             .keyword = "stream",
                             .hasStream = true,
                             .stream = "ab\nendstream\ncd",
                             .tail = "endstream\nendobj\n"}},
        CutCase{.label = "endstreamx is no closing word",
                .text = "5 0 obj <<>>\nstream\nendstreamx\nendstream\nendobj",
                .expected = {.header = "5 0 obj",
                             .number = 5,
                             .headerKeyword = "obj",
                             .value = "<<>>",
                             .keyword = "stream",
                             .hasStream = true,
                             .stream = "endstreamx",
                             .tail = "endstream\nendobj"}},
        CutCase{.label = "no endstream at all",
                .text = "5 0 obj <</Length 9>>\nstream\nabc",
                .expected = {.header = "5 0 obj",
                             .number = 5,
                             .headerKeyword = "obj",
                             .value = "<</Length 9>>",
                             .keyword = "stream",
                             .hasStream = true,
                             .stream = "abc"}},
        CutCase{.label = "nested Length is not the stream's",
                .text = "5 0 obj <</D <</Length 1>> /Length 2>>\nstream\nab\nendstream\nendobj\n",
                .expected = {.header = "5 0 obj",
                             .number = 5,
                             .headerKeyword = "obj",
                             .value = "<</D <</Length 1>> /Length 2>>",
                             .keyword = "stream",
                             .hasStream = true,
                             .stream = "ab",
                             .tail = "endstream\nendobj\n"}},
        CutCase{.label = "stream after a non-dictionary",
                .text = "5 0 obj [1]\nstream\nab\nendstream\nendobj\n",
                .expected = {.header = "5 0 obj",
                             .number = 5,
                             .headerKeyword = "obj",
                             .value = "[1]",
                             .trailing = "stream\nab\nendstream\nendobj\n"}},
        // The trailer form.
        CutCase{.label = "trailer",
                .text = "trailer\r\n<</Size 5>>\r\nstartxref\r\n1234\r\n%%EOF\r\n",
                .expected = {.header = "trailer",
                             .number = -1,
                             .headerKeyword = "",
                             .value = "<</Size 5>>",
                             .keyword = "startxref",
                             .hasStream = true,
                             .stream = "1234",
                             .tail = "%%EOF\r\n"}},
        CutCase{.label = "trailer without EOF",
                .text = "trailer <</Size 5>> startxref 1234\n",
                .expected = {.header = "trailer",
                             .number = -1,
                             .headerKeyword = "",
                             .value = "<</Size 5>>",
                             .keyword = "startxref",
                             .hasStream = true,
                             .stream = "1234",
                             .trailing = "\n"}}),
    [](const testing::TestParamInfo<CutCase>& test) { return testsupport::CaseName(test.param.label); });

// The search would also find "hello" here, so the call count is what shows that the reference was
// really looked up, and only once.
TEST(ObjectCut, IndirectLengthIsResolved)
{
    MapResolver resolver;
    // Object 9 holds the length 5. The two numbers differ so that the object number cannot pass
    // for the length.
    resolver.lengths[9] = 5;
    const Pieces p = Cut("12 0 obj <</Length 9 0 R>>\nstream\nhello\nendstream\nendobj\n", &resolver);
    EXPECT_EQ(resolver.calls, 1);
    EXPECT_EQ(p.stream, "hello");
    EXPECT_EQ(p.tail, "endstream\nendobj\n");
}

// An unresolved reference is not read as its object number: the "endstream" search decides.
TEST(ObjectCut, UnresolvedLengthReferenceFallsBackToSearch)
{
    // Left empty on purpose: each lookup is counted and returns nullopt.
    MapResolver resolver;
    PdfObjectCut raw;
    const Pieces p = Cut("12 0 obj <</Length 3 0 R>>\nstream\nhello\nendstream\nendobj\n", &resolver, &raw);
    EXPECT_EQ(resolver.calls, 1);
    EXPECT_EQ(p.stream, "hello");
    EXPECT_EQ(p.tail, "endstream\nendobj\n");
    // The pieces look the same whichever way the end was found, so only this field shows that the
    // search decided.
    EXPECT_EQ(raw.lengthSource, PdfStreamLengthSource::Searched);

    // Without a resolver the same.
    EXPECT_EQ(Cut("12 0 obj <</Length 3 0 R>>\nstream\nhello\nendstream\nendobj\n").stream, "hello");
}

TEST(ObjectCut, LengthSourceIsReported)
{
    // Reused for all three cuts. Cut assigns the whole struct each time, so no result carries over
    // from the previous one.
    PdfObjectCut raw;
    Cut("1 0 obj <</Length 5>>\nstream\nhello\nendstream\nendobj\n", nullptr, &raw);
    EXPECT_EQ(raw.lengthSource, PdfStreamLengthSource::Length);
    // Four bytes leave "o" before the line end, so the stated length does not meet "endstream" and
    // is rejected.
    Cut("1 0 obj <</Length 4>>\nstream\nhello\nendstream\nendobj\n", nullptr, &raw);
    EXPECT_EQ(raw.lengthSource, PdfStreamLengthSource::Searched);
    // Without a stream no length is needed, so the source is None even though the object has a
    // dictionary.
    Cut("1 0 obj <<>> endobj", nullptr, &raw);
    EXPECT_EQ(raw.lengthSource, PdfStreamLengthSource::None);
}

TEST(ObjectCut, FindTopLevelValue)
{
    // The first three Length entries are decoys, inside a string, an array and a nested
    // dictionary. Only the one at depth one counts, so 9, 8 and 7 must all be skipped.
    const Text t("<</A (x/Length 9) /B [/Length 8] /C <</Length 7>> /Length 12 0 R /Z 1>>");
    const auto range = PdfFindTopLevelValue(t.begin(), t.end(), "Length");
    // ASSERT because the next line dereferences the optional.
    ASSERT_TRUE(range);
    // A reference is three tokens but one value, so the range covers all of "12 0 R" and stops
    // before the space ahead of /Z.
    EXPECT_EQ(t.Piece(*range), "12 0 R");
    // Keys are matched with case, and passed without the leading slash.
    EXPECT_FALSE(PdfFindTopLevelValue(t.begin(), t.end(), "length"));
    EXPECT_FALSE(PdfFindTopLevelValue(t.begin(), t.end(), "Missing"));
    // The name is present at the top level, but an array has no keys, so nothing may be found.
    const Text array("[/Length 1]");
    EXPECT_FALSE(PdfFindTopLevelValue(array.begin(), array.end(), "Length"));
}

TEST(ObjectCut, DetectLineEndIsNeverEmpty)
{
    // Returns an owning string, so the result stays valid after the local Text is destroyed.
    const auto detect = [](std::string_view s) {
        const Text t(s);
        return std::string(PdfDetectLineEnd(t.begin(), t.end()));
    };
    // The first line end decides, and bytes above 0x7F after it do no harm.
    EXPECT_EQ(detect("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n"), "\n");
    // A lone CR counts as a line end of its own, even when it comes late in the text.
    EXPECT_EQ(detect("%PDF-1.4 with a very long first line\r1 0 obj"), "\r");
    EXPECT_EQ(detect("%PDF-1.4\r\n"), "\r\n");
    // With no line end to copy, CRLF is the fallback, so a caller can always write the result
    // between lines. Empty input takes the same path.
    EXPECT_EQ(detect("%PDF-1.4 no line end at all"), "\r\n");
    EXPECT_EQ(detect(""), "\r\n");
}

// Every prefix of a few samples cuts without reading past its end (ASan watches the heap
// copies), and every range lies inside the prefix, in order.
TEST(ObjectCut, EveryPrefixStaysInBounds)
{
    // Chosen so that prefixes break off in awkward places: inside a name, a hex string, a comment,
    // a keyword or a CRLF pair. In the second sample the escaped parenthesis keeps the string
    // open, so the ">>" and "[" after it are text and not structure.
    const std::vector<std::string> samples = {
        "12 0 obj\r\n<</Length 5/Filter[/FlateDecode]>>\r\nstream\r\nhello\r\nendstream\r\nendobj\r\n\r\n",
        "1 0 obj <</A (x\\) >> [) /B <ab>>> % c\nendobj\n",
        "trailer\r\n<</Size 5/Root 1 0 R>>\r\nstartxref\r\n1234\r\n%%EOF\r\n",
        "4 0 obj <</Length 7 0 R>>\nstream\nendstream\nendobj",
    };
    MapResolver resolver;
    // Makes the last sample an empty stream through a reference: "endstream" follows directly
    // after the line end of "stream".
    resolver.lengths[7] = 0;
    for (const std::string& sample : samples) {
        // Runs from the empty prefix up to and including the full sample.
        for (size_t n = 0; n <= sample.size(); ++n) {
            const Text t(std::string_view(sample).substr(0, n));
            const PdfObjectCut cut = PdfCutObject(t.begin(), t.end(), &resolver);
            // Pieces that were not found are checked too, so even an absent range must be well
            // formed and lie within the prefix.
            for (const PdfByteRange r :
                 {cut.header, cut.headerKeyword, cut.value, cut.keyword, cut.stream, cut.tail, cut.trailing}) {
                EXPECT_LE(r.begin, r.end) << sample << " prefix " << n;
                EXPECT_LE(r.end, n) << sample << " prefix " << n;
            }
            // An absent value has no meaningful position, so its order against the header is
            // checked only when there is one.
            if (cut.hasValue) {
                EXPECT_LE(cut.header.end, cut.value.begin);
            }
            // Less-or-equal, because the line ends around the data belong to no piece. In
            // "stream\r\nhello\r\nendstream" there is a gap of two bytes on each side of "hello".
            if (cut.hasStream) {
                EXPECT_LE(cut.value.end, cut.keyword.begin);
                EXPECT_LE(cut.keyword.end, cut.stream.begin);
                EXPECT_LE(cut.stream.end, cut.tail.begin);
            }
            // These two always touch, even when tail is empty, so no byte can get lost between the
            // closing keywords and the leftovers.
            EXPECT_EQ(cut.tail.end, cut.trailing.begin);
            // Together with the check above, this shows that everything after the start of tail is
            // accounted for up to the end of the input. The empty prefix is left to the bounds
            // checks.
            if (n > 0) {
                EXPECT_EQ(cut.trailing.end, n);
            }
        }
    }
}

// Degenerate pointer pairs must give a cut with no value instead of being read.
TEST(ObjectCut, NullAndEmptyRanges)
{
    const PdfObjectCut none = PdfCutObject(nullptr, nullptr);
    EXPECT_EQ(none.objectNumber, -1);
    EXPECT_FALSE(none.hasValue);
    const Text t("x");
    // The end lies before the beginning. A loop that only tested for equality would run past the
    // single byte here, which ASan would report.
    const PdfObjectCut backwards = PdfCutObject(t.end(), t.begin());
    EXPECT_FALSE(backwards.hasValue);
}

}  // namespace
