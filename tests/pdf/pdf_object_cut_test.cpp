#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/pdf/pdf_object_cut.h"
#include "engine/pdf/pdf_tokenizer.h"

namespace {

// Bytes on the heap with nothing after them, so that ASan reports any read past the end.
struct Text {
    explicit Text(std::string_view s) : bytes(s.begin(), s.end()) {}
    const char* begin() const { return bytes.data(); }
    const char* end() const { return bytes.data() + bytes.size(); }
    std::string Piece(PdfByteRange r) const { return std::string(begin() + r.begin, r.size()); }
    std::vector<char> bytes;
};

// Lengths of referenced objects; anything else is unresolved.
class MapResolver final : public PdfLengthResolver {
public:
    std::map<int, uint64_t> lengths;
    int calls = 0;
    std::optional<uint64_t> ResolveLength(int number, int) noexcept override
    {
        ++calls;
        const auto it = lengths.find(number);
        if (it == lengths.end())
            return std::nullopt;
        return it->second;
    }
};

struct Pieces {
    std::string header;
    int number = -1;
    int generation = 0;
    std::string headerKeyword;
    std::string value;
    std::string keyword;
    bool hasStream = false;
    std::string stream;
    std::string tail;
    std::string trailing;
};

Pieces Cut(std::string_view s, PdfLengthResolver* resolver = nullptr, PdfObjectCut* raw = nullptr)
{
    const Text t(s);
    const PdfObjectCut cut = PdfCutObject(t.begin(), t.end(), resolver);
    if (raw)
        *raw = cut;
    Pieces p;
    p.header = t.Piece(cut.header);
    p.number = cut.objectNumber;
    p.generation = cut.generation;
    p.headerKeyword = t.Piece(cut.headerKeyword);
    p.value = cut.hasValue ? t.Piece(cut.value) : "<none>";
    p.keyword = t.Piece(cut.keyword);
    p.hasStream = cut.hasStream;
    p.stream = t.Piece(cut.stream);
    p.tail = t.Piece(cut.tail);
    p.trailing = t.Piece(cut.trailing);
    return p;
}

struct CutCase {
    const char* label;
    std::string text;
    Pieces expected;
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.label; }

class ObjectCutTable : public testing::TestWithParam<CutCase> {};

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

const std::string kDict = "<</Length 5>>";

INSTANTIATE_TEST_SUITE_P(
    Objects, ObjectCutTable,
    testing::Values(
        // Values on the header line belong to the value, not the header.
        CutCase{"number on header line", "5 0 obj 1234 endobj",
                {"5 0 obj", 5, 0, "obj", "1234", "", false, "", "endobj", ""}},
        CutCase{"name on header line", "7 0 obj /DeviceRGB endobj",
                {"7 0 obj", 7, 0, "obj", "/DeviceRGB", "", false, "", "endobj", ""}},
        CutCase{"boolean without endobj", "8 0 obj true",
                {"8 0 obj", 8, 0, "obj", "true", "", false, "", "", ""}},
        CutCase{"reference value", "9 0 obj 3 0 R\nendobj\n",
                {"9 0 obj", 9, 0, "obj", "3 0 R", "", false, "", "endobj\n", ""}},
        CutCase{"string with brackets", "4 0 obj (a>>b[) endobj\r\n",
                {"4 0 obj", 4, 0, "obj", "(a>>b[)", "", false, "", "endobj\r\n", ""}},
        // A dictionary object with bytes after "endobj" stays a plain dictionary.
        CutCase{"dictionary then bytes", "1 0 obj <</Type /Catalog>> endobj\r\n\r\n% note\r\n",
                {"1 0 obj", 1, 0, "obj", "<</Type /Catalog>>", "", false, "", "endobj\r\n", "\r\n% note\r\n"}},
        CutCase{"array with comment", "2 0 obj % c\r\n[1 2]\r\nendobj\r\n\r\n",
                {"2 0 obj", 2, 0, "obj", "[1 2]", "", false, "", "endobj\r\n", "\r\n"}},
        CutCase{"generation above 0", "12 3 obj\n<<>>\nendobj\n",
                {"12 3 obj", 12, 3, "obj", "<<>>", "", false, "", "endobj\n", ""}},
        CutCase{"header without keyword", "6 0 <</A 1>> endobj",
                {"6 0", 6, 0, "", "<</A 1>>", "", false, "", "endobj", ""}},
        CutCase{"only a header", "3 0 obj\r\n", {"3 0 obj", 3, 0, "obj", "<none>", "", false, "", "", ""}},
        CutCase{"nothing", "", {"", -1, 0, "", "<none>", "", false, "", "", ""}},
        CutCase{"endobj glued word is no keyword", "5 0 obj 1 endobjx",
                {"5 0 obj", 5, 0, "obj", "1", "", false, "", "", "endobjx"}},
        // Streams with a matching /Length.
        CutCase{"stream CRLF", "12 0 obj\r\n" + kDict + "\r\nstream\r\nhello\r\nendstream\r\nendobj\r\n",
                {"12 0 obj", 12, 0, "obj", kDict, "stream", true, "hello", "endstream\r\nendobj\r\n", ""}},
        CutCase{"stream LF", "12 0 obj\n" + kDict + "\nstream\nhello\nendstream\nendobj\n",
                {"12 0 obj", 12, 0, "obj", kDict, "stream", true, "hello", "endstream\nendobj\n", ""}},
        CutCase{"stream CR", "12 0 obj\r" + kDict + "\rstream\rhello\rendstream\rendobj\r",
                {"12 0 obj", 12, 0, "obj", kDict, "stream", true, "hello", "endstream\rendobj\r", ""}},
        CutCase{"stream without EOL before endstream", "1 0 obj " + kDict + " stream\nhelloendstream endobj",
                {"1 0 obj", 1, 0, "obj", kDict, "stream", true, "hello", "endstream endobj", ""}},
        CutCase{"data ending in a line end", "1 0 obj <</Length 6>>stream\nhello\n\nendstream\nendobj\n9 9",
                {"1 0 obj", 1, 0, "obj", "<</Length 6>>", "stream", true, "hello\n", "endstream\nendobj\n", "9 9"}},
        // Empty streams keep their closing keywords.
        CutCase{"Length 0", "3 0 obj <</Length 0>>\r\nstream\r\nendstream\r\nendobj\r\n",
                {"3 0 obj", 3, 0, "obj", "<</Length 0>>", "stream", true, "", "endstream\r\nendobj\r\n", ""}},
        CutCase{"Length 0 with a line end", "3 0 obj <</Length 0>>\nstream\n\nendstream\nendobj\n",
                {"3 0 obj", 3, 0, "obj", "<</Length 0>>", "stream", true, "", "endstream\nendobj\n", ""}},
        // A /Length that does not meet "endstream" is replaced by the search.
        CutCase{"Length too large", "4 0 obj <</Length 100>>\nstream\nhello\nendstream\nendobj\n",
                {"4 0 obj", 4, 0, "obj", "<</Length 100>>", "stream", true, "hello", "endstream\nendobj\n", ""}},
        CutCase{"Length too small", "4 0 obj <</Length 3>>\nstream\nhello\nendstream\nendobj\n",
                {"4 0 obj", 4, 0, "obj", "<</Length 3>>", "stream", true, "hello", "endstream\nendobj\n", ""}},
        CutCase{"Length absent", "4 0 obj <<>>\nstream\nhello\r\nendstream\nendobj\n",
                {"4 0 obj", 4, 0, "obj", "<<>>", "stream", true, "hello", "endstream\nendobj\n", ""}},
        CutCase{"Length not a number", "4 0 obj <</Length /X>>\nstream\nhi\nendstream\nendobj\n",
                {"4 0 obj", 4, 0, "obj", "<</Length /X>>", "stream", true, "hi", "endstream\nendobj\n", ""}},
        // "endstream" inside the data: a right /Length wins.
        CutCase{"endstream inside data", "5 0 obj <</Length 15>>\nstream\nab\nendstream\ncd\nendstream\nendobj\n",
                {"5 0 obj", 5, 0, "obj", "<</Length 15>>", "stream", true, "ab\nendstream\ncd",
                 "endstream\nendobj\n", ""}},
        CutCase{"endstreamx is no closing word", "5 0 obj <<>>\nstream\nendstreamx\nendstream\nendobj",
                {"5 0 obj", 5, 0, "obj", "<<>>", "stream", true, "endstreamx", "endstream\nendobj", ""}},
        CutCase{"no endstream at all", "5 0 obj <</Length 9>>\nstream\nabc",
                {"5 0 obj", 5, 0, "obj", "<</Length 9>>", "stream", true, "abc", "", ""}},
        CutCase{"nested Length is not the stream's", "5 0 obj <</D <</Length 1>> /Length 2>>\nstream\nab\nendstream\nendobj\n",
                {"5 0 obj", 5, 0, "obj", "<</D <</Length 1>> /Length 2>>", "stream", true, "ab",
                 "endstream\nendobj\n", ""}},
        CutCase{"stream after a non-dictionary", "5 0 obj [1]\nstream\nab\nendstream\nendobj\n",
                {"5 0 obj", 5, 0, "obj", "[1]", "", false, "", "", "stream\nab\nendstream\nendobj\n"}},
        // The trailer form.
        CutCase{"trailer", "trailer\r\n<</Size 5>>\r\nstartxref\r\n1234\r\n%%EOF\r\n",
                {"trailer", -1, 0, "", "<</Size 5>>", "startxref", true, "1234", "%%EOF\r\n", ""}},
        CutCase{"trailer without EOF", "trailer <</Size 5>> startxref 1234\n",
                {"trailer", -1, 0, "", "<</Size 5>>", "startxref", true, "1234", "", "\n"}}));

TEST(ObjectCut, IndirectLengthIsResolved)
{
    MapResolver resolver;
    resolver.lengths[9] = 5;
    const Pieces p = Cut("12 0 obj <</Length 9 0 R>>\nstream\nhello\nendstream\nendobj\n", &resolver);
    EXPECT_EQ(resolver.calls, 1);
    EXPECT_EQ(p.stream, "hello");
    EXPECT_EQ(p.tail, "endstream\nendobj\n");
}

// An unresolved reference is not read as its object number: the "endstream" search decides.
TEST(ObjectCut, UnresolvedLengthReferenceFallsBackToSearch)
{
    MapResolver resolver;
    PdfObjectCut raw;
    const Pieces p = Cut("12 0 obj <</Length 3 0 R>>\nstream\nhello\nendstream\nendobj\n", &resolver, &raw);
    EXPECT_EQ(resolver.calls, 1);
    EXPECT_EQ(p.stream, "hello");
    EXPECT_EQ(p.tail, "endstream\nendobj\n");
    EXPECT_EQ(raw.lengthSource, PdfStreamLengthSource::Searched);

    // Without a resolver the same.
    EXPECT_EQ(Cut("12 0 obj <</Length 3 0 R>>\nstream\nhello\nendstream\nendobj\n").stream, "hello");
}

TEST(ObjectCut, LengthSourceIsReported)
{
    PdfObjectCut raw;
    Cut("1 0 obj <</Length 5>>\nstream\nhello\nendstream\nendobj\n", nullptr, &raw);
    EXPECT_EQ(raw.lengthSource, PdfStreamLengthSource::Length);
    Cut("1 0 obj <</Length 4>>\nstream\nhello\nendstream\nendobj\n", nullptr, &raw);
    EXPECT_EQ(raw.lengthSource, PdfStreamLengthSource::Searched);
    Cut("1 0 obj <<>> endobj", nullptr, &raw);
    EXPECT_EQ(raw.lengthSource, PdfStreamLengthSource::None);
}

TEST(ObjectCut, FindTopLevelValue)
{
    const Text t("<</A (x/Length 9) /B [/Length 8] /C <</Length 7>> /Length 12 0 R /Z 1>>");
    const auto range = PdfFindTopLevelValue(t.begin(), t.end(), "Length");
    ASSERT_TRUE(range);
    EXPECT_EQ(t.Piece(*range), "12 0 R");
    EXPECT_FALSE(PdfFindTopLevelValue(t.begin(), t.end(), "length"));
    EXPECT_FALSE(PdfFindTopLevelValue(t.begin(), t.end(), "Missing"));
    const Text array("[/Length 1]");
    EXPECT_FALSE(PdfFindTopLevelValue(array.begin(), array.end(), "Length"));
}

TEST(ObjectCut, DetectLineEndIsNeverEmpty)
{
    const auto detect = [](std::string_view s) {
        const Text t(s);
        return std::string(PdfDetectLineEnd(t.begin(), t.end()));
    };
    EXPECT_EQ(detect("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n"), "\n");
    EXPECT_EQ(detect("%PDF-1.4 with a very long first line\r1 0 obj"), "\r");
    EXPECT_EQ(detect("%PDF-1.4\r\n"), "\r\n");
    EXPECT_EQ(detect("%PDF-1.4 no line end at all"), "\r\n");
    EXPECT_EQ(detect(""), "\r\n");
}

// Every prefix of a few samples cuts without reading past its end (ASan watches the heap
// copies), and every range lies inside the prefix, in order.
TEST(ObjectCut, EveryPrefixStaysInBounds)
{
    const std::vector<std::string> samples = {
        "12 0 obj\r\n<</Length 5/Filter[/FlateDecode]>>\r\nstream\r\nhello\r\nendstream\r\nendobj\r\n\r\n",
        "1 0 obj <</A (x\\) >> [) /B <ab>>> % c\nendobj\n",
        "trailer\r\n<</Size 5/Root 1 0 R>>\r\nstartxref\r\n1234\r\n%%EOF\r\n",
        "4 0 obj <</Length 7 0 R>>\nstream\nendstream\nendobj",
    };
    MapResolver resolver;
    resolver.lengths[7] = 0;
    for (const std::string& sample : samples) {
        for (size_t n = 0; n <= sample.size(); ++n) {
            const Text t(std::string_view(sample).substr(0, n));
            const PdfObjectCut cut = PdfCutObject(t.begin(), t.end(), &resolver);
            for (const PdfByteRange r : {cut.header, cut.headerKeyword, cut.value, cut.keyword, cut.stream,
                                         cut.tail, cut.trailing}) {
                EXPECT_LE(r.begin, r.end) << sample << " prefix " << n;
                EXPECT_LE(r.end, n) << sample << " prefix " << n;
            }
            if (cut.hasValue) {
                EXPECT_LE(cut.header.end, cut.value.begin);
            }
            if (cut.hasStream) {
                EXPECT_LE(cut.value.end, cut.keyword.begin);
                EXPECT_LE(cut.keyword.end, cut.stream.begin);
                EXPECT_LE(cut.stream.end, cut.tail.begin);
            }
            EXPECT_EQ(cut.tail.end, cut.trailing.begin);
            if (n > 0) {
                EXPECT_EQ(cut.trailing.end, n);
            }
        }
    }
}

TEST(ObjectCut, NullAndEmptyRanges)
{
    const PdfObjectCut none = PdfCutObject(nullptr, nullptr);
    EXPECT_EQ(none.objectNumber, -1);
    EXPECT_FALSE(none.hasValue);
    const Text t("x");
    const PdfObjectCut backwards = PdfCutObject(t.end(), t.begin());
    EXPECT_FALSE(backwards.hasValue);
}

}  // namespace
