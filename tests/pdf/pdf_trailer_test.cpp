// Classic trailers: the first word, the end after "%%EOF", the "startxref" number, relocation
// once per pass, loading the section, the empty trailer and /Encrypt detection.
#include <gtest/gtest.h>

#include "engine/pdf/pdf_trailer.h"
#include "support/fake_document.h"
#include "trimora/pdf_dictionary.h"

using namespace pdftest;

namespace {

// The offsets 100, 300 and 1234 all differ, so a relocation can address one of them by its value
// without touching the others.
constexpr std::string_view kTrailer =
    "trailer\r\n<</Size 6/Root 1 0 R/Prev 100/XRefStm 300>>\r\nstartxref\r\n1234\r\n%%EOF\r\n";

// Notes the offset it is asked for and returns S_FALSE with no section, so LoadSection can be
// tested without any cross-reference data.
class SectionRecordingDocument : public FakeDocument {
public:
    // Stays -1 until a read is requested, which also lets a test prove that none was.
    INT64 requested = -1;
    HRESULT ReadXRefSection(IPdfXRef** out, INT64 offset) override
    {
        *out = nullptr;
        requested = offset;
        return S_FALSE;
    }
};

// Lays a trailer over the caller's buffer by reference, so text must outlive the returned trailer.
// A caller that passes no result does not learn whether SetText failed.
ComPtr<CPdfTrailer> TrailerOver(const HeapText& text, IPdfDocument* document, HRESULT* result = nullptr)
{
    ComPtr<CPdfTrailer> trailer;
    NewPdfTrailer(document, trailer);
    ComPtr<IMemoryData> owner = NewMemoryDataByRef(const_cast<char*>(text.begin()), static_cast<UINT>(text.size()));
    const HRESULT hr = trailer->SetText(0, text.begin(), text.size(), owner.Get(), true);
    if (result)
        *result = hr;
    return trailer;
}

// A missing key gives -1, the default passed in; usedDefault is not looked at, so a stored -1
// would look the same.
INT64 DictInteger(IPdfObject* object, const char* key)
{
    bool usedDefault = true;
    return object->GetDictionary()->GetInteger(key, -1, &usedDefault, nullptr, 0);
}

// Goes through GetTextData, which takes in changes made since the text was read; the relocation
// test depends on that.
std::string Serialised(IPdfPartBase* part)
{
    ComPtr<IMemoryData> data;
    EXPECT_EQ(part->GetTextData(data.Put()), S_OK);
    return TextOf(data.Get());
}

}  // namespace

TEST(PdfTrailer, ReadsItsPiecesAndWritesBackItsBytes)
{
    auto document = MakeDocument();
    const HeapText text(kTrailer);
    HRESULT hr = E_FAIL;
    auto trailer = TrailerOver(text, document.Get(), &hr);
    ASSERT_EQ(hr, S_OK);
    // A trailer answers dictionary and keyword calls as an object does but has no object number,
    // hence -1.
    EXPECT_EQ(trailer->GetObjectNumber(), -1);
    EXPECT_STREQ(trailer->GetKeyword(), "startxref");
    EXPECT_EQ(trailer->StartXRefNumber(), 1234);
    EXPECT_EQ(DictInteger(trailer.Get(), "Size"), 6);
    EXPECT_TRUE(trailer->EncodesStreamOnWrite());
    EXPECT_FALSE(trailer->IsModified());
    // Nothing was modified, so the text must come back byte for byte, line ends included.
    EXPECT_EQ(Serialised(trailer.Get()), kTrailer);
    EXPECT_FALSE(PdfHasEncryptKey(trailer.Get()));
}

TEST(PdfTrailer, FirstWordMustBeTrailer)
{
    struct Case {
        std::string_view text;
        HRESULT expected;
    };
    // The word must be followed by white space or a delimiter: "trailer<<" passes and "trailerX"
    // does not. White space and comments before it are skipped, and case counts.
    const Case cases[] = {
        {"trailer <<>>", S_OK},
        {"trailer\t<<>>", S_OK},
        {"trailer\n<<>>", S_OK},
        {"trailer<</Size 1>>", S_OK},
        {"  % comment\r\ntrailer <<>>", S_OK},
        {"xref\r\n0 0\r\ntrailer <<>>", TRIMORA_E_UNKNOWN_FORMAT},
        {"12 0 obj <<>> endobj", TRIMORA_E_UNKNOWN_FORMAT},
        {"trailerX <<>>", TRIMORA_E_UNKNOWN_FORMAT},
        {"Trailer <<>>", TRIMORA_E_UNKNOWN_FORMAT},
        {"", TRIMORA_E_UNKNOWN_FORMAT},
    };
    auto document = MakeDocument();
    for (const Case& c : cases) {
        const HeapText text(c.text);
        HRESULT hr = E_FAIL;
        // The returned trailer is dropped at once, since the status is all that is compared.
        TrailerOver(text, document.Get(), &hr);
        EXPECT_EQ(hr, c.expected) << c.text;
    }
}

TEST(PdfTrailer, NulTerminatedTextEndsAfterEofAndOneLineEnd)
{
    auto document = MakeDocument();
    ComPtr<CPdfTrailer> trailer;
    NewPdfTrailer(document.Get(), trailer);
    // A length of -1 leaves the end to be found. The first \r\n after the marker counts as one
    // line end and is kept; the second and the object behind it are cut off.
    ASSERT_EQ(trailer->SetText(0, "trailer<<>>\nstartxref\n5\n%%EOF\r\n\r\n1 0 obj", -1, nullptr, false), S_OK);
    EXPECT_EQ(TextOf(trailer.Get()), "trailer<<>>\nstartxref\n5\n%%EOF\r\n");
    // Setting text again on the same trailer must replace the old text and number. A lone \r is a
    // full line end too, so one of the two is kept.
    ASSERT_EQ(trailer->SetText(0, "trailer<<>>\rstartxref\r5\r%%EOF\r\r", -1, nullptr, false), S_OK);
    EXPECT_EQ(TextOf(trailer.Get()), "trailer<<>>\rstartxref\r5\r%%EOF\r");
    EXPECT_EQ(trailer->StartXRefNumber(), 5);
}

// A file window is not NUL-terminated: the search stops at its end.
TEST(PdfTrailer, WindowWithoutEofIsTakenWhole)
{
    auto document = MakeDocument();
    const HeapText window("trailer\n<</Size 3>>\nstartxref\n77");
    ComPtr<CPdfTrailer> trailer;
    NewPdfTrailer(document.Get(), trailer);
    // With no end marker the trailer runs to the window's end, and digits that stop exactly there
    // still give 77.
    ASSERT_EQ(trailer->SetTextInWindow(10, window.begin(), window.end(), nullptr, false), S_OK);
    EXPECT_EQ(trailer->GetDataLength(), static_cast<UINT>(window.size()));
    EXPECT_EQ(trailer->StartXRefNumber(), 77);
    EXPECT_EQ(trailer->GetOffset(), 10);

    // Here the marker decides the end, so "rest" stays out. The keyword may follow the dictionary
    // with no white space between.
    const HeapText withEof("trailer<<>>startxref\n8\n%%EOF\nrest");
    ASSERT_EQ(trailer->SetTextInWindow(0, withEof.begin(), withEof.end(), nullptr, false), S_OK);
    EXPECT_EQ(TextOf(trailer.Get()), "trailer<<>>startxref\n8\n%%EOF\n");
}

// Within a pass each call names an old and a new offset, and a new one may equal the old one of a
// later call. After 100 has moved to 200, the pair 200 to 250 means whatever used to be at 200, so
// /Prev must not follow it.
TEST(PdfTrailer, RelocatesEachValueOncePerPass)
{
    auto document = MakeDocument();
    const HeapText text(kTrailer);
    auto trailer = TrailerOver(text, document.Get());
    ASSERT_EQ(trailer->RelocatePosition(100, 200), S_OK);
    EXPECT_EQ(DictInteger(trailer.Get(), "Prev"), 200);
    // Already moved in this pass: not moved again.
    ASSERT_EQ(trailer->RelocatePosition(200, 250), S_OK);
    EXPECT_EQ(DictInteger(trailer.Get(), "Prev"), 200);

    // The mark is kept per value: /Prev having moved blocks neither /XRefStm nor the startxref
    // number.
    ASSERT_EQ(trailer->RelocatePosition(300, 400), S_OK);
    EXPECT_EQ(DictInteger(trailer.Get(), "XRefStm"), 400);
    ASSERT_EQ(trailer->RelocatePosition(1234, 5678), S_OK);
    EXPECT_EQ(trailer->StartXRefNumber(), 5678);
    ASSERT_EQ(trailer->RelocatePosition(5678, 9999), S_OK);
    EXPECT_EQ(trailer->StartXRefNumber(), 5678);
    EXPECT_TRUE(trailer->IsModified());

    // Begins a new pass: the marks go but the values stay, so 200 now counts as an old offset and
    // moves to 250.
    trailer->ClearRelocations();
    ASSERT_EQ(trailer->RelocatePosition(200, 250), S_OK);
    EXPECT_EQ(DictInteger(trailer.Get(), "Prev"), 250);

    // The rewritten text reads back to the same values.
    const std::string written = Serialised(trailer.Get());
    const HeapText again(written);
    HRESULT hr = E_FAIL;
    auto reread = TrailerOver(again, document.Get(), &hr);
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(DictInteger(reread.Get(), "Prev"), 250);
    EXPECT_EQ(DictInteger(reread.Get(), "XRefStm"), 400);
    EXPECT_EQ(DictInteger(reread.Get(), "Size"), 6);
    EXPECT_EQ(reread->StartXRefNumber(), 5678);
    EXPECT_NE(written.find("%%EOF"), std::string::npos);
}

TEST(PdfTrailer, PrevOfZeroIsNeverRewritten)
{
    auto document = MakeDocument();
    const HeapText text("trailer\r\n<</Size 1/Prev 0>>\r\nstartxref\r\n0\r\n%%EOF\r\n");
    auto trailer = TrailerOver(text, document.Get());
    // Both /Prev and the startxref number equal the old offset 0, yet neither may move; a 0 is not
    // treated as the position of a section.
    ASSERT_EQ(trailer->RelocatePosition(0, 50), S_OK);
    EXPECT_EQ(DictInteger(trailer.Get(), "Prev"), 0);
    EXPECT_EQ(trailer->StartXRefNumber(), 0);
    EXPECT_FALSE(trailer->IsModified());
}

TEST(PdfTrailer, LoadSectionNeedsANonZeroStartXRef)
{
    auto document = ComPtr<SectionRecordingDocument>::Adopt(NewObject<SectionRecordingDocument>());
    IPdfXRef* section = nullptr;
    const HeapText zero("trailer<<>>\r\nstartxref\r\n0\r\n%%EOF\r\n");
    EXPECT_EQ(TrailerOver(zero, document.Get())->LoadSection(nullptr, &section), TRIMORA_E_UNKNOWN_FORMAT);
    const HeapText none("trailer<</Size 1>>\r\n");
    EXPECT_EQ(TrailerOver(none, document.Get())->LoadSection(nullptr, &section), TRIMORA_E_UNKNOWN_FORMAT);
    // A zero number and an absent one both fail before the document is asked to read anything.
    EXPECT_EQ(document->requested, -1);
    const HeapText text(kTrailer);
    // S_FALSE is the recording document's own answer, which LoadSection passes on unchanged.
    EXPECT_EQ(TrailerOver(text, document.Get())->LoadSection(nullptr, &section), S_FALSE);
    EXPECT_EQ(document->requested, 1234);
    EXPECT_EQ(section, nullptr);
}

TEST(PdfTrailer, EmptyTrailerHasSizeZeroAndTwoEqualIds)
{
    auto document = MakeDocument();
    ComPtr<CPdfTrailer> trailer;
    NewPdfTrailer(document.Get(), trailer);
    ASSERT_EQ(trailer->InitEmpty(), S_OK);
    const std::string text = TextOf(trailer.Get());
    ASSERT_EQ(text.rfind("trailer\r\n<</Size 0/ID[<", 0), 0u) << text;
    // The fixed start is 23 characters long. Then come 32 hex digits, the 2 brackets between the
    // strings, 32 more digits and the 4 closing characters, so the second ID begins at 23 + 32 + 2
    // = 57.
    ASSERT_EQ(text.size(), std::string_view("trailer\r\n<</Size 0/ID[<").size() + 32 + 2 + 32 + 4);
    EXPECT_EQ(text.substr(23, 32), text.substr(57, 32));
    // An empty trailer has no startxref part at all, so the number is -1 and not 0.
    EXPECT_EQ(trailer->GetKeyword(), nullptr);
    EXPECT_EQ(trailer->StartXRefNumber(), -1);
    EXPECT_EQ(DictInteger(trailer.Get(), "Size"), 0);

    // A "startxref" part is added on the first offset.
    ASSERT_EQ(trailer->SetIntegerValue(4321, 10, nullptr), S_OK);
    EXPECT_EQ(trailer->StartXRefNumber(), 4321);
    // Adding the part must leave the dictionary as it was.
    EXPECT_EQ(DictInteger(trailer.Get(), "Size"), 0);
    const std::string written = Serialised(trailer.Get());
    // The new part brings its own line ends and end marker, so the written text is a complete
    // trailer.
    EXPECT_NE(written.find(">>\r\nstartxref\r\n4321\r\n%%EOF"), std::string::npos) << written;
}

TEST(PdfTrailer, EncryptKeyIsDetectedDirectOrIndirect)
{
    auto document = MakeDocument();
    const HeapText direct("trailer<</Size 3/Encrypt<</Filter/Standard/V 2>>>>");
    EXPECT_TRUE(PdfHasEncryptKey(TrailerOver(direct, document.Get()).Get()));
    const HeapText indirect("trailer<</Size 3/Encrypt 9 0 R>>");
    EXPECT_TRUE(PdfHasEncryptKey(TrailerOver(indirect, document.Get()).Get()));
    // The same characters inside a string value are not a key, so a plain text search would give
    // the wrong answer here.
    const HeapText inString("trailer<</Size 3/Info(/Encrypt)>>");
    EXPECT_FALSE(PdfHasEncryptKey(TrailerOver(inString, document.Get()).Get()));
}

TEST(PdfTrailer, EveryPrefixEndsWithAResult)
{
    auto document = MakeDocument();
    // The cut falls once at each position, so the input ends inside the first word, the
    // dictionary, the number and the end marker in turn; n = 0 is the empty text.
    for (size_t n = 0; n <= kTrailer.size(); ++n) {
        const HeapText prefix(kTrailer.substr(0, n));
        HRESULT hr = E_FAIL;
        auto trailer = TrailerOver(prefix, document.Get(), &hr);
        EXPECT_TRUE(hr == S_OK || hr == TRIMORA_E_UNKNOWN_FORMAT) << n;
        // The number depends on where the cut fell and is ignored. Serialised still expects S_OK,
        // even from a trailer whose text was refused.
        trailer->StartXRefNumber();
        Serialised(trailer.Get());
    }
}
