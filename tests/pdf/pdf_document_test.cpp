/*
 * Builds small PDF files as text, loads them through CPdfDocument and checks result codes, listed
 * objects, sections and refused loads. PdfText gathers the text and, in `at`, the offset of each
 * object by number; a cross-reference section is appended after the objects it lists because its
 * entries quote those offsets. LoadText takes the finished text and the result expected of Load.
 * Lookups then follow one convention: S_OK for an object already held, S_FALSE with an object for
 * one read just now, and S_FALSE with an empty pointer when nothing matches. Checks on a missing
 * object therefore look at the pointer as well as the code.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "engine/pdf/pdf_document.h"
#include "pdf/support/pdf_document_fixture.h"
#include "pdf/support/pdf_text_builder.h"
#include "support/temp_folder.h"
#include "support/trace_capture.h"
#include "trimora/exports.h"
#include "trimora/pdf_dictionary.h"
#include "trimora/result_codes.h"

namespace {

using testsupport::WriteBytes;
using namespace pdftest;

// Adds nothing to PdfFileTest; it gives the tests below a suite name of their own.
class PdfDocumentTest : public PdfFileTest {
protected:
};

TEST_F(PdfDocumentTest, ClassicFileLoadsWithSFalseAndServesEveryObject)
{
    const PdfText pdf = ClassicFile();
    auto document = LoadText(pdf.text, S_FALSE);
    EXPECT_STREQ(document->GetLineEnd(), "\n");
    // This walk has to come before the lookups below: it builds all three objects, which is why
    // GetObject(3) then answers S_OK instead of S_FALSE.
    EXPECT_EQ(NumbersByIndex(document.Get()), (std::vector<int>{1, 2, 3}));

    IPdfXRefEntryCollection* entries = document->GetEntries();
    ASSERT_EQ(entries->GetCount(), 4);  // three objects, then the table's own entry
    EXPECT_TRUE(entries->GetItem(3)->IsSectionEntry());
    // An entry's size reaches to the start of the next piece, so object 1 takes in every byte up
    // to the offset of object 2.
    EXPECT_EQ(entries->GetItem(0)->GetSize(), static_cast<INT64>(pdf.at.at(2) - pdf.at.at(1)));

    ComPtr<IPdfObject> first;
    ComPtr<IPdfObject> again;
    EXPECT_EQ(document->GetObject(3, first.Put(), -1), S_OK);  // already listed by the walk
    EXPECT_EQ(ValueOf(first.Get(), "Value"), "(first)");
    EXPECT_EQ(document->GetObjectByReference("3 0 R", -1, again.Put()), S_OK);
    // Both lookups must hand out the same instance, or a change made through one pointer would be
    // missing from the other.
    EXPECT_EQ(first.Get(), again.Get());
    EXPECT_EQ(document->GetObject(9, again.Put(), -1), S_FALSE);
    EXPECT_FALSE(again);
    // Entry indexes and object indexes differ: index 3 is the table's own entry in the entry
    // collection, but one past the last of the three objects here.
    EXPECT_EQ(document->GetObjectByIndex(3, again.Put()), E_INVALIDARG);
    EXPECT_EQ(document->GetObjectByReference("no reference", -1, again.Put()), E_FAIL);
}

// A file removed after it was listed (a folder's file deleted before its turn) is said to be gone;
// the refused load still leaves its trace line.
TEST_F(PdfDocumentTest, FileGoneBeforeItsTurnIsSaidToBeGone)
{
    // The capture has to exist before Load runs, since the line it looks for is written during
    // that call.
    const testsupport::TraceCapture trace;
    ComPtr<CPdfDocument> document = NewPdfDocument();
    EXPECT_EQ(document->Load(W("gone.pdf").c_str(), false, 0), TRIMORA_E_SOURCE_GONE);
    const std::vector<std::string> lines = trace.Starting("CPdfDocument::Load failed at opening the file");
    EXPECT_EQ(lines.size(), 1u);
}

// The result code tells where the object came from: the first call reads it from the file, the
// second finds it in the list. A generation that does not match counts as not found, even though
// object 2 itself is already held.
TEST_F(PdfDocumentTest, FreshObjectIsSFalseThenSOk)
{
    auto document = LoadText(ClassicFile().text, S_FALSE);
    ComPtr<IPdfObject> object;
    EXPECT_EQ(document->GetObject(2, object.Put(), 0), S_FALSE);
    EXPECT_EQ(document->GetObject(2, object.Put(), 0), S_OK);
    EXPECT_EQ(document->GetObject(2, object.Put(), 5), S_FALSE);  // no such generation
    EXPECT_FALSE(object);
}

// Follows two objects through the cache. Object 3 is read twice as separate instances, then
// UpdateObject makes instance `a` the document's own, so the next lookup returns it with caching
// still off. Object 2 is cached but unchanged, so PruneModified drops it while object 3 stays.
TEST_F(PdfDocumentTest, WithoutCachingEveryLoadReadsAnewAndPruneKeepsOnlyModified)
{
    auto document = LoadText(ClassicFile().text, S_FALSE);
    document->SetCachingObjects(false);
    ComPtr<IPdfObject> a;
    ComPtr<IPdfObject> b;
    EXPECT_EQ(document->GetObject(3, a.Put(), -1), S_FALSE);
    EXPECT_EQ(document->GetObject(3, b.Put(), -1), S_FALSE);
    // Comparing addresses proves something only because both pointers still hold their objects; a
    // released one could have its address used again. The same goes for `c` and `d` below.
    EXPECT_NE(a.Get(), b.Get());
    EXPECT_EQ(document->UpdateObject(a.Get()), S_OK);
    EXPECT_TRUE(a->IsModified());
    EXPECT_EQ(document->GetObject(3, b.Put(), -1), S_OK);
    EXPECT_EQ(a.Get(), b.Get());

    document->SetCachingObjects(true);
    ComPtr<IPdfObject> c;
    EXPECT_EQ(document->GetObject(2, c.Put(), -1), S_FALSE);
    EXPECT_EQ(document->PruneModified(), S_OK);
    ComPtr<IPdfObject> d;
    EXPECT_EQ(document->GetObject(2, d.Put(), -1), S_FALSE);  // pruned: read again
    EXPECT_NE(c.Get(), d.Get());
    EXPECT_EQ(document->GetObject(3, d.Put(), -1), S_OK);  // modified: kept
}

// Removal lowers the count from 3 to 2 and makes a later lookup by number come back empty-handed.
// Removing the same number again is answered with S_FALSE, not with an error code.
TEST_F(PdfDocumentTest, RemoveObjectTakesItOutOfEntriesAndList)
{
    auto document = LoadText(ClassicFile().text, S_FALSE);
    ComPtr<IPdfObject> object;
    ASSERT_TRUE(SUCCEEDED(document->GetObject(3, object.Put(), -1)));
    EXPECT_EQ(document->RemoveObject(object.Get()), S_OK);
    EXPECT_EQ(document->GetObjectCount(), 2);
    EXPECT_EQ(document->GetObject(3, object.Put(), -1), S_FALSE);
    EXPECT_EQ(document->RemoveObjectByNumber(3, 0), S_FALSE);
}

TEST_F(PdfDocumentTest, LineEndFollowsTheHeaderLine)
{
    PdfText pdf;
    pdf.text = "%PDF-1.5\r\n";
    pdf.Object(1, "<</Type/Catalog>>");
    ClassicSection(pdf, {{0, 0, 65535, 'f'}, {1, pdf.at[1], 0, 'n'}}, "/Size 2/Root 1 0 R");
    EXPECT_STREQ(LoadText(pdf.text, S_FALSE)->GetLineEnd(), "\r\n");

    // Assigning the text starts a new file in the same PdfText. Object(1) must run again before
    // the section is written, because at[1] still holds the offset from the first file.
    pdf.text = "%PDF-1.5 with a long header line\n";
    pdf.Object(1, "<</Type/Catalog>>");
    ClassicSection(pdf, {{0, 0, 65535, 'f'}, {1, pdf.at[1], 0, 'n'}}, "/Size 2/Root 1 0 R");
    // The header line does end in a line feed, yet no line end is reported for one this long, and
    // the load still succeeds.
    EXPECT_STREQ(LoadText(pdf.text, S_FALSE)->GetLineEnd(), "");
}

TEST_F(PdfDocumentTest, NotAPdfSecondLoadAndHugeFileAreRefused)
{
    // A complete file follows the foreign first line, but the load is refused rather than going
    // over to the recovery scan.
    LoadText("%!PS-Adobe-3.0\n" + ClassicFile().text, TRIMORA_E_UNKNOWN_FORMAT);

    auto document = LoadText(ClassicFile().text, S_FALSE);
    // A document takes one successful load; a second on the same instance is refused with a state
    // error, whatever file it names.
    EXPECT_EQ(document->Load(W("in.pdf").c_str(), false, 1), E_UNEXPECTED);

    WriteBytes(P("huge.pdf"), "%PDF-1.4\n");
    // truncate also lengthens a file: the 9 header bytes grow to 4294967296, the first size that
    // no longer fits in 32 unsigned bits, with zeros after the header. It is asserted because a
    // failure here would leave a short file and a test of something else.
    ASSERT_EQ(::truncate(P("huge.pdf").c_str(), INT64{1} << 32), 0);
    auto huge = NewPdfDocument();
    EXPECT_EQ(huge->Load(W("huge.pdf").c_str(), false, 1), TRIMORA_E_UNKNOWN_FORMAT);
}

// A file cut inside its table is read by the recovery scan, read-only; one cut inside its
// first object has nothing readable and fails.
TEST_F(PdfDocumentTest, TruncatedFileIsScannedOrFails)
{
    const std::string text = ClassicFile().text;
    // The midpoint has to fall behind the third object. A longer object in ClassicFile could move
    // the cut into an object and change what the scan finds.
    auto halved = LoadText(text.substr(0, text.size() / 2), S_FALSE);
    EXPECT_TRUE(halved->IsReadOnly());
    EXPECT_EQ(NumbersByIndex(halved.Get()), (std::vector<int>{1, 2, 3}));

    auto cut = LoadText(text.substr(0, 30), TRIMORA_E_UNKNOWN_FORMAT);
    // LoadText returns the document after a failed load too, so the test can check that no objects
    // were left in it.
    EXPECT_EQ(cut->GetObjectCount(), 0);
}

TEST_F(PdfDocumentTest, CrossReferenceStreamWithObjectStream)
{
    PdfText pdf = ObjectStreamFile();
    auto document = LoadText(pdf.text, S_FALSE);
    // Index order is not number order: objects 2 and 3 come after 8. Object 3 is then shown to be
    // a member of an object stream.
    EXPECT_EQ(NumbersByIndex(document.Get()), (std::vector<int>{1, 5, 8, 2, 3}));
    ComPtr<IPdfObject> packed;
    ASSERT_TRUE(SUCCEEDED(document->GetObject(3, packed.Put(), -1)));
    EXPECT_TRUE(packed->IsInObjectStream());
    EXPECT_EQ(ValueOf(packed.Get(), "Value"), "(packed)");
    EXPECT_EQ(document->GetEncrypt(), nullptr);
}

// An update redefines object 3 directly; expanding the old object stream (for object 2) does
// not list the old copy of 3.
TEST_F(PdfDocumentTest, ExpandingAnOlderObjectStreamNeverShadowsANewerDefinition)
{
    PdfText pdf;
    pdf.Object(1, "<</Type/Catalog/Pages 2 0 R>>");
    pdf.Object(5, ObjectStreamBody({{2, "<</Type/Pages/Kids[]/Count 0>>"}, {3, "<</Value (old)>>"}}));
    // Taken before the section is appended, because the section lists itself as object 8 at this
    // offset and the update's /Prev names it as well.
    const size_t xref = pdf.text.size();
    // In a record with type 1 the third value is a file offset and the fourth a generation; with
    // type 2 they are the object stream's number and the index within it. So {3, 2, 5, 1} places
    // object 3 second in object stream 5.
    StreamSection(
        pdf, 8,
        {{0, 0, 0, 65535}, {1, 1, pdf.at[1], 0}, {2, 2, 5, 0}, {3, 2, 5, 1}, {5, 1, pdf.at[5], 0}, {8, 1, xref, 0}},
        "/Size 9/Root 1 0 R", false, true);
    // Writing object 3 again moves at[3] to the new copy, which is the offset the update's record
    // below needs.
    pdf.Object(3, "<</Value (new)>>");
    const size_t update = pdf.text.size();
    StreamSection(pdf, 9, {{3, 1, pdf.at[3], 0}, {9, 1, update, 0}}, "/Size 10/Root 1 0 R/Prev " + std::to_string(xref),
                  false, true);
    auto document = LoadText(pdf.text, S_FALSE);

    ComPtr<IPdfObject> pages;
    // Object 2 must be fetched before object 3: it exists only in stream 5, whose expansion also
    // brings up the old copy of 3 that the next lookup must not return.
    ASSERT_TRUE(SUCCEEDED(document->GetObject(2, pages.Put(), -1)));  // expands the old stream
    ComPtr<IPdfObject> three;
    ASSERT_TRUE(SUCCEEDED(document->GetObject(3, three.Put(), -1)));
    EXPECT_FALSE(three->IsInObjectStream());
    EXPECT_EQ(ValueOf(three.Get(), "Value"), "(new)");
}

// An update that frees object 3 hides its older definition, and one that redefines 2 with a new
// generation hides the old generation.
TEST_F(PdfDocumentTest, FreeEntryOfAnUpdateHidesTheOlderDefinition)
{
    PdfText pdf = ClassicFile();
    // Read before the update is appended, so that it is the original table's offset that /Prev
    // names.
    const size_t first = TableStart(pdf.text);
    // The last argument is the generation in the object's header. It has to agree with the 1 in
    // the table entry below, since a mismatch refuses the load.
    pdf.Object(2, "<</Type/Pages/Kids[]/Count 0/Updated true>>", 1);
    ClassicSection(pdf, {{2, pdf.at[2], 1, 'n'}, {3, 0, 1, 'f'}}, "/Size 4/Root 1 0 R/Prev " + std::to_string(first));
    auto document = LoadText(pdf.text, S_FALSE);
    EXPECT_EQ(NumbersByIndex(document.Get()), (std::vector<int>{1, 2}));
    ComPtr<IPdfObject> object;
    EXPECT_EQ(document->GetObject(3, object.Put(), -1), S_FALSE);
    EXPECT_FALSE(object);
    ASSERT_TRUE(SUCCEEDED(document->GetObject(2, object.Put(), -1)));
    EXPECT_EQ(object->GetGeneration(), 1);
    EXPECT_EQ(document->GetObject(2, object.Put(), 0), S_FALSE);  // the old generation is gone
    // Hidden definitions do not remove their section: the original table stays listed beside the
    // update.
    EXPECT_EQ(document->Sections().size(), 2u);
}

// Every classic table's /XRefStm is read, the stream's dictionary on the header line,
// and the table's free entries for the stream's objects do not hide them.
TEST_F(PdfDocumentTest, HybridSectionsEachFollowTheirStream)
{
    PdfText pdf;
    pdf.Object(1, "<</Type/Catalog/Pages 2 0 R>>");
    pdf.Object(2, "<</Type/Pages/Kids[]/Count 0>>");
    pdf.Object(3, "<</Value (hidden)>>");
    // Each stream is written ahead of its table because the table's trailer quotes the stream's
    // offset in /XRefStm. Object 3 has its real offset only here; the table lists it as free.
    const size_t stream1 = StreamSection(pdf, 4, {{3, 1, pdf.at[3], 0}}, "/Size 5", true, false);
    const size_t table1 = ClassicSection(
        pdf, {{0, 0, 65535, 'f'}, {1, pdf.at[1], 0, 'n'}, {2, pdf.at[2], 0, 'n'}, {3, 0, 0, 'f'}, {4, stream1, 0, 'n'}},
        "/Size 5/Root 1 0 R/XRefStm " + std::to_string(stream1));
    pdf.Object(6, "<</Value (hidden too)>>");
    const size_t stream2 = StreamSection(pdf, 7, {{6, 1, pdf.at[6], 0}}, "/Size 8", true, false);
    ClassicSection(pdf, {{6, 0, 0, 'f'}, {7, stream2, 0, 'n'}},
                   "/Size 8/Root 1 0 R/XRefStm " + std::to_string(stream2) + "/Prev " + std::to_string(table1));
    auto document = LoadText(pdf.text, S_FALSE);

    // Sections are listed newest first, and each table is followed at once by the stream it names:
    // second table, stream2, first table, stream1.
    const auto& sections = document->Sections();
    ASSERT_EQ(sections.size(), 4u);
    EXPECT_FALSE(sections[0]->IsXRefStream());
    EXPECT_TRUE(sections[1]->IsXRefStream());
    EXPECT_EQ(sections[1]->GetOffset(), static_cast<INT64>(stream2));
    EXPECT_FALSE(sections[2]->IsXRefStream());
    EXPECT_TRUE(sections[3]->IsXRefStream());
    for (int number : {3, 6}) {
        ComPtr<IPdfObject> object;
        EXPECT_TRUE(SUCCEEDED(document->GetObject(number, object.Put(), -1))) << number;
        // The success check above is not enough, because S_FALSE also passes SUCCEEDED when no
        // object is found.
        EXPECT_TRUE(object) << number;
    }
}

TEST_F(PdfDocumentTest, UnreadableXRefStmFailsTheLoad)
{
    PdfText pdf = ClassicFile();
    const size_t table = TableStart(pdf.text);
    pdf.text.resize(table);
    // The table by itself lists all three objects correctly, so the refusal comes from /XRefStm
    // alone: it leads to object 3, a plain dictionary. The load neither ignores the key nor turns
    // to the recovery scan.
    ClassicSection(pdf, {{0, 0, 65535, 'f'}, {1, pdf.at[1], 0, 'n'}, {2, pdf.at[2], 0, 'n'}, {3, pdf.at[3], 0, 'n'}},
                   "/Size 4/Root 1 0 R/XRefStm " + std::to_string(pdf.at[3]));  // a plain object
    LoadText(pdf.text, TRIMORA_E_UNKNOWN_FORMAT);
}

// A /Prev that names the section itself ends the load instead of looping.
TEST_F(PdfDocumentTest, PrevLoopIsRefused)
{
    PdfText pdf = ClassicFile();
    pdf.text.resize(TableStart(pdf.text));
    // With the old table cut off, the end of the text is where the new table will start, so this
    // value makes /Prev point at its own section.
    const size_t table = pdf.text.size();
    ClassicSection(pdf, {{0, 0, 65535, 'f'}, {1, pdf.at[1], 0, 'n'}, {2, pdf.at[2], 0, 'n'}, {3, pdf.at[3], 0, 'n'}},
                   "/Size 4/Root 1 0 R/Prev " + std::to_string(table));
    LoadText(pdf.text, TRIMORA_E_UNKNOWN_FORMAT);
}

// An offset that does not lead to its object refuses the load.
TEST_F(PdfDocumentTest, OffsetsThatMissTheirObjectAreRefused)
{
    struct Case {
        const char* name;
        int target;  // the object whose offset entry 1 gets; 0 for past the end
        // Bytes added to the target's offset. A shift of 3 on a header "1 0 obj" skips the number
        // and the generation and leaves " obj".
        size_t shift;
        int generation;  // of entry 1
    };
    for (const Case& c : {Case{"other object", 3, 0, 0}, Case{"inside the object", 1, 3, 0},
                          Case{"past the end", 0, 0, 0}, Case{"other generation", 1, 0, 2}}) {
        PdfText pdf;
        pdf.Object(1, "<</Type/Catalog/Pages 2 0 R>>");
        pdf.Object(2, "<</Type/Pages/Kids[]/Count 0>>");
        pdf.Object(3, "<</Value (x)>>");
        // With target 3, entry 1 leads to a header that reads 3. Target 0 gives 1000000, far
        // beyond a file of a few short objects. In the generation case the offset is right, and
        // only the entry's 2 disagrees with the header's 0.
        const size_t offset = c.target == 0 ? 1000000 : pdf.at[c.target] + c.shift;
        ClassicSection(
            pdf, {{0, 0, 65535, 'f'}, {1, offset, c.generation, 'n'}, {2, pdf.at[2], 0, 'n'}, {3, pdf.at[3], 0, 'n'}},
            "/Size 4/Root 1 0 R");
        // Has to stand before LoadText, so that a failure inside it is reported with the name of
        // the case.
        SCOPED_TRACE(c.name);
        LoadText(pdf.text, TRIMORA_E_UNKNOWN_FORMAT);
    }
}

// /Encrypt is reported whether the trailer holds it directly or by reference.
TEST_F(PdfDocumentTest, EncryptIsReportedDirectOrIndirect)
{
    {
        auto document = LoadText(ClassicFile("/Encrypt<</Filter/Standard/V 1>>").text, S_FALSE);
        IPdfObject* encrypt = document->GetEncrypt();
        ASSERT_NE(encrypt, nullptr);
        EXPECT_EQ(ValueOf(encrypt, "Filter"), "Standard");
        // Asking again gives the same object, and the raw pointer is not released here.
        EXPECT_EQ(document->GetEncrypt(), encrypt);
    }
    {
        PdfText pdf;
        pdf.Object(1, "<</Type/Catalog/Pages 2 0 R>>");
        pdf.Object(2, "<</Type/Pages/Kids[]/Count 0>>");
        pdf.Object(4, "<</Filter/Standard/V 2>>");
        ClassicSection(pdf,
                       {{0, 0, 65535, 'f'}, {1, pdf.at[1], 0, 'n'}, {2, pdf.at[2], 0, 'n'}, {4, pdf.at[4], 0, 'n'}},
                       "/Size 5/Root 1 0 R/Encrypt 4 0 R");
        auto document = LoadText(pdf.text, S_FALSE);
        IPdfObject* encrypt = document->GetEncrypt();
        ASSERT_NE(encrypt, nullptr);
        // The number shows that the reference was followed to object 4 itself.
        EXPECT_EQ(encrypt->GetObjectNumber(), 4);
    }
}

// The document keeps the address of an outside flag and has a byte of its own. While a flag is
// attached, IsAborted answers from the flag and SetAborted leaves it untouched; once it is
// detached, the own byte counts, so the earlier SetAborted(true) shows.
TEST_F(PdfDocumentTest, AbortFlagStopsLoadAndSetAbortedWritesOnlyTheOwnByte)
{
    // The file is a good one, so E_ABORT can come only from the flag, which is raised before the
    // load starts.
    WriteBytes(P("in.pdf"), ClassicFile().text);
    auto document = NewPdfDocument();
    AbortFlag cancel{1};
    document->SetAbortFlag(&cancel);
    EXPECT_EQ(document->GetAbortFlag(), &cancel);
    EXPECT_EQ(document->Load(W("in.pdf").c_str(), false, 1), E_ABORT);

    AbortFlag quiet{0};
    document->SetAbortFlag(&quiet);
    document->SetAborted(true);
    EXPECT_EQ(quiet.load(), 0);
    EXPECT_FALSE(document->IsAborted());
    document->SetAbortFlag(nullptr);
    EXPECT_TRUE(document->IsAborted());
}

// Checks the exported factory and the state of a document that has loaded nothing: no objects, no
// path, user value -1, caching on and "\r\n" as the line end until a file's header sets another.
TEST_F(PdfDocumentTest, ExportAndAccessorsAndLaterOperations)
{
    EXPECT_EQ(CreatePdfDocument(nullptr), E_INVALIDARG);
    ComPtr<IPdfDocument> document;
    ASSERT_EQ(CreatePdfDocument(document.Put()), S_OK);
    EXPECT_EQ(document->GetObjectCount(), 0);
    EXPECT_EQ(document->GetUserValue(), -1);
    document->SetUserValue(7);
    EXPECT_EQ(document->GetUserValue(), 7);
    EXPECT_TRUE(document->IsCachingObjects());
    EXPECT_STREQ(document->GetLineEnd(), "\r\n");
    EXPECT_EQ(document->GetPath(), nullptr);
    // Saving before any load is refused as a wrong state. The folder is one that should not exist,
    // so no output is left behind in any case.
    EXPECT_EQ(document->SaveToFile(u"/nonexistent/out.pdf", 1), E_UNEXPECTED);
    ComPtr<IPdfObject> object;
    EXPECT_EQ(document->CreateObject(nullptr, object.Put()), E_INVALIDARG);
}

}  // namespace

namespace {

// Told from the file's bytes, without building the objects: a dictionary has no stream data, a
// member of an object stream never has; a stream, or anything that holds the keyword, may.
TEST_F(PdfDocumentTest, WhetherAnObjectMayHaveStreamDataIsToldWithoutBuildingIt)
{
    PdfText pdf;
    pdf.Object(1, "<</Type/Catalog/Pages 2 0 R>>");
    pdf.Object(3, "<</Length 5>>stream\nhello\nendstream");
    // The word "stream" stands inside a string here, so this dictionary has no stream data
    // although its bytes contain the keyword.
    pdf.Object(4, "<</Note(a stream of words)>>");
    const std::string members = "2 0 5 29 <</Type/Pages/Kids[]/Count 0>> <</Plain true>>";
    pdf.Object(6, "<</Type/ObjStm/N 2/First 8/Length " + std::to_string(members.size()) + ">>stream\n" + members +
                      "\nendstream");
    // The section has no record for itself, object 7, yet the load lists it, which is why the loop
    // below passes over that number.
    StreamSection(pdf, 7,
                  {{0, 0, 0, 0},
                   {1, 1, pdf.at[1], 0},
                   {2, 2, 6, 0},
                   {3, 1, pdf.at[3], 0},
                   {4, 1, pdf.at[4], 0},
                   {5, 2, 6, 1},
                   {6, 1, pdf.at[6], 0}},
                  "/Size 8/Root 1 0 R", false, true);
    auto document = LoadText(pdf.text);
    // Objects 3 and 6 are real streams, and 4 is true only because of the word in its string.
    // Objects 2 and 5 are members of object stream 6, and 1 is a plain dictionary.
    const std::map<int, bool> expected = {{1, false}, {2, false}, {3, true}, {4, true}, {5, false}, {6, true}};
    std::map<int, bool> told;
    for (int32_t i = 0; i < document->GetObjectCount(); ++i) {
        const bool may = document->MayHaveStreamData(i);  // before the object is built
        ComPtr<IPdfObject> object;
        ASSERT_TRUE(SUCCEEDED(document->GetObjectByIndex(i, object.Put()))) << i;
        if (object->GetObjectNumber() == 7)
            continue;  // the cross-reference stream, listed by the load
        told[object->GetObjectNumber()] = may;
        ComPtr<IMemoryData> data;
        // Only a false answer is a promise, so only that one is checked against the built object;
        // true means no more than "may", as object 4 shows. A failed call, an empty pointer and
        // zero bytes all count as having no data.
        if (!may) {
            EXPECT_TRUE(FAILED(object->CopyStreamData(data.Put(), nullptr)) || !data || data->GetSize() == 0)
                << object->GetObjectNumber();
        }
    }
    // Comparing whole maps also catches an object that the walk did not reach.
    EXPECT_EQ(told, expected);
    // An index one past the end or below zero is answered with false; the method has no result
    // code to report it with.
    EXPECT_FALSE(document->MayHaveStreamData(document->GetObjectCount()));
    EXPECT_FALSE(document->MayHaveStreamData(-1));
}

}  // namespace
