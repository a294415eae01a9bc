/*
 * Loads small PDF files, adds objects, pages, a catalog or a cross-reference section to them, and
 * checks that each stored position still agrees with the text. A new object takes the place where
 * its section began, and the section moves back, so entries, start positions, /Prev and /Size have
 * to follow together. Sections are kept newest first, which is why the tests take the front one as
 * current. Failure tests check that a refused call leaves no object behind, and one test saves and
 * reloads the result.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/pdf/pdf_document.h"
#include "pdf/support/pdf_document_fixture.h"
#include "pdf/support/pdf_text_builder.h"
#include "pdf/support/qpdf_check.h"
#include "support/temp_folder.h"
#include "trimora/pdf_dictionary.h"
#include "trimora/pdf_page.h"
#include "trimora/result_codes.h"

namespace {

using namespace pdftest;

class PdfDocumentBuildTest : public PdfFileTest {
protected:
    // Reads a trailer value without a document, so a reference comes back as written, such as 1 0
    // R, instead of being followed. A section without a dictionary, a failed lookup and an empty
    // result all give an empty string, so a missing key cannot be told from a failure here.
    static std::string TrailerValue(IPdfXRef* section, const char* key)
    {
        IPdfDictionary* dictionary = section->GetDictionary();
        ComPtr<IPdfPartBase> value;
        if (!dictionary || FAILED(dictionary->GetValue(key, value.Put(), nullptr, 0, false)) || !value)
            return {};
        return std::string(value->GetConstText(), value->GetDataLength());
    }

    // Gives -2 when the number has no entry, which cannot equal the file offsets the tests compare
    // with.
    static INT64 EntryPosition(CPdfDocument* document, int number)
    {
        IPdfXRefEntry* entry = document->GetEntries()->FindEntry(number, -1);
        return entry ? entry->GetPosition() : -2;
    }
};

TEST_F(PdfDocumentBuildTest, TwoObjectsGoInFrontOfTheSectionWhichMovesBack)
{
    const PdfText pdf = ClassicFile();
    const INT64 table = static_cast<INT64>(TableStart(pdf.text));
    auto document = LoadText(pdf.text);
    IPdfXRef* section = document->Sections().front().Get();

    ComPtr<IPdfObject> first;
    ComPtr<IPdfObject> second;
    ASSERT_EQ(document->CreateObject(section, first.Put()), S_OK);
    // Has to be read between the two calls: the first object takes the table's old offset and
    // pushes the table to this one, which the second object then takes before pushing it on again.
    const INT64 afterFirst = section->GetOffset();
    ASSERT_EQ(document->CreateObject(section, second.Put()), S_OK);

    EXPECT_EQ(first->GetObjectNumber(), 4);
    EXPECT_EQ(second->GetObjectNumber(), 5);
    EXPECT_EQ(first->GetOffset(), table);
    EXPECT_EQ(second->GetOffset(), afterFirst);
    EXPECT_GT(afterFirst, table);
    EXPECT_GT(section->GetOffset(), afterFirst);
    // Everything that names the table follows it, on every move.
    EXPECT_EQ(section->GetStartXRef(), section->GetOffset());
    EXPECT_EQ(document->GetEntries()->FindByPosition(section->GetOffset())->IsSectionEntry(), true);
    EXPECT_EQ(EntryPosition(document.Get(), 4), table);
    EXPECT_EQ(EntryPosition(document.Get(), 5), afterFirst);
    EXPECT_EQ(EntryPosition(document.Get(), 3), static_cast<INT64>(pdf.at.at(3)));
    // /Size is one more than the highest object number, so adding 4 and 5 makes it 6.
    EXPECT_EQ(TrailerValue(section, "Size"), "6");

    EXPECT_TRUE(first->IsModified());
    EXPECT_EQ(document->GetObjectCount(), 5);
    ComPtr<IPdfObject> again;
    EXPECT_EQ(document->GetObject(5, again.Put(), -1), S_OK);
    EXPECT_EQ(again.Get(), second.Get());
}

// A new object's number is one above the highest in use, not one above the count of objects.
TEST_F(PdfDocumentBuildTest, NewNumberNeverMeetsAnExistingObject)
{
    PdfText pdf;
    pdf.Object(1, "<</Type/Catalog/Pages 2 0 R>>");
    pdf.Object(2, "<</Type/Pages/Kids[]/Count 0>>");
    pdf.Object(4, "<</Value (four)>>");
    // Number 3 is left out on purpose. With three objects in the file, counting them would give 4,
    // which is taken, so the new object must be 5.
    ClassicSection(pdf, {{0, 0, 65535, 'f'}, {1, pdf.at[1], 0, 'n'}, {2, pdf.at[2], 0, 'n'}, {4, pdf.at[4], 0, 'n'}},
                   "/Size 5/Root 1 0 R");
    auto document = LoadText(pdf.text);
    ComPtr<IPdfObject> object;
    ASSERT_EQ(document->CreateObject(document->Sections().front().Get(), object.Put()), S_OK);
    EXPECT_EQ(object->GetObjectNumber(), 5);
}

TEST_F(PdfDocumentBuildTest, CreateObjectNeedsASectionOfTheDocument)
{
    auto document = LoadText(ClassicFile().text, S_FALSE, "a.pdf");
    auto other = LoadText(ClassicFile().text, S_FALSE, "b.pdf");
    ComPtr<IPdfObject> object;
    EXPECT_EQ(document->CreateObject(nullptr, object.Put()), E_INVALIDARG);
    // A section that is valid in another document is refused like a null one; otherwise the new
    // object would be placed by positions that belong to a different file.
    EXPECT_EQ(document->CreateObject(other->Sections().front().Get(), object.Put()), E_INVALIDARG);
    EXPECT_FALSE(object);
    EXPECT_EQ(document->GetObjectCount(), 3);
    EXPECT_EQ(document->AddPage(other->Sections().front().Get(), object.Put()), E_INVALIDARG);

    auto empty = NewPdfDocument();
    EXPECT_EQ(empty->CreateCatalog(nullptr), E_FAIL);
    ComPtr<IPdfXRef> section;
    EXPECT_EQ(empty->AddXRefSection(section.Put()), E_FAIL);
    EXPECT_FALSE(section);
}

TEST_F(PdfDocumentBuildTest, ShiftLeavesEarlierAndCompressedEntriesAlone)
{
    PdfText pdf = ObjectStreamFile();
    const size_t xref = pdf.at[8];
    auto document = LoadText(pdf.text);
    ComPtr<IPdfObject> holder;
    // Held across both shifts, so the checks at the end can show that the same object was moved in
    // place and not replaced by a newly read one.
    ASSERT_TRUE(SUCCEEDED(document->GetObject(5, holder.Put(), -1)));
    // Object 3 is packed in an object stream and has no byte offset of its own in the file, so a
    // shift of file positions must not change its entry.
    const INT64 packed = EntryPosition(document.Get(), 3);
    const INT64 five = static_cast<INT64>(pdf.at[5]);

    // The start position is inclusive: object 5 lies exactly at it and moves, while object 1 lies
    // before it and stays. After the first pass object 5 is at five + 10, still past the same
    // start, so the second brings it to five + 20.
    ASSERT_EQ(document->ShiftPositions(five, 10), S_OK);
    ASSERT_EQ(document->ShiftPositions(five, 10), S_OK);  // a second pass moves them again
    EXPECT_EQ(EntryPosition(document.Get(), 1), static_cast<INT64>(pdf.at[1]));
    EXPECT_EQ(EntryPosition(document.Get(), 3), packed);
    EXPECT_EQ(EntryPosition(document.Get(), 5), five + 20);
    EXPECT_EQ(EntryPosition(document.Get(), 8), static_cast<INT64>(xref) + 20);
    EXPECT_EQ(document->Sections().front()->GetStartXRef(), static_cast<INT64>(xref) + 20);

    // The listed object moved with its entry: it is still the one handed out.
    EXPECT_EQ(holder->GetOffset(), five + 20);
    ComPtr<IPdfObject> again;
    EXPECT_EQ(document->GetObject(5, again.Put(), -1), S_OK);
    EXPECT_EQ(again.Get(), holder.Get());
}

TEST_F(PdfDocumentBuildTest, CatalogAndEmptyPageTreeTakeTheNextNumbers)
{
    auto document = LoadText(ClassicFile().text);
    IPdfXRef* section = document->Sections().front().Get();
    ASSERT_EQ(document->CreateCatalog(nullptr), S_OK);

    ComPtr<IPdfObject> catalog;
    ComPtr<IPdfObject> pages;
    // One call makes two objects, the catalog as 4 and its page tree as 5, and the catalog already
    // names the tree by that number.
    ASSERT_EQ(document->GetObject(4, catalog.Put(), -1), S_OK);
    ASSERT_EQ(document->GetObject(5, pages.Put(), -1), S_OK);
    ASSERT_TRUE(catalog && pages);
    EXPECT_EQ(ValueOf(catalog.Get(), "Type"), "Catalog");
    EXPECT_EQ(ValueOf(catalog.Get(), "Pages"), "5 0 R");
    EXPECT_EQ(ValueOf(catalog.Get(), "Lang"), "(ja-JP)");
    EXPECT_EQ(ValueOf(pages.Get(), "Type"), "Pages");
    EXPECT_EQ(ValueOf(pages.Get(), "Count"), "0");
    EXPECT_EQ(ValueOf(pages.Get(), "Kids"), "[]");
    EXPECT_EQ(TrailerValue(section, "Root"), "1 0 R");  // the document's catalog is unchanged

    // Once a section names it, the new catalog's tree takes pages.
    ASSERT_TRUE(SUCCEEDED(section->GetDictionary()->SetReference("Root", catalog.Get(), " ")));
    ComPtr<IPdfPagesObject> root;
    // Root now names object 4, so the search goes from there to tree 5, and the page added below
    // becomes 6.
    ASSERT_EQ(document->GetPagesRoot(root.Put(), nullptr), S_OK);
    EXPECT_EQ(static_cast<IPdfObject*>(root.Get()), pages.Get());
    ComPtr<IPdfObject> page;
    EXPECT_EQ(document->AddPage(nullptr, page.Put()), S_OK);
    EXPECT_EQ(ValueOf(pages.Get(), "Kids"), "[6 0 R]");
}

TEST_F(PdfDocumentBuildTest, AddPageTwiceAppendsTwoKidsAndCountsThem)
{
    auto document = LoadText(ClassicFile().text);
    ComPtr<IPdfObject> first;
    ComPtr<IPdfObject> second;
    ASSERT_EQ(document->AddPage(nullptr, first.Put()), S_OK);
    ASSERT_EQ(document->AddPage(document->Sections().front().Get(), second.Put()), S_OK);

    ComPtr<IPdfPagesObject> root;
    ASSERT_EQ(document->GetPagesRoot(root.Put(), nullptr), S_OK);
    // Passing no section and passing the front one lead to the same tree, and the kids stay in the
    // order they were added.
    EXPECT_EQ(ValueOf(root.Get(), "Kids"), "[4 0 R 5 0 R]");
    EXPECT_EQ(ValueOf(root.Get(), "Count"), "2");
    EXPECT_EQ(document->GetPageCountEx(), 2);
    EXPECT_TRUE(root->IsModified());
    for (IPdfObject* page : {first.Get(), second.Get()}) {
        EXPECT_EQ(ValueOf(page, "Type"), "Page");
        EXPECT_EQ(ValueOf(page, "Parent"), "2 0 R");
        // A new page must already answer as a page object, not just as a plain object whose
        // dictionary says Page.
        ComPtr<IPdfPageObject> typed;
        EXPECT_EQ(page->QueryInterface(IID_IPdfPageObject, typed.PutVoid()), S_OK);
    }
    ComPtr<IPdfObject> kid;
    ASSERT_EQ(document->GetKids(1, kid.Put(), nullptr), S_OK);
    EXPECT_EQ(kid.Get(), second.Get());
}

// A page added in an update is counted by the root, and the saved tree agrees with its kids.
TEST_F(PdfDocumentBuildTest, PageAddedInAnUpdateIsCountedInTheSavedTree)
{
    PdfText pdf;
    pdf.Object(1, "<</Type/Catalog/Pages 2 0 R>>");
    pdf.Object(2, "<</Type/Pages/Kids[3 0 R]/Count 1>>");
    pdf.Object(3, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>");
    ClassicSection(pdf, {{0, 0, 65535, 'f'}, {1, pdf.at[1], 0, 'n'}, {2, pdf.at[2], 0, 'n'}, {3, pdf.at[3], 0, 'n'}},
                   "/Size 4/Root 1 0 R");
    auto document = LoadText(pdf.text);
    ComPtr<IPdfXRef> section;
    ASSERT_EQ(document->AddXRefSection(section.Put()), S_OK);
    ComPtr<IPdfObject> page;
    ASSERT_EQ(document->AddPage(section.Get(), page.Put()), S_OK);
    EXPECT_EQ(document->GetPageCountEx(), 2);

    ASSERT_EQ(document->SaveToFile(W("out.pdf").c_str(), 1), S_OK);
    // An empty verdict skips only the outside check; the reload below tests the saved tree either
    // way.
    if (const auto verdict = QpdfCheck(P("out.pdf"))) {
        EXPECT_EQ(verdict->exitCode, kQpdfClean) << verdict->report;
    }
    auto reread = LoadText(testsupport::ReadBytes(P("out.pdf")), S_FALSE, "again.pdf");
    EXPECT_EQ(reread->GetPageCountEx(), 2);
    ComPtr<IPdfPagesObject> root;
    ASSERT_EQ(reread->GetPagesRoot(root.Put(), nullptr), S_OK);
    const std::string kids = ValueOf(root.Get(), "Kids");
    EXPECT_EQ(kids, "[3 0 R " + std::to_string(page->GetObjectNumber()) + " 0 R]");
    EXPECT_EQ(ValueOf(root.Get(), "Count"), "2");
}

TEST_F(PdfDocumentBuildTest, AddPageToATreeWithoutAKidsArrayMakesNoObject)
{
    PdfText pdf;
    pdf.Object(1, "<</Type/Catalog/Pages 2 0 R>>");
    pdf.Object(2, "<</Type/Pages/Kids 3 0 R/Count 0>>");
    pdf.Object(3, "[]");
    ClassicSection(pdf, {{0, 0, 65535, 'f'}, {1, pdf.at[1], 0, 'n'}, {2, pdf.at[2], 0, 'n'}, {3, pdf.at[3], 0, 'n'}},
                   "/Size 4/Root 1 0 R");
    auto document = LoadText(pdf.text);
    ComPtr<IPdfObject> page;
    // Kids is a reference to an array here, not an array in the node itself, and that form is
    // refused. No page may be left over, because it would be an object that no tree names, so the
    // count stays at 3.
    EXPECT_EQ(document->AddPage(nullptr, page.Put()), TRIMORA_E_UNKNOWN_FORMAT);
    EXPECT_FALSE(page);
    EXPECT_EQ(document->GetObjectCount(), 3);
}

// A new section's /Prev names the newest section, and the document's /ID keeps its first half.
TEST_F(PdfDocumentBuildTest, NewSectionFollowsTheNewestOneAndKeepsTheIdentity)
{
    PdfText pdf = ClassicFile("/ID[<AA><BB>]");
    const size_t first = TableStart(pdf.text);
    pdf.Object(3, "<</Value (second)>>");
    // The second table starts where the text ends now, so this length is the offset that the new
    // section's /Prev must hold.
    const size_t update = pdf.text.size();
    ClassicSection(pdf, {{3, pdf.at[3], 0, 'n'}}, "/Size 4/Root 1 0 R/ID[<AA><CC>]/Prev " + std::to_string(first));
    auto document = LoadText(pdf.text);
    ASSERT_EQ(document->Sections().size(), 2u);

    ComPtr<IPdfXRef> section;
    ASSERT_EQ(document->AddXRefSection(section.Put()), S_OK);
    const INT64 end = static_cast<INT64>(pdf.text.size());
    ASSERT_EQ(document->Sections().size(), 3u);
    EXPECT_EQ(document->Sections().front().Get(), section.Get());
    EXPECT_EQ(section->GetOffset(), end);
    EXPECT_EQ(section->GetStartXRef(), end);
    EXPECT_EQ(TrailerValue(section.Get(), "Prev"), std::to_string(update));
    EXPECT_EQ(TrailerValue(section.Get(), "Root"), "1 0 R");
    const std::string id = TrailerValue(section.Get(), "ID");
    // Searching from position 0 makes this a test of the beginning: the first half <AA> is kept.
    // The second half has to change, so <CC> must be gone.
    EXPECT_EQ(id.rfind("[<AA><", 0), 0u) << id;
    EXPECT_EQ(id.find("<CC>"), std::string::npos) << id;
    IPdfXRefEntry* own = document->GetEntries()->FindByPosition(end);
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(own->IsSectionEntry());
    // The section has an entry of its own, whose size must match the section's text.
    EXPECT_EQ(own->GetSize(), static_cast<INT64>(section->GetTextLength()));

    // Objects made in front of it move it and what names it.
    ComPtr<IPdfObject> object;
    ASSERT_EQ(document->CreateObject(section.Get(), object.Put()), S_OK);
    EXPECT_EQ(object->GetOffset(), end);
    EXPECT_EQ(section->GetStartXRef(), section->GetOffset());
    EXPECT_EQ(TrailerValue(section.Get(), "Prev"), std::to_string(update));
    EXPECT_EQ(TrailerValue(section.Get(), "Size"), "5");

    // One made in front of an older section moves the new one too.
    const INT64 before = section->GetOffset();
    IPdfXRef* older = document->Sections()[1].Get();
    ASSERT_EQ(document->CreateObject(older, object.Put()), S_OK);
    EXPECT_EQ(object->GetObjectNumber(), 5);
    // The older section started at update, so the bracketed difference is the distance it moved.
    // The new section lies behind it and must move equally far, and its /Prev must then name the
    // older section's new offset.
    EXPECT_EQ(section->GetOffset(), before + (older->GetOffset() - static_cast<INT64>(update)));
    EXPECT_EQ(section->GetStartXRef(), section->GetOffset());
    EXPECT_EQ(TrailerValue(section.Get(), "Prev"), std::to_string(older->GetOffset()));
}

}  // namespace
