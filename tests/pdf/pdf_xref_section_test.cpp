// Cross-reference sections: classic tables and their trailers, cross-reference streams
// (/W, /Index, /Size, predictors), writing back unchanged and changed sections, relocation,
// reserved lengths and truncated input.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "engine/pdf/pdf_xref_section.h"
#include "support/fake_document.h"
#include "trimora/pdf_dictionary.h"

using namespace pdftest;

namespace {

constexpr std::string_view kTable =
    "xref\r\n"
    "0 4\r\n"
    "0000000000 65535 f\r\n"
    "0000000100 00000 n\r\n"
    "0000000000 00000 n\r\n"
    "0000000050 00001 f\r\n"
    "trailer\r\n<</Size 10/Root 1 0 R>>\r\nstartxref\r\n400\r\n%%EOF\r\n";

// Stands in for the document when a section asks for its predecessor: it notes the offset and
// answers S_FALSE with a null section. LoadPrevSection can thus be checked by its result and by
// the offset asked for, with no earlier section present.
class RecordingDocument : public FakeDocument {
public:
    // -1 means that no earlier section has been asked for yet.
    INT64 requested = -1;
    // A plain pointer that is not owned: what a test assigns must outlive the document, as string
    // literals do.
    const char* lineEnd = "\r\n";
    HRESULT ReadXRefSection(IPdfXRef** out, INT64 offset) override
    {
        *out = nullptr;
        requested = offset;
        return S_FALSE;
    }
    const char* GetLineEnd() override { return lineEnd; }
    // Computed from the current lineEnd, so the length follows when a test changes the string; ""
    // gives 0.
    UINT GetLineEndLength() override { return static_cast<UINT>(std::strlen(lineEnd)); }
};

ComPtr<RecordingDocument> NewDocument() { return ComPtr<RecordingDocument>::Adopt(NewObject<RecordingDocument>()); }

// Loads a section from text and returns it even when SetText fails, because several tests check
// which entries were kept before the failure. Pointers into text are handed to the section, so
// callers keep the HeapText in a variable that outlives it. The default offset 1000 matches the
// startxref number that StreamSection writes.
ComPtr<CPdfXRef> SectionOver(const HeapText& text, IPdfDocument* document, HRESULT* result = nullptr,
                             INT64 offset = 1000)
{
    ComPtr<CPdfXRef> section;
    NewPdfXRef(document, section);
    ComPtr<IMemoryData> owner = NewMemoryDataByRef(const_cast<char*>(text.begin()), static_cast<UINT>(text.size()));
    const HRESULT hr = section->SetText(offset, text.begin(), text.size(), owner.Get(), true);
    if (result)
        *result = hr;
    return section;
}

// Returns the text that GetTextData produces for a part. EXPECT is used because the ASSERT macros
// need a function that returns void.
std::string Written(IPdfPartBase* part)
{
    ComPtr<IMemoryData> data;
    EXPECT_EQ(part->GetTextData(data.Put()), S_OK);
    return TextOf(data.Get());
}

// Reads an integer from the object's dictionary, with -1 for a missing key. The object must have a
// dictionary: for a table without trailer GetDictionary returns null, and this must not be called.
INT64 DictInteger(IPdfObject* object, const char* key)
{
    bool usedDefault = true;
    return object->GetDictionary()->GetInteger(key, -1, &usedDefault, nullptr, 0);
}

// Returns a value as its text, for example "[1 3 1]" for /W and "FlateDecode", without the slash,
// for a name. Anything but S_OK gives an empty string, so a missing key fails the comparison
// instead of stopping the test.
std::string DictValue(IPdfObject* object, const char* key)
{
    ComPtr<IPdfPartBase> value;
    if (object->GetDictionary()->GetValue(key, value.Put(), nullptr, 0, false) != S_OK)
        return {};
    return TextOf(value.Get());
}

// A plain copy of what an entry's getters return, so that whole lists can be compared at once and
// outlive their section. An entry at a file position has -1 in both stream fields; one held in an
// object stream has its stream number and index there and -1 as position.
struct EntryView {
    int32_t number;
    bool inUse;
    INT64 position;
    int32_t generation;
    int32_t streamNumber;
    int32_t streamIndex;
    // Compares member by member; comparing two vectors of views relies on it.
    bool operator==(const EntryView&) const = default;
};

// Copies the entries in the order of the collection, so a comparison of two results checks order
// and count as well as values.
std::vector<EntryView> Entries(IPdfXRef* section)
{
    std::vector<EntryView> out;
    IPdfXRefEntryCollection* list = section->GetEntries();
    for (int32_t i = 0; i < list->GetCount(); ++i) {
        IPdfXRefEntry* e = list->GetItem(i);
        out.push_back({e->GetObjectNumber(), e->IsInUse(), e->GetPosition(), e->GetGeneration(), e->GetStreamNumber(),
                       e->GetStreamIndex()});
    }
    return out;
}

// Makes an entry with generation 0 that counts as in use; a test that needs a free one calls
// SetInUse(false) itself.
ComPtr<IPdfXRefEntry> EntryAt(int32_t number, INT64 position)
{
    ComPtr<IPdfXRefEntry> e = NewPdfXRefEntry(position, 0, false);
    e->SetObjectNumber(number);
    return e;
}

// Gives the low width bytes of value, highest byte first, as cross-reference stream fields are
// stored. Be(300, 2) is 0x01 0x2C. Width 0 would give an empty string, and bits above the width
// are dropped, so the width must suit the value.
std::string Be(uint64_t value, int width)
{
    std::string out;
    for (int b = width - 1; b >= 0; --b)
        out += static_cast<char>((value >> (8 * b)) & 0xFF);
    return out;
}

// A cross-reference stream object 9 with the records given raw, followed by startxref.
std::string StreamSection(std::string_view dictEntries, const std::string& data, std::string_view after = {})
{
    // The extra entries are joined straight onto /Type/XRef and so must start with a slash.
    // /Length is the size of data as passed, which means that data for a /Filter has to be encoded
    // by the caller beforehand.
    std::string text = "9 0 obj\r\n<</Type/XRef";
    text.append(dictEntries).append("/Length ").append(std::to_string(data.size())).append(">>\r\nstream\r\n");
    text.append(data).append("\r\nendstream\r\nendobj\r\nstartxref\r\n1000\r\n%%EOF\r\n");
    text.append(after);
    return text;
}

// Compresses into zlib format, which is what /FlateDecode expects. The buffer starts at the worst
// case from compressBound; compress then sets size to the bytes really used, and the resize cuts
// off the unused tail, which would otherwise be counted in /Length.
std::string Deflate(const std::string& plain)
{
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(plain.data()),
             static_cast<uLong>(plain.size()));
    out.resize(size);
    return out;
}

}  // namespace

// --- classic tables ------------------------------------------------------------------------

TEST(PdfXRefClassic, KeepsFreeEntriesAndTreatsOffsetZeroAsFree)
{
    auto document = NewDocument();
    const HeapText text(kTable);
    HRESULT hr = E_FAIL;
    auto section = SectionOver(text, document.Get(), &hr);
    ASSERT_EQ(hr, S_OK);
    // Entry 2 reads as free although its line says "n", because its offset is 0. Entry 3 keeps 50
    // and generation 1, so a free entry's fields are not cleared.
    const std::vector<EntryView> expected = {
        {.number = 0, .inUse = false, .position = 0, .generation = 65535, .streamNumber = -1, .streamIndex = -1},
        {.number = 1, .inUse = true, .position = 100, .generation = 0, .streamNumber = -1, .streamIndex = -1},
        {.number = 2, .inUse = false, .position = 0, .generation = 0, .streamNumber = -1, .streamIndex = -1},
        {.number = 3, .inUse = false, .position = 50, .generation = 1, .streamNumber = -1, .streamIndex = -1},
    };
    EXPECT_EQ(Entries(section.Get()), expected);
    EXPECT_FALSE(section->IsXRefStream());
    EXPECT_EQ(section->GetPartType(), PDF_PART_XREF);
    ASSERT_NE(section->GetTrailer(), nullptr);
    // The number comes from the startxref text, not from the offset 1000 at which the section was
    // loaded.
    EXPECT_EQ(section->GetStartXRef(), 400);
    EXPECT_EQ(DictInteger(section.Get(), "Size"), 10);
    EXPECT_EQ(section->GetStreamLength(), 0u);
    EXPECT_FALSE(section->IsForwardSection());
    EXPECT_FALSE(section->IsModified());
    // An unchanged section returns its source bytes, so entry 2 is still an "n" line here even
    // though it is reported as free.
    EXPECT_EQ(Written(section.Get()), kTable);
}

// Each case gives the result, the number of entries left in the section and whether a trailer was
// read. The count is checked for refused tables too, since entries read before the failure stay.
TEST(PdfXRefClassic, ReadsTheTableForms)
{
    struct Case {
        std::string_view text;
        HRESULT expected;
        int entries;
        bool trailer;
    };
    // The accepted forms cover CR LF, LF and CR line ends, short unpadded numbers, blanks before
    // "xref" and a missing trailer at the end of the text. In the case starting at 2147483647 the
    // second object number would no longer fit in 32 signed bits, so the whole run is refused
    // before its first entry. A startxref directly after the entries does not replace the trailer.
    const Case cases[] = {
        {"xref\r\n0 0\r\ntrailer<</Size 0>>\r\n", S_OK, 0, true},
        {"xref\n0 2\n0000000000 65535 f \n0000000017 00000 n \ntrailer<<>>", S_OK, 2, true},
        {"xref\r0 2\r0000000000 65535 f \r0000000017 00000 n \rtrailer<<>>", S_OK, 2, true},
        {"xref\r\n0 1\r\n0000000000 65535 f\r\n3 1\r\n17 0 n\r\ntrailer<<>>", S_OK, 2, true},
        {"  xref\r\n0 1\r\n0000000000 65535 f\r\n", S_OK, 1, false},
        // Offsets above 4 GiB read whole.
        {"xref\r\n7 1\r\n9999999999 00000 n\r\ntrailer<<>>", S_OK, 1, true},
        // "n 0" ends the table, so what follows must be the trailer.
        {"xref\r\n0 0\r\n5 1\r\n0000000017 00000 n\r\ntrailer<<>>", TRIMORA_E_UNKNOWN_FORMAT, 0, false},
        {"xref\r\n0 1\r\n0000000017 00000 n\r\n 5 1\r\n0000000017 00000 n\r\ntrailer<<>>", TRIMORA_E_UNKNOWN_FORMAT, 1,
         false},
        // A line that does not read is refused; the entries before it stay.
        {"xref\r\n0 2\r\n0000000000 65535 f\r\n00000x0017 00000 n\r\ntrailer<<>>", TRIMORA_E_UNKNOWN_FORMAT, 1, false},
        {"xref\r\n2147483647 2\r\n0000000017 00000 n\r\n0000000017 00000 n\r\n", TRIMORA_E_UNKNOWN_FORMAT, 0, false},
        {"xref\r\n0 1\r\n0000000017 00000 n\r\nstartxref\r\n5\r\n%%EOF", TRIMORA_E_UNKNOWN_FORMAT, 1, false},
    };
    auto document = NewDocument();
    for (const Case& c : cases) {
        const HeapText text(c.text);
        HRESULT hr = E_FAIL;
        auto section = SectionOver(text, document.Get(), &hr);
        EXPECT_EQ(hr, c.expected) << c.text;
        EXPECT_EQ(section->GetEntries()->GetCount(), c.entries) << c.text;
        EXPECT_EQ(section->GetTrailer() != nullptr, c.trailer) << c.text;
    }
    const HeapText big("xref\r\n7 1\r\n9999999999 00000 n\r\ntrailer<<>>");
    // Cut to 32 bits, 9999999999 would become 1410065407, so this shows that the position keeps
    // its full width. Index 0 is the place in the list; the object number is 7.
    EXPECT_EQ(SectionOver(big, document.Get())->GetEntries()->GetItem(0)->GetPosition(), 9999999999LL);
}

// A table without a trailer has an empty dictionary: no /Prev, nothing to set, and it is
// still a classic table that writes back its bytes.
TEST(PdfXRefClassic, TableWithoutTrailer)
{
    auto document = NewDocument();
    const HeapText text("xref\n0 1\n0000000000 65535 f\n");
    HRESULT hr = E_FAIL;
    auto section = SectionOver(text, document.Get(), &hr);
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(section->GetDictionary(), nullptr);
    EXPECT_FALSE(section->IsXRefStream());
    IPdfXRef* prev = nullptr;
    EXPECT_EQ(section->LoadPrevSection(nullptr, &prev), S_FALSE);
    // -1 tells a text without startxref from a startxref of 0, which a newly made section reports.
    EXPECT_EQ(section->GetStartXRef(), -1);
    ComPtr<IMemoryData> encoded;
    // Preparing must succeed without a dictionary, where there is no /Size to update.
    EXPECT_EQ(section->PrepareStreamForWrite(0, encoded.Put()), S_OK);
    EXPECT_EQ(Written(section.Get()), std::string(text.begin(), text.end()));
    // A position that nothing in the section refers to is no error.
    EXPECT_EQ(section->RelocatePosition(5, 6), S_OK);
}

// Builds a section from nothing, fills it and reads its text back, so that the writer and the
// reader are checked against each other.
TEST(PdfXRefClassic, WritesOneSubsectionPerRunAndFreeEntriesAsFLines)
{
    auto document = NewDocument();
    ComPtr<CPdfXRef> section;
    NewPdfXRef(document.Get(), section);
    ASSERT_EQ(section->InitEmpty(), S_OK);
    std::string text = Written(section.Get());
    // rfind with start 0 can match at the very beginning or not at all, so comparing with 0 means
    // "starts with". The match ends inside /ID, which leaves the identifier itself unchecked.
    EXPECT_EQ(text.rfind("xref\r\n0 0\r\ntrailer\r\n<</Size 0/ID[<", 0), 0u) << text;
    EXPECT_EQ(text.find("/Root"), std::string::npos);
    EXPECT_EQ(section->GetStartXRef(), 0);

    IPdfXRefEntryCollection* list = section->GetEntries();
    // Object 0 with generation 65535 is the usual head of the free list and has to come out as
    // "0000000000 65535 f".
    auto free0 = EntryAt(0, 0);
    free0->SetInUse(false);
    free0->SetGeneration(65535);
    list->InsertEntry(free0.Get(), -1, 0, nullptr);
    // With object 0 the numbers are 0, 1, 2, 5 and 6. The gap at 3 and 4 splits them into two
    // runs, whose headers are "0 3" and "5 2".
    for (auto [number, position] : {std::pair{1, 15}, {2, 90}, {5, 300}, {6, 420}})
        list->InsertEntry(EntryAt(number, position).Get(), -1, 0, nullptr);
    ComPtr<IMemoryData> encoded;
    // This call brings /Size up to date before the text is made: the highest number is 6, so the
    // empty section's 0 becomes 7.
    ASSERT_EQ(section->PrepareStreamForWrite(0, encoded.Put()), S_OK);
    EXPECT_EQ(DictInteger(section.Get(), "Size"), 7);
    text = Written(section.Get());
    EXPECT_EQ(text.rfind("xref\r\n0 3\r\n0000000000 65535 f\r\n0000000015 00000 n\r\n0000000090 00000 n\r\n"
                         "5 2\r\n0000000300 00000 n\r\n0000000420 00000 n\r\ntrailer",
                         0),
              0u)
        << text;

    // Read again: the same entries.
    const HeapText again(text);
    HRESULT hr = E_FAIL;
    auto reread = SectionOver(again, document.Get(), &hr);
    ASSERT_EQ(hr, S_OK);
    // The entries are compared and not the texts, so details such as /ID do not matter here.
    EXPECT_EQ(Entries(reread.Get()), Entries(section.Get()));
}

TEST(PdfXRefClassic, ChangedTableRoundTripsItsFreeEntries)
{
    auto document = NewDocument();
    const HeapText text(kTable);
    auto section = SectionOver(text, document.Get());
    // Moves entry 1, which marks the section as modified, so the table has to be built from its
    // entries instead of being copied from the source.
    ASSERT_EQ(section->RelocatePosition(100, 160), S_OK);
    EXPECT_TRUE(section->IsModified());
    // With no target given the new text becomes the section's own, which is why TextOf can read it
    // from the section right after. The flag also resets the modified state.
    ASSERT_EQ(section->WriteText(nullptr, PDF_WRITE_CLEAR_MODIFIED), S_OK);
    const std::string written = TextOf(section.Get());
    EXPECT_NE(written.find("0000000160 00000 n\r\n"), std::string::npos);
    EXPECT_NE(written.find("0000000050 00001 f\r\n"), std::string::npos);
    EXPECT_FALSE(section->IsModified());
    // After writing, the section's text and pieces are its own and unchanged.
    EXPECT_EQ(Written(section.Get()), written);
    // Rewriting must not lose the startxref number; 400 was not among the positions relocated.
    EXPECT_EQ(section->GetStartXRef(), 400);

    const HeapText again(written);
    auto reread = SectionOver(again, document.Get());
    EXPECT_EQ(Entries(reread.Get()), Entries(section.Get()));
    EXPECT_EQ(DictInteger(reread.Get(), "Size"), 10);
}

// /Size keeps the source value and is raised only for a number at or above it.
TEST(PdfXRefClassic, SizeIsKeptOrRaised)
{
    auto document = NewDocument();
    const HeapText text(kTable);
    auto section = SectionOver(text, document.Get());
    ComPtr<IMemoryData> encoded;
    // The highest number, 3, is below /Size 10, so nothing changes. The section must also stay
    // unmodified, or preparing an untouched file for writing would cause its table to be
    // rewritten.
    ASSERT_EQ(section->PrepareStreamForWrite(0, encoded.Put()), S_OK);
    EXPECT_EQ(DictInteger(section.Get(), "Size"), 10);
    EXPECT_FALSE(section->IsModified());

    auto object = MakeObject(12, "<<>>");
    ComPtr<IPdfXRefEntry> added;
    // /Size rises at once, without a call to PrepareStreamForWrite: object 12 is not below 10, so
    // the value becomes 12 + 1 = 13.
    ASSERT_EQ(section->AddObjectEntry(object.Get(), added.Put()), S_OK);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->GetObjectNumber(), 12);
    EXPECT_EQ(DictInteger(section.Get(), "Size"), 13);
    EXPECT_EQ(section->GetEntries()->GetCount(), 5);
}

// A hybrid trailer points to a cross-reference stream through /XRefStm as well as to the earlier
// section through /Prev. Both offsets have to survive, and each must be treated as a separate
// reference.
TEST(PdfXRefClassic, HybridTrailerKeepsAndRelocatesXRefStm)
{
    auto document = NewDocument();
    const std::string source =
        "xref\n0 1\n0000000000 65535 f \ntrailer\n<</Size 5/XRefStm 500/Prev 80>>\nstartxref\n900\n%%EOF\n";
    const HeapText text(source);
    // The section is loaded at 900, the number its own startxref names, so moving 900 to 950 below
    // stands for moving the section itself.
    auto section = SectionOver(text, document.Get(), nullptr, 900);
    EXPECT_EQ(DictInteger(section.Get(), "XRefStm"), 500);
    EXPECT_EQ(Written(section.Get()), source);
    ASSERT_EQ(section->RelocatePosition(500, 650), S_OK);
    ASSERT_EQ(section->RelocatePosition(900, 950), S_OK);
    EXPECT_EQ(DictInteger(section.Get(), "XRefStm"), 650);
    EXPECT_EQ(section->GetStartXRef(), 950);
    IPdfXRef* prev = nullptr;
    EXPECT_EQ(section->LoadPrevSection(nullptr, &prev), S_FALSE);
    // The section asked for is the one at /Prev 80, not the stream at /XRefStm. The S_FALSE above
    // is the stub's answer passed on.
    EXPECT_EQ(document->requested, 80);
}

// During one pass an object's new position can equal another object's old one. If one object moves
// from 100 to 200 and another from 200 to 300, the first must stay at 200 when the second move is
// reported, so an entry that has moved is skipped until the pass ends.
TEST(PdfXRefClassic, RelocatesAnEntryOnlyOncePerPass)
{
    auto document = NewDocument();
    const HeapText text(kTable);
    auto section = SectionOver(text, document.Get());
    IPdfXRefEntry* entry = section->GetEntries()->GetItem(1);
    ASSERT_EQ(section->RelocatePosition(100, 200), S_OK);
    EXPECT_EQ(entry->GetPosition(), 200);
    EXPECT_TRUE(section->IsRelocated(entry));
    // The entry now stands at 200 and would match, but it has already moved in this pass.
    ASSERT_EQ(section->RelocatePosition(200, 300), S_OK);
    EXPECT_EQ(entry->GetPosition(), 200);
    // Free entries hold no position of an object.
    ASSERT_EQ(section->RelocatePosition(50, 70), S_OK);
    EXPECT_EQ(section->GetEntries()->GetItem(3)->GetPosition(), 50);
    // Begins a new pass: the marks are dropped while the positions stay, so the same call as
    // before now moves the entry to 300.
    section->ClearRelocations();
    EXPECT_FALSE(section->IsRelocated(entry));
    ASSERT_EQ(section->RelocatePosition(200, 300), S_OK);
    EXPECT_EQ(entry->GetPosition(), 300);
}

// A document without a line end of its own still gets one between the table's lines.
TEST(PdfXRefClassic, LineEndIsNeverEmpty)
{
    auto document = NewDocument();
    document->lineEnd = "";
    const HeapText text(kTable);
    auto section = SectionOver(text, document.Get());
    // The change is needed for the test: an unmodified section would return its source bytes, and
    // the document's line end would not be used.
    section->GetEntries()->GetItem(1)->SetPosition(101);
    const std::string written = Written(section.Get());
    // With an empty line end from the document, the lines are separated by CR LF.
    EXPECT_EQ(written.rfind("xref\r\n0 4\r\n0000000000 65535 f\r\n", 0), 0u) << written;
}

// A forward section takes up a fixed number of bytes, its reserve, with spaces filling what the
// text does not use. Small changes to the text therefore leave its length in the file as it was.
TEST(PdfXRefClassic, ForwardSectionIsPaddedToItsReservedLength)
{
    auto document = NewDocument();
    const std::string source =
        "xref\r\n0 2\r\n0000000000 65535 f\r\n0000005000 00000 n\r\ntrailer\r\n<</Size "
        "2>>\r\nstartxref\r\n0\r\n%%EOF\r\n";
    const HeapText text(source);
    auto section = SectionOver(text, document.Get(), nullptr, 0);
    ASSERT_TRUE(section->IsForwardSection());
    // The source has 94 bytes, so the reserve is 94 + 32 = 126.
    const auto reserved = static_cast<UINT>(source.size() + 32);
    EXPECT_EQ(section->GetReservedLength(), static_cast<int32_t>(reserved));
    EXPECT_EQ(section->GetTextLength(), reserved);
    const std::string written = Written(section.Get());
    ASSERT_EQ(written.size(), reserved);
    EXPECT_EQ(written.substr(0, source.size()), source);
    EXPECT_EQ(written.substr(written.size() - 2), "\r\n");
    // The padding is 30 spaces, from 94 to 123, and the last two bytes, 124 and 125, are the line
    // end. The first byte that is not a space must thus be at reserved - 2.
    EXPECT_EQ(written.find_first_not_of(' ', source.size()), reserved - 2);

    // Grown when the text comes close to the reserve.
    for (int n = 2; n < 5; ++n)
        section->GetEntries()->InsertEntry(EntryAt(n, 6000 + n).Get(), -1, 0, nullptr);
    // The reserve is worked out again here, so the lengths below must be read after this call and
    // not directly after the inserts.
    ComPtr<IMemoryData> encoded;
    ASSERT_EQ(section->PrepareStreamForWrite(0, encoded.Put()), S_OK);
    const UINT length = section->GetLength();
    // Checks that the test really reaches the growing case: the length plus a quarter must exceed
    // the old reserve. For a length of 154, 5 * 154 / 4 is 192, above 126.
    ASSERT_GT(5 * length / 4, reserved);
    // A third more than the length, plus 20, in integer division. For a length of 154 that is 205
    // + 20 = 225.
    EXPECT_EQ(section->GetReservedLength(), static_cast<int32_t>(4 * length / 3 + 20));
    EXPECT_EQ(Written(section.Get()).size(), section->GetTextLength());
}

TEST(PdfXRefClassic, EveryPrefixEndsWithAResult)
{
    auto document = NewDocument();
    // Runs from the empty text up to and including the whole table, so a cut falls at every byte:
    // inside a number, between CR and LF, within the trailer.
    for (size_t n = 0; n <= kTable.size(); ++n) {
        const HeapText prefix(kTable.substr(0, n));
        HRESULT hr = E_FAIL;
        auto section = SectionOver(prefix, document.Get(), &hr);
        EXPECT_TRUE(hr == S_OK || hr == TRIMORA_E_UNKNOWN_FORMAT) << n;
        // The results are ignored; these calls just have to return, also on a section whose
        // loading failed part way.
        section->GetStartXRef();
        Written(section.Get());
    }
}

// --- cross-reference streams ---------------------------------------------------------------

TEST(PdfXRefStream, ReadsRecordsOfEveryType)
{
    auto document = NewDocument();
    // /W [1 2 1] makes records of four bytes: type, a two-byte field and a one-byte field. What
    // the last two mean depends on the type: offset and generation for type 1, object stream
    // number and index for type 2.
    const std::string records = Be(0, 1) + Be(0, 2) + Be(255, 1)  // 0: free
                                + Be(1, 1) + Be(300, 2) + Be(0, 1)  // 1: at 300
                                + Be(2, 1) + Be(9, 2) + Be(4, 1)  // 2: object stream 9, index 4
                                + Be(1, 1) + Be(0, 2) + Be(0, 1);  // 3: offset 0, free
    const std::string source = StreamSection("/Size 4/W[1 2 1]", records);
    const HeapText text(source);
    HRESULT hr = E_FAIL;
    auto section = SectionOver(text, document.Get(), &hr);
    ASSERT_EQ(hr, S_OK);
    const std::vector<EntryView> expected = {
        {.number = 0, .inUse = false, .position = 0, .generation = 255, .streamNumber = -1, .streamIndex = -1},
        {.number = 1, .inUse = true, .position = 300, .generation = 0, .streamNumber = -1, .streamIndex = -1},
        {.number = 2, .inUse = true, .position = -1, .generation = 0, .streamNumber = 9, .streamIndex = 4},
        {.number = 3, .inUse = false, .position = 0, .generation = 0, .streamNumber = -1, .streamIndex = -1},
    };
    EXPECT_EQ(Entries(section.Get()), expected);
    EXPECT_TRUE(section->IsXRefStream());
    EXPECT_TRUE(section->EncodesStreamOnWrite());
    // There is no separate trailer object; the keys a trailer would hold are in the stream's own
    // dictionary.
    EXPECT_EQ(section->GetTrailer(), nullptr);
    EXPECT_EQ(section->GetStartXRef(), 1000);
    EXPECT_EQ(section->GetObjectNumber(), 9);
    EXPECT_FALSE(section->IsModified());
    EXPECT_EQ(Written(section.Get()), source);
    EXPECT_FALSE(PdfHasEncryptKey(section.Get()));
    auto object = MakeObject(20, "<<>>");
    // A classic table takes a new object this way, but a section that is a stream refuses it.
    EXPECT_EQ(section->AddObjectEntry(object.Get(), nullptr), E_FAIL);
}

// Seen in real files: /Filter null stands for no filter, and a free record's generation of all
// ones marks a number never to be used again.
TEST(PdfXRefStream, NullFilterAndAllOnesGenerationOfAFreeRecord)
{
    auto document = NewDocument();
    // Taken as a signed 32-bit number, the four 0xFF bytes would be -1, and as unsigned they
    // exceed any valid generation. The reader reports 65535, the highest generation, rather than
    // refusing the section.
    const std::string records = Be(0, 1) + Be(0, 2) + Be(0xFFFFFFFF, 4)  // 0: free, generation all ones
                                + Be(1, 1) + Be(300, 2) + Be(0, 4);  // 1: at 300
    const HeapText text(StreamSection("/Size 2/Filter null/W[1 2 4]", records));
    HRESULT hr = E_FAIL;
    auto section = SectionOver(text, document.Get(), &hr);
    ASSERT_EQ(hr, S_OK);
    const std::vector<EntryView> expected = {
        {.number = 0, .inUse = false, .position = 0, .generation = 65535, .streamNumber = -1, .streamIndex = -1},
        {.number = 1, .inUse = true, .position = 300, .generation = 0, .streamNumber = -1, .streamIndex = -1},
    };
    EXPECT_EQ(Entries(section.Get()), expected);
}

TEST(PdfXRefStream, WidthsSizeAndIndexForms)
{
    // The numbers list the objects whose records were kept, in reading order, so a refused case
    // also shows how far reading got.
    struct Case {
        std::string_view dict;
        std::string data;
        HRESULT expected;
        std::vector<int32_t> numbers;
    };
    // A range with count 0 in /Index is skipped and reading goes on, unlike "n 0" in a classic
    // table. In the refused width and range cases the data is long enough, so the cause is the
    // dictionary: nine bytes do not fit a 64-bit value, and records of zero bytes would never use
    // up the data. The huge /Size ends with the data after one record instead of running through
    // the claimed count.
    const Case cases[] = {
        // No /Index: /Size records from 0; no /Size: one record.
        {"/Size 2/W[1 2 1]", Be(1, 1) + Be(10, 2) + Be(0, 1) + Be(1, 1) + Be(20, 2) + Be(0, 1), S_OK, {0, 1}},
        {"/W[1 2 1]", Be(1, 1) + Be(10, 2) + Be(0, 1) + Be(1, 1) + Be(20, 2) + Be(0, 1), S_OK, {0}},
        {"/Size 9/Index[3 1 7 1]/W[1 2 1]",
         Be(1, 1) + Be(10, 2) + Be(0, 1) + Be(1, 1) + Be(20, 2) + Be(0, 1),
         S_OK,
         {3, 7}},
        {"/Size 9/Index[3 1 4 0 7 1]/W[1 2 1]",
         Be(1, 1) + Be(10, 2) + Be(0, 1) + Be(1, 1) + Be(20, 2) + Be(0, 1),
         S_OK,
         {3, 7}},
        // /W [0 2 1]: every record is of type 1. /W [1 2 0]: generation 0.
        {"/Size 2/W[0 2 1]", Be(10, 2) + Be(0, 1) + Be(20, 2) + Be(3, 1), S_OK, {0, 1}},
        {"/Size 2/W[1 2 0]", Be(1, 1) + Be(10, 2) + Be(1, 1) + Be(20, 2), S_OK, {0, 1}},
        // Records past the data, an unknown type, hostile widths and ranges.
        {"/Size 3/W[1 2 1]",
         Be(1, 1) + Be(10, 2) + Be(0, 1) + Be(1, 1) + Be(20, 2) + Be(0, 1),
         TRIMORA_E_UNKNOWN_FORMAT,
         {0, 1}},
        {"/Size 2/W[1 2 1]",
         Be(1, 1) + Be(10, 2) + Be(0, 1) + Be(3, 1) + Be(20, 2) + Be(0, 1),
         TRIMORA_E_UNKNOWN_FORMAT,
         {0}},
        {"/Size 1/W[1 9 1]", std::string(11, '\1'), TRIMORA_E_UNKNOWN_FORMAT, {}},
        {"/Size 1/W[0 0 0]", "x", TRIMORA_E_UNKNOWN_FORMAT, {}},
        {"/Size 1/W[1 -2 1]", "xxxx", TRIMORA_E_UNKNOWN_FORMAT, {}},
        {"/Index[2147483647 2]/W[1 2 1]", std::string(8, '\1'), TRIMORA_E_UNKNOWN_FORMAT, {}},
        {"/Size 2147483647/W[1 2 1]", Be(1, 1) + Be(10, 2) + Be(0, 1), TRIMORA_E_UNKNOWN_FORMAT, {0}},
    };
    auto document = NewDocument();
    for (const Case& c : cases) {
        const std::string source = StreamSection(c.dict, c.data);
        const HeapText text(source);
        HRESULT hr = E_FAIL;
        auto section = SectionOver(text, document.Get(), &hr);
        EXPECT_EQ(hr, c.expected) << c.dict;
        std::vector<int32_t> numbers;
        for (const EntryView& e : Entries(section.Get()))
            numbers.push_back(e.number);
        EXPECT_EQ(numbers, c.numbers) << c.dict;
    }
    const HeapText typeOne(StreamSection("/Size 2/W[0 2 1]", Be(10, 2) + Be(0, 1) + Be(20, 2) + Be(3, 1)));
    const auto entries = Entries(SectionOver(typeOne, document.Get()).Get());
    // Since the type field has width 0, the type is taken as 1, and the remaining bytes give
    // position 20 and generation 3.
    EXPECT_EQ(entries[1],
              (EntryView{
                  .number = 1, .inUse = true, .position = 20, .generation = 3, .streamNumber = -1, .streamIndex = -1}));
}

TEST(PdfXRefStream, UndecodableDataFailsTheSection)
{
    auto document = NewDocument();
    // Three different reasons to fail: data that is not valid zlib, an image filter that yields no
    // records, and an unknown filter name.
    for (std::string_view filter : {"/Filter/FlateDecode", "/Filter/DCTDecode", "/Filter/Bogus"}) {
        const std::string dict = std::string("/Size 1/W[1 2 1]") + std::string(filter);
        const HeapText text(StreamSection(dict, "\x01\x02\x03\x04 not flate"));
        // Starts as S_OK so that a result left unset would fail the check.
        HRESULT hr = S_OK;
        SectionOver(text, document.Get(), &hr);
        EXPECT_EQ(hr, TRIMORA_E_UNKNOWN_FORMAT) << filter;
    }
}

// PNG Up rows under /Predictor 12, compressed.
TEST(PdfXRefStream, ReadsPredictorTwelveRows)
{
    auto document = NewDocument();
    // The first row is the free head of the list; the others cover types 1 and 2. The offset 530
    // is 0x0212, so both of its bytes are in use.
    const std::vector<std::string> rows = {Be(0, 1) + Be(0, 2) + Be(255, 1), Be(1, 1) + Be(15, 2) + Be(0, 1),
                                           Be(1, 1) + Be(530, 2) + Be(0, 1), Be(2, 1) + Be(3, 2) + Be(1, 1)};
    std::string plain;
    // The row above the first one counts as all zeros.
    std::string previous(4, '\0');
    for (const std::string& row : rows) {
        // Each row starts with a tag byte, 2 for Up, which /Columns 4 does not count, so a row
        // takes five bytes. The bytes after it are differences from the row above, modulo 256: the
        // second row, 01 00 0F 00 after 00 00 00 FF, is stored as 01 00 0F 01.
        plain += '\x02';
        for (size_t i = 0; i < row.size(); ++i)
            plain += static_cast<char>(static_cast<unsigned char>(row[i]) - static_cast<unsigned char>(previous[i]));
        previous = row;
    }
    const std::string source =
        StreamSection("/Size 4/W[1 2 1]/Filter/FlateDecode/DecodeParms<</Predictor 12/Columns 4>>", Deflate(plain));
    const HeapText text(source);
    HRESULT hr = E_FAIL;
    auto section = SectionOver(text, document.Get(), &hr);
    ASSERT_EQ(hr, S_OK);
    const std::vector<EntryView> expected = {
        {.number = 0, .inUse = false, .position = 0, .generation = 255, .streamNumber = -1, .streamIndex = -1},
        {.number = 1, .inUse = true, .position = 15, .generation = 0, .streamNumber = -1, .streamIndex = -1},
        {.number = 2, .inUse = true, .position = 530, .generation = 0, .streamNumber = -1, .streamIndex = -1},
        {.number = 3, .inUse = true, .position = -1, .generation = 0, .streamNumber = 3, .streamIndex = 1},
    };
    ASSERT_EQ(Entries(section.Get()), expected);
    EXPECT_EQ(Written(section.Get()), source);

    // Changed and written: compressed again (without predictor) and read back the same.
    ASSERT_EQ(section->RelocatePosition(530, 70000), S_OK);
    ASSERT_EQ(section->WriteText(nullptr, PDF_WRITE_CLEAR_MODIFIED), S_OK);
    // 70000 is 0x11170 and needs three bytes, so the middle field grows from 2 to 3 while the
    // others stay.
    EXPECT_EQ(DictValue(section.Get(), "W"), "[1 3 1]");
    EXPECT_EQ(DictValue(section.Get(), "Filter"), "FlateDecode");
    // /Length has to follow the newly compressed data; the old value would make the reread below
    // end at the wrong place.
    EXPECT_EQ(DictInteger(section.Get(), "Length"), static_cast<INT64>(section->GetStreamLength()));
    const std::string written = TextOf(section.Get());
    const HeapText again(written);
    HRESULT hr2 = E_FAIL;
    auto reread = SectionOver(again, document.Get(), &hr2);
    ASSERT_EQ(hr2, S_OK) << written;
    EXPECT_EQ(Entries(reread.Get()), Entries(section.Get()));
    EXPECT_EQ(reread->GetStartXRef(), 1000);
}

// /W [1 4 2]: an offset that outgrows four bytes widens the field instead of losing bytes.
TEST(PdfXRefStream, WidthsGrowWithTheValuesWritten)
{
    auto document = NewDocument();
    const std::string records = Be(0, 1) + Be(0, 4) + Be(65535, 2) + Be(1, 1) + Be(100, 4) + Be(0, 2);
    const HeapText text(StreamSection("/Size 2/W[1 4 2]", records));
    auto section = SectionOver(text, document.Get());
    ASSERT_EQ(section->GetEntries()->GetCount(), 2);
    // 5000000000 is above 4294967295, the most that four bytes can hold, so the field must become
    // five bytes wide.
    ASSERT_EQ(section->RelocatePosition(100, 5000000000LL), S_OK);
    ASSERT_EQ(section->WriteText(nullptr, 0), S_OK);
    EXPECT_EQ(DictValue(section.Get(), "W"), "[1 5 2]");
    const std::string written = TextOf(section.Get());
    const HeapText again(written);
    auto reread = SectionOver(again, document.Get());
    ASSERT_EQ(reread->GetEntries()->GetCount(), 2);
    EXPECT_EQ(reread->GetEntries()->GetItem(1)->GetPosition(), 5000000000LL);
    // Widening one field shifts the bytes after it in every record; the full two-byte generation
    // shows that its neighbour is still read from the right place.
    EXPECT_EQ(reread->GetEntries()->GetItem(0)->GetGeneration(), 65535);

    // Never narrower than the source's: small values keep /W [1 4 2].
    const HeapText small(StreamSection("/Size 2/W[1 4 2]", records));
    auto kept = SectionOver(small, document.Get());
    ASSERT_EQ(kept->RelocatePosition(100, 120), S_OK);
    ASSERT_EQ(kept->WriteText(nullptr, 0), S_OK);
    EXPECT_EQ(DictValue(kept.Get(), "W"), "[1 4 2]");

    // Zero-width type and generation fields (every record type 1, generation 0) are rewritten
    // in the same form.
    const HeapText narrow(StreamSection("/Size 2/Index[7 2]/W[0 2 0]", Be(10, 2) + Be(20, 2)));
    auto zero = SectionOver(narrow, document.Get());
    ASSERT_EQ(zero->RelocatePosition(20, 30), S_OK);
    ASSERT_EQ(zero->WriteText(nullptr, 0), S_OK);
    EXPECT_EQ(DictValue(zero.Get(), "W"), "[0 2 0]");
    const HeapText rewritten(TextOf(zero.Get()));
    // /Index [7 2] numbers the two records 7 and 8, so the second one, moved from 20 to 30, must
    // come back as object 8.
    EXPECT_EQ(Entries(SectionOver(rewritten, document.Get()).Get())[1],
              (EntryView{
                  .number = 8, .inUse = true, .position = 30, .generation = 0, .streamNumber = -1, .streamIndex = -1}));
}

// Duplicates dropped (the newest kept), runs only for consecutive numbers, /Size kept or raised.
TEST(PdfXRefStream, IndexRunsAndSizeAfterChanges)
{
    auto document = NewDocument();
    std::string records;
    // Objects 0, 1 and 2 at positions 100, 101 and 102.
    for (uint64_t i = 0; i < 3; ++i)
        records += Be(1, 1) + Be(100 + i, 2) + Be(0, 1);
    const HeapText text(StreamSection("/Size 20/Index[0 3]/W[1 2 1]", records));
    auto section = SectionOver(text, document.Get());
    IPdfXRefEntryCollection* list = section->GetEntries();
    // 6 goes in before 5 on purpose: the written form has to be in rising order for the two to
    // share one run.
    list->InsertEntry(EntryAt(6, 600).Get(), -1, 0, nullptr);
    list->InsertEntry(EntryAt(5, 500).Get(), -1, 0, nullptr);
    auto newer = EntryAt(1, 111);
    newer->SetGeneration(1);
    // A second entry for object 1. The written section must hold this one, at 111 with generation
    // 1, and drop the one at 101.
    list->InsertEntry(newer.Get(), -1, 0, nullptr);
    ASSERT_EQ(section->WriteText(nullptr, 0), S_OK);
    // Objects 0 to 2 form one run of three, and 5 and 6 a run of two. The dropped duplicate is not
    // counted.
    EXPECT_EQ(DictValue(section.Get(), "Index"), "[0 3 5 2]");
    EXPECT_EQ(DictInteger(section.Get(), "Size"), 20);

    const std::string written = TextOf(section.Get());
    const HeapText again(written);
    auto reread = SectionOver(again, document.Get());
    const std::vector<EntryView> expected = {
        {.number = 0, .inUse = true, .position = 100, .generation = 0, .streamNumber = -1, .streamIndex = -1},
        {.number = 1, .inUse = true, .position = 111, .generation = 1, .streamNumber = -1, .streamIndex = -1},
        {.number = 2, .inUse = true, .position = 102, .generation = 0, .streamNumber = -1, .streamIndex = -1},
        {.number = 5, .inUse = true, .position = 500, .generation = 0, .streamNumber = -1, .streamIndex = -1},
        {.number = 6, .inUse = true, .position = 600, .generation = 0, .streamNumber = -1, .streamIndex = -1},
    };
    EXPECT_EQ(Entries(reread.Get()), expected);

    // 25 is not below /Size 20, so the value rises to 26, and as 25 does not follow 6 it gets a
    // run of its own.
    reread->GetEntries()->InsertEntry(EntryAt(25, 900).Get(), -1, 0, nullptr);
    ASSERT_EQ(reread->WriteText(nullptr, 0), S_OK);
    EXPECT_EQ(DictInteger(reread.Get(), "Size"), 26);
    EXPECT_EQ(DictValue(reread.Get(), "Index"), "[0 3 5 2 25 1]");
}

TEST(PdfXRefStream, TrailingTextAndStartXRef)
{
    auto document = NewDocument();
    const std::string records = Be(1, 1) + Be(10, 2) + Be(0, 1);
    const std::string section1 = StreamSection("/Size 1/W[1 2 1]", records);
    const HeapText text(section1 + "10 0 obj\r\n<<>>\r\nendobj\r\n");
    auto section = SectionOver(text, document.Get());
    // The section ends after its %%EOF line; the object behind it belongs to whatever is read next
    // and must not be written back with this section.
    EXPECT_EQ(section->GetDataLength(), static_cast<UINT>(section1.size()));
    EXPECT_EQ(Written(section.Get()), section1);

    // Setting the number already there is no change and must not cause a rewrite; the different
    // number below does replace the text after endobj.
    section->SetStartXRef(1000);
    EXPECT_FALSE(section->IsModified());
    section->SetStartXRef(2048);
    EXPECT_EQ(section->GetStartXRef(), 2048);
    EXPECT_NE(Written(section.Get()).find("endobj\r\nstartxref\r\n2048\r\n%%EOF\r\n"), std::string::npos);
    // A startxref number moves once per pass, as /Prev does.
    ASSERT_EQ(section->RelocatePosition(2048, 3000), S_OK);
    // No effect: the number already moved from 2048 to 3000 in this pass, which has not been ended
    // with ClearRelocations.
    ASSERT_EQ(section->RelocatePosition(3000, 4000), S_OK);
    EXPECT_EQ(section->GetStartXRef(), 3000);
}

TEST(PdfXRefStream, PrevAndEncryptInTheStreamDictionary)
{
    auto document = NewDocument();
    const std::string records = Be(1, 1) + Be(10, 2) + Be(0, 1);
    const HeapText text(StreamSection("/Size 1/W[1 2 1]/Prev 77/Encrypt 4 0 R", records));
    auto section = SectionOver(text, document.Get());
    // /Encrypt is found in the stream dictionary, where a section without a trailer keeps it.
    EXPECT_TRUE(PdfHasEncryptKey(section.Get()));
    IPdfXRef* prev = nullptr;
    EXPECT_EQ(section->LoadPrevSection(nullptr, &prev), S_FALSE);
    EXPECT_EQ(document->requested, 77);
    // /Prev holds a file position too, so it has to follow when the earlier section moves.
    ASSERT_EQ(section->RelocatePosition(77, 88), S_OK);
    EXPECT_EQ(DictInteger(section.Get(), "Prev"), 88);
}

TEST(PdfXRefStream, EveryPrefixEndsWithAResult)
{
    auto document = NewDocument();
    std::string records;
    for (uint64_t i = 0; i < 4; ++i)
        records += Be(1, 1) + Be(100 + i, 2) + Be(0, 1);
    // The data is compressed, so the cuts also fall inside the zlib data as well as in the
    // dictionary and in the text after the stream.
    const std::string source = StreamSection("/Size 4/W[1 2 1]/Filter/FlateDecode", Deflate(records));
    for (size_t n = 0; n <= source.size(); ++n) {
        const HeapText prefix(std::string_view(source).substr(0, n));
        HRESULT hr = E_FAIL;
        auto section = SectionOver(prefix, document.Get(), &hr);
        // A shortened text may still load or may be refused as an unknown format, but no other
        // result is accepted, and both calls below have to return in either case.
        EXPECT_TRUE(hr == S_OK || hr == TRIMORA_E_UNKNOWN_FORMAT) << n;
        section->GetStartXRef();
        Written(section.Get());
    }
}
