/*
 * Checks how a loaded document finds its catalog, its information dictionary and its page tree
 * from the trailers. Lookups start at a section, or search the sections when none is given, then
 * go through the catalog's /Pages to the tree, its kids and its count. The tests build small files
 * with one link missing, direct instead of a reference, or of the wrong type, because each kind of
 * break has its own result code. Outputs must stay empty when a lookup fails.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/pdf/pdf_document.h"
#include "pdf/support/pdf_document_fixture.h"
#include "pdf/support/pdf_text_builder.h"
#include "support/temp_folder.h"
#include "trimora/pdf_dictionary.h"
#include "trimora/pdf_page.h"
#include "trimora/result_codes.h"

namespace {

using namespace pdftest;

using Objects = std::vector<std::pair<int, std::string>>;

// A classic file of the given objects, one table listing them all.
PdfText FileOf(const Objects& objects, const std::string& trailer)
{
    PdfText pdf;
    // Entry 0 heads the list of free objects with generation 65535, as a classic table requires.
    // The others are added in the loop, where an offset can be read only after Object has written
    // that object.
    std::vector<Line> lines{{0, 0, 65535, 'f'}};
    for (const auto& [number, body] : objects) {
        pdf.Object(number, body);
        lines.push_back({number, pdf.at[number], 0, 'n'});
    }
    ClassicSection(pdf, lines, trailer);
    return pdf;
}

class PdfDocumentRootsTest : public PdfFileTest {
protected:
    // A catalog 1 whose /Pages is object 2, with the given body.
    ComPtr<CPdfDocument> LoadTree(const std::string& pagesBody, const Objects& more = {})
    {
        // Numbers 1 and 2 are taken, so further objects must start at 3. /Size 9 is above every
        // number the tests use here, including the 7 that names no object.
        Objects objects{{1, "<</Type/Catalog/Pages 2 0 R>>"}, {2, pagesBody}};
        objects.insert(objects.end(), more.begin(), more.end());
        return LoadText(FileOf(objects, "/Size 9/Root 1 0 R").text);
    }
};

TEST_F(PdfDocumentRootsTest, RootHandsOutTheCatalogAndItsDictionary)
{
    auto document = LoadText(ClassicFile().text);
    // Each output is optional, so a caller can just ask whether a root exists.
    EXPECT_EQ(document->GetRoot(nullptr, nullptr, nullptr), S_OK);

    ComPtr<IPdfDictionary> dictionary;
    ComPtr<IPdfObject> object;
    ASSERT_EQ(document->GetRoot(dictionary.Put(), object.Put(), nullptr), S_OK);
    EXPECT_EQ(object->GetObjectNumber(), 1);
    EXPECT_EQ(dictionary.Get(), object->GetDictionary());
    EXPECT_EQ(dictionary->IsNameValue("Type", "Catalog", nullptr), S_OK);

    // The section given is the one asked.
    EXPECT_EQ(document->GetRoot(nullptr, object.Put(), document->Sections().front().Get()), S_OK);
    EXPECT_EQ(object->GetObjectNumber(), 1);
}

TEST_F(PdfDocumentRootsTest, InfoResultsFollowTheTrailerValue)
{
    struct Case {
        const char* trailer;
        HRESULT expected;
    };
    // A missing key is not found, but a key that is present and unusable is a failure. That covers
    // a dictionary written directly in the trailer and a reference to an object 9 that the file
    // does not have.
    for (const Case& c : {Case{"", TRIMORA_E_NOT_FOUND}, Case{"/Info 3 0 R", S_OK},
                          Case{"/Info<</Title (direct)>>", E_FAIL}, Case{"/Info 9 0 R", E_FAIL}}) {
        SCOPED_TRACE(c.trailer);
        auto document = LoadText(ClassicFile(c.trailer).text);
        ComPtr<IPdfDictionary> dictionary;
        ComPtr<IPdfObject> object;
        EXPECT_EQ(document->GetInfo(dictionary.Put(), object.Put(), nullptr), c.expected);
        EXPECT_EQ(static_cast<bool>(object), c.expected == S_OK);
        EXPECT_EQ(static_cast<bool>(dictionary), c.expected == S_OK);
        if (object) {
            EXPECT_EQ(ValueOf(object.Get(), "Value"), "(first)");
        }
    }
}

TEST_F(PdfDocumentRootsTest, DocumentNeverLoadedHasNoRoots)
{
    auto document = NewPdfDocument();
    ComPtr<IPdfObject> object;
    ComPtr<IPdfPagesObject> root;
    EXPECT_EQ(document->GetRoot(nullptr, object.Put(), nullptr), E_FAIL);
    EXPECT_EQ(document->GetInfo(nullptr, object.Put(), nullptr), E_FAIL);
    EXPECT_EQ(document->GetPagesRoot(root.Put(), nullptr), E_FAIL);
    EXPECT_EQ(document->GetKids(0, object.Put(), nullptr), E_FAIL);
    EXPECT_EQ(document->GetPageCountEx(), -1);
}

// The root is found when the classic trailer of a hybrid file holds /Root and its /XRefStm stream
// does not.
TEST_F(PdfDocumentRootsTest, HybridStreamWithoutRootStillFindsTheTrailersRoot)
{
    PdfText pdf;
    pdf.Object(1, "<</Type/Catalog/Pages 2 0 R>>");
    pdf.Object(2, "<</Type/Pages/Kids[]/Count 0>>");
    pdf.Object(3, "<</Value (packed away)>>");
    // The stream goes in first because the classic section needs its offset twice, for entry 4 and
    // for /XRefStm. Object 3 is listed only in the stream, which is what makes the file a hybrid.
    const size_t stream = StreamSection(pdf, 4, {{3, 1, pdf.at[3], 0}}, "/Size 5", true, false);
    ClassicSection(pdf, {{0, 0, 65535, 'f'}, {1, pdf.at[1], 0, 'n'}, {2, pdf.at[2], 0, 'n'}, {4, stream, 0, 'n'}},
                   "/Size 5/Root 1 0 R/XRefStm " + std::to_string(stream));
    auto document = LoadText(pdf.text);
    IPdfXRef* streamSection = nullptr;
    for (const auto& section : document->Sections())
        if (section->IsXRefStream())
            streamSection = section.Get();
    ASSERT_NE(streamSection, nullptr);

    ComPtr<IPdfObject> catalog;
    // Naming a section asks that section alone, so the stream without /Root gives not found;
    // passing none lets the search reach the classic trailer.
    EXPECT_EQ(document->GetRoot(nullptr, catalog.Put(), streamSection), TRIMORA_E_NOT_FOUND);
    EXPECT_EQ(document->GetRoot(nullptr, catalog.Put(), nullptr), S_OK);
    ASSERT_TRUE(catalog);
    EXPECT_EQ(catalog->GetObjectNumber(), 1);
    ComPtr<IPdfPagesObject> root;
    EXPECT_EQ(document->GetPagesRoot(root.Put(), nullptr), S_OK);
    EXPECT_EQ(document->GetPageCountEx(), 0);
}

// An update whose trailer lacks /Root keeps the older root; an update with its own /Root wins.
TEST_F(PdfDocumentRootsTest, NewestSectionWithTheKeyNamesTheRoot)
{
    for (const bool updateNamesRoot : {false, true}) {
        SCOPED_TRACE(updateNamesRoot);
        PdfText pdf = ClassicFile();
        const size_t first = TableStart(pdf.text);
        pdf.Object(4, "<</Type/Catalog/Pages 2 0 R/Newer true>>");
        // The update lists only object 4 and reaches the first table through /Prev, so catalog 1
        // stays reachable when the update has no /Root.
        ClassicSection(
            pdf, {{4, pdf.at[4], 0, 'n'}},
            std::string("/Size 5") + (updateNamesRoot ? "/Root 4 0 R" : "") + "/Prev " + std::to_string(first));
        auto document = LoadText(pdf.text);
        ComPtr<IPdfObject> catalog;
        ASSERT_EQ(document->GetRoot(nullptr, catalog.Put(), nullptr), S_OK);
        EXPECT_EQ(catalog->GetObjectNumber(), updateNamesRoot ? 4 : 1);
    }
}

TEST_F(PdfDocumentRootsTest, PagesMustBeAPageTreeNode)
{
    struct Case {
        const char* catalog;
        HRESULT expected;
    };
    // The target must be a separate object of type Pages. Object 3 has a /Count but no type, and
    // the third row has the right content but written directly in the catalog, so both fail.
    for (const Case& c : {Case{"<</Type/Catalog/Pages 2 0 R>>", S_OK},
                          Case{"<</Type/Catalog/Pages 3 0 R>>", E_FAIL},  // a plain dictionary
                          Case{"<</Type/Catalog/Pages<</Type/Pages/Kids[]/Count 0>>>>", E_FAIL},
                          Case{"<</Type/Catalog>>", TRIMORA_E_NOT_FOUND}}) {
        SCOPED_TRACE(c.catalog);
        auto document = LoadText(
            FileOf({{1, c.catalog}, {2, "<</Type/Pages/Kids[]/Count 0>>"}, {3, "<</Count 0>>"}}, "/Size 4/Root 1 0 R")
                .text);
        ComPtr<IPdfPagesObject> root;
        EXPECT_EQ(document->GetPagesRoot(root.Put(), nullptr), c.expected);
        EXPECT_EQ(static_cast<bool>(root), c.expected == S_OK);
    }
    // A catalog that is no dictionary.
    auto document = LoadText(FileOf({{1, "[/Catalog]"}}, "/Size 2/Root 1 0 R").text);
    ComPtr<IPdfPagesObject> root;
    EXPECT_EQ(document->GetPagesRoot(root.Put(), nullptr), E_FAIL);
    EXPECT_EQ(document->GetPageCountEx(), -1);
}

TEST_F(PdfDocumentRootsTest, KidsAreCountedByReference)
{
    auto document = LoadTree("<</Type/Pages/Kids[3 0 R 4 0 R]/Count 2>>",
                             {{3, "<</Type/Page/Parent 2 0 R>>"}, {4, "<</Type/Page/Parent 2 0 R>>"}});
    struct Case {
        int32_t index;
        HRESULT expected;
        int number;
    };
    // Indexes count from zero, so 2 is already past the end of two kids, and it gets the same code
    // as -1.
    for (const Case& c : {Case{0, S_OK, 3}, Case{1, S_OK, 4}, Case{2, TRIMORA_E_UNKNOWN_FORMAT, -1},
                          Case{-1, TRIMORA_E_UNKNOWN_FORMAT, -1}}) {
        SCOPED_TRACE(c.index);
        ComPtr<IPdfObject> kid;
        EXPECT_EQ(document->GetKids(c.index, kid.Put(), nullptr), c.expected);
        EXPECT_EQ(kid ? kid->GetObjectNumber() : -1, c.number);
    }
}

TEST_F(PdfDocumentRootsTest, KidsThatNameNothingOrAreNoArray)
{
    struct Case {
        const char* pages;
        HRESULT expected;
    };
    // A reference to an object that does not exist is success without a kid, so callers must test
    // the pointer too. The third row fails although object 3 really is an array, because Kids has
    // to hold the array itself.
    for (const Case& c : {Case{"<</Type/Pages/Kids[7 0 R]/Count 1>>", S_OK},  // names no object: none
                          Case{"<</Type/Pages/Kids[(text)]/Count 1>>", E_FAIL},
                          Case{"<</Type/Pages/Kids 3 0 R/Count 1>>", TRIMORA_E_UNKNOWN_FORMAT},
                          Case{"<</Type/Pages/Count 0>>", TRIMORA_E_NOT_FOUND}}) {
        SCOPED_TRACE(c.pages);
        auto document = LoadTree(c.pages, {{3, "[4 0 R]"}});
        ComPtr<IPdfObject> kid;
        EXPECT_EQ(document->GetKids(0, kid.Put(), nullptr), c.expected);
        EXPECT_FALSE(kid);
    }
}

TEST_F(PdfDocumentRootsTest, PageCountComesFromTheRootsCount)
{
    auto document = LoadTree("<</Type/Pages/Kids[3 0 R 4 0 R]/Count 3>>",
                             {{3, "<</Type/Page/Parent 2 0 R>>"},
                              {4, "<</Type/Pages/Parent 2 0 R/Kids[5 0 R 6 0 R]/Count 2>>"},
                              {5, "<</Type/Page/Parent 4 0 R>>"},
                              {6, "<</Type/Page/Parent 4 0 R>>"}});
    // The root has two kids, one page and one node with two pages, so 3 is the root's /Count and
    // not the length of its Kids array.
    EXPECT_EQ(document->GetPageCountEx(), 3);

    auto rootless = LoadText(FileOf({{1, "<</Type/Catalog/Pages 2 0 R>>"}}, "/Size 2").text);
    // The trailer has no /Root, and -1 keeps that apart from a tree that has zero pages.
    EXPECT_EQ(rootless->GetPageCountEx(), -1);
}

}  // namespace
