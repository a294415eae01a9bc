/*
 * Checks how pages hand out their content streams and how pages and page tree nodes list the
 * XObjects named in their resources. Each test builds a small document from object text, asks a
 * page or node for a collection, and compares it with literal data or with strings of the form
 * page:name:target. The table-driven cases work on page 2 and pair each result code with the
 * expected output. Later tests search, select and sort the collected references, change the list
 * between searches, and check that references keep their pages alive after the document walk.
 * Objects must be added before the page or node that uses them is queried.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "engine/pdf/pdf_content.h"
#include "engine/pdf/pdf_content_ref.h"
#include "engine/pdf/pdf_page.h"
#include "pdf/support/page_tree_document.h"
#include "pdf/support/stream_text.h"
#include "support/case_name.h"
#include "trimora/result_codes.h"

using namespace pdftest;

namespace {

// /Length is taken from the bytes actually passed, so deflated data, which may hold zero bytes,
// gets the right count. The extra entries need their own leading blank, because they follow the
// number directly.
std::string Stream(const std::string& data, const std::string& extra = "")
{
    return "<< /Length " + std::to_string(data.size()) + extra + " >>\r\nstream\r\n" + data + "\r\nendstream";
}

// /Parent is fixed to node 1, also for pages that a test lists under another node's /Kids.
std::string PageWith(const std::string& entries) { return "<< /Type /Page /Parent 1 0 R " + entries + " >>"; }

// Content streams 5 ("q A Q") and 6 ("B") for the contents cases.
void TwoStreams(PageTreeDocument& d)
{
    d.AddPlain(5, Stream("q A Q"));
    d.AddPlain(6, Stream("B"));
}

using Build = void (*)(PageTreeDocument&);

// ---- contents of page 2 ----

struct ContentsCase {
    const char* name;
    Build build;
    HRESULT contentsResult;  // GetContents
    // Counts the items the page's /Contents holds, not the streams that could be read: an indirect
    // array counts as one, and a missing stream still counts.
    int32_t count;  // contents held
    HRESULT dataResult;  // GetContentsData
    // Null where dataResult fails; the test returns before comparing it.
    const char* data;  // joined data when dataResult succeeds
};

const ContentsCase kContentsCases[] = {
    {"one stream",
     [](PageTreeDocument& d) {
         TwoStreams(d);
         d.AddPage(2, PageWith("/Contents 5 0 R"));
     },
     S_OK, 1, S_OK, "q A Q"},
    {"array of streams joined with a line feed",
     [](PageTreeDocument& d) {
         TwoStreams(d);
         d.AddPage(2, PageWith("/Contents [5 0 R 6 0 R]"));
     },
     S_OK, 2, S_OK, "q A Q\nB"},
    {"indirect array is one content, joined the same",
     [](PageTreeDocument& d) {
         TwoStreams(d);
         d.AddPlain(7, "[5 0 R 6 0 R]");
         d.AddPage(2, PageWith("/Contents 7 0 R"));
     },
     S_OK, 1, S_OK, "q A Q\nB"},
    {"flate stream is decoded",
     [](PageTreeDocument& d) {
         d.AddPlain(5, Stream(Deflated("BT /F1 12 Tf ET"), " /Filter /FlateDecode"));
         d.AddPage(2, PageWith("/Contents 5 0 R"));
     },
     S_OK, 1, S_OK, "BT /F1 12 Tf ET"},
    {"undecodable and missing streams are passed over",
     [](PageTreeDocument& d) {
         TwoStreams(d);
         d.AddPlain(8, Stream("not deflated", " /Filter /FlateDecode"));
         // Four contents are held, but 8 cannot be inflated and 99 does not exist. The line feed
         // goes between streams that gave data, so the result has one separator and not three.
         d.AddPage(2, PageWith("/Contents [5 0 R 8 0 R 99 0 R 6 0 R]"));
     },
     S_OK, 4, S_OK, "q A Q\nB"},
    {"empty array", [](PageTreeDocument& d) { d.AddPage(2, PageWith("/Contents []")); }, S_OK, 0, S_OK, ""},
    {"non-stream object gives nothing",
     [](PageTreeDocument& d) {
         // The object exists, so a content is held, but it has no stream to give. The page reports
         // success with empty data, unlike a page that lacks /Contents.
         d.AddPlain(5, "(not a stream)");
         d.AddPage(2, PageWith("/Contents 5 0 R"));
     },
     S_OK, 1, S_OK, ""},
    {"no contents", [](PageTreeDocument& d) { d.AddPage(2, PageWith("")); }, TRIMORA_E_UNKNOWN_FORMAT, 0,
     TRIMORA_E_UNKNOWN_FORMAT, nullptr},
    {"direct dictionary is no value", [](PageTreeDocument& d) { d.AddPage(2, PageWith("/Contents << /Length 0 >>")); },
     TRIMORA_E_UNKNOWN_FORMAT, 0, TRIMORA_E_UNKNOWN_FORMAT, nullptr},
    {"array item that is no value",
     [](PageTreeDocument& d) {
         TwoStreams(d);
         // One direct array among the items makes the whole list fail; the valid reference to 5
         // before it is not handed out on its own.
         d.AddPage(2, PageWith("/Contents [5 0 R [6 0 R]]"));
     },
     TRIMORA_E_UNKNOWN_FORMAT, 0, TRIMORA_E_UNKNOWN_FORMAT, nullptr},
    {"contents that name pages",
     [](PageTreeDocument& d) {
         // Page 2 names itself and page 3, and page 3 names page 2. Reading must come to an end,
         // and since neither page is a stream the joined data is empty.
         d.AddPage(2, PageWith("/Contents [2 0 R 3 0 R]"));
         d.AddPage(3, PageWith("/Contents 2 0 R"));
     },
     S_OK, 2, S_OK, ""},
};

class PdfPageContents : public ::testing::TestWithParam<ContentsCase> {};

TEST_P(PdfPageContents, ContentsAndJoinedData)
{
    const ContentsCase& c = GetParam();
    auto document = MakePageTreeDocument();
    c.build(*document.Get());
    ComPtr<IPdfPageObject> page = document->Page(2);
    ASSERT_TRUE(page);

    ComPtr<IPdfContentCollection> contents;
    EXPECT_EQ(page->GetContents(contents.Put()), c.contentsResult);
    // A null collection is counted as 0, so a failure and an empty array look alike here; the
    // result code above tells them apart.
    EXPECT_EQ(contents ? contents->GetCount() : 0, c.count);

    ComPtr<IMemoryData> data;
    ComPtr<IPdfContentCollection> used;
    // The second argument receives the contents the data was joined from, so its count must equal
    // the one from GetContents, including contents that gave nothing.
    EXPECT_EQ(page->GetContentsData(data.Put(), used.Put()), c.dataResult);
    if (FAILED(c.dataResult)) {
        EXPECT_FALSE(data);
        return;
    }
    ASSERT_TRUE(data);
    EXPECT_EQ(TextOf(data.Get()), c.data);
    ASSERT_TRUE(used);
    EXPECT_EQ(used->GetCount(), c.count);
    if (ComPtr<IPdfPageObject> other = document->Page(3))  // a second page's cache, if any
        other->GetContentsData(data.Put(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, PdfPageContents, ::testing::ValuesIn(kContentsCases), testsupport::NamedByField{});

TEST(PdfPageContent, ContentAtIndexesTheArrayOrTheSingleReference)
{
    auto document = MakePageTreeDocument();
    TwoStreams(*document.Get());
    document->AddPage(2, PageWith("/Contents 5 0 R"));
    // Two references, of which 99 names no object. Index 1 is therefore valid but empty, while
    // index 2 is past the end.
    document->AddPage(3, PageWith("/Contents [5 0 R 99 0 R]"));

    ComPtr<IPdfContent> content;
    ASSERT_EQ(document->Page(2)->GetContentAt(0, content.Put()), S_OK);
    ComPtr<IMemoryData> data;
    EXPECT_EQ(content->GetData(data.Put(), nullptr, -1), S_OK);
    EXPECT_EQ(TextOf(data.Get()), "q A Q");
    EXPECT_EQ(content->GetObject()->GetObjectNumber(), 5);
    EXPECT_EQ(document->Page(2)->GetContentAt(1, content.Put()), TRIMORA_E_NO_MORE_ITEMS);
    // The pointer held content 0 before this call, so a failing look-up has to clear it and not
    // leave the old content in place.
    EXPECT_FALSE(content);

    // A reference that names no object still gives a content, without data.
    ASSERT_EQ(document->Page(3)->GetContentAt(1, content.Put()), S_OK);
    EXPECT_EQ(content->GetObject(), nullptr);
    EXPECT_EQ(content->GetData(data.Put(), nullptr, -1), S_FALSE);
    EXPECT_FALSE(data);
    EXPECT_EQ(document->Page(3)->GetContentAt(2, content.Put()), TRIMORA_E_NO_MORE_ITEMS);
    // A negative index does not count from the end; it is refused like one that is too large.
    EXPECT_EQ(document->Page(3)->GetContentAt(-1, content.Put()), TRIMORA_E_NO_MORE_ITEMS);
}

TEST(PdfPageContent, IndirectArrayTakesTheSeparator)
{
    auto document = MakePageTreeDocument();
    TwoStreams(*document.Get());
    // The missing 99 stands between two good streams, so a separator written for each item, and
    // not for each stream read, would show up twice in the joined text.
    document->AddPlain(7, "[5 0 R 99 0 R 6 0 R]");
    document->AddPlain(8, "[99 0 R]");
    document->AddPlain(9, "42");
    document->AddPage(2, PageWith("/Contents [7 0 R 8 0 R 9 0 R]"));
    ComPtr<IPdfContent> array;
    ASSERT_EQ(document->Page(2)->GetContentAt(0, array.Put()), S_OK);

    struct Case {
        const char* separator;
        int32_t length;
        const char* joined;
    };
    // Length -1 takes the separator up to its terminator, a null separator joins without a gap,
    // and length 1 takes just the first "-" of "--".
    for (const Case& c : {Case{" ", -1, "q A Q B"}, Case{nullptr, -1, "q A QB"}, Case{"--", 1, "q A Q-B"}}) {
        ComPtr<IMemoryData> data;
        EXPECT_EQ(array->GetData(data.Put(), c.separator, c.length), S_OK);
        EXPECT_EQ(TextOf(data.Get()), c.joined);
    }

    ComPtr<IPdfContent> nothing;
    ComPtr<IMemoryData> data;
    // Object 8 is an array whose single reference names nothing. That is a valid form without
    // data, hence S_FALSE and not an error as for the number in object 9.
    ASSERT_EQ(document->Page(2)->GetContentAt(1, nothing.Put()), S_OK);
    EXPECT_EQ(nothing->GetData(data.Put(), " ", -1), S_FALSE);  // no stream could be had
    ASSERT_EQ(document->Page(2)->GetContentAt(2, nothing.Put()), S_OK);
    EXPECT_EQ(nothing->GetData(data.Put(), " ", -1), TRIMORA_E_UNKNOWN_FORMAT);  // neither stream nor array
}

TEST(PdfPageContent, ContentsDataIsCachedUntilReleased)
{
    auto document = MakePageTreeDocument();
    TwoStreams(*document.Get());
    document->AddPage(2, PageWith("/Contents [5 0 R 6 0 R]"));
    ComPtr<IPdfPageObject> page = document->Page(2);

    ComPtr<IMemoryData> first;
    ComPtr<IPdfContentCollection> firstContents;
    ASSERT_EQ(page->GetContentsData(first.Put(), firstContents.Put()), S_OK);
    ComPtr<IMemoryData> second;
    ComPtr<IPdfContentCollection> secondContents;
    // S_FALSE is a success code and tells the caller that data and contents come from the cache.
    // The same two objects are handed out again, which the pointer comparisons check.
    EXPECT_EQ(page->GetContentsData(second.Put(), secondContents.Put()), S_FALSE);
    EXPECT_EQ(second.Get(), first.Get());
    EXPECT_EQ(secondContents.Get(), firstContents.Get());
    EXPECT_EQ(page->GetContentsData(second.Put(), nullptr), S_FALSE);

    EXPECT_EQ(page->ReleaseCachedParts(), S_OK);
    EXPECT_EQ(page->GetContentsData(second.Put(), nullptr), S_OK);
    // The first block is still held here, so a newly built one cannot have its address, and
    // unequal pointers prove that the data was joined afresh.
    EXPECT_NE(second.Get(), first.Get());
    EXPECT_EQ(TextOf(second.Get()), "q A Q\nB");
    // The contents argument may be null, as above, but the data argument is required even when a
    // cached result exists.
    EXPECT_EQ(page->GetContentsData(nullptr, nullptr), E_INVALIDARG);
}

// ---- XObject references ----

std::vector<std::string> Describe(IPdfContentRefInfoCollection* references)
{
    std::vector<std::string> out;
    for (int32_t i = 0; references && i < references->GetCount(); ++i) {
        IPdfContentRefInfo* r = references->GetItem(i);
        out.push_back(std::to_string(r->GetPage() ? r->GetPage()->GetObjectNumber() : -1) + ":" + r->GetName() + ":" +
                      std::to_string(r->GetTarget() ? r->GetTarget()->GetObjectNumber() : -1));
    }
    return out;
}

struct PageRefsCase {
    const char* name;
    const char* resources;  // page 2's entries
    HRESULT result;
    std::vector<std::string> references;
};

// TRIMORA_E_NOT_FOUND is expected where no /XObject entry can be reached, and
// TRIMORA_E_UNKNOWN_FORMAT where the entry exists but it or one of its values cannot be used. One
// bad value fails the whole list, so a good /Im1 next to a bad /Im2 is not reported. In the last
// case object 13 serves as resources and as its own XObject dictionary, so both of its keys are
// listed once and the look-up does not go round in circles.
const PageRefsCase kPageRefsCases[] = {
    {"indirect resources", "/Resources 10 0 R", S_OK, {"2:Im1:20", "2:Im2:21"}},
    {"direct resources, indirect XObject", "/Resources << /XObject 11 0 R >>", S_OK, {"2:Im1:21"}},
    {"one image listed twice", "/Resources << /XObject << /A 20 0 R /B 20 0 R >> >>", S_OK, {"2:A:20", "2:B:20"}},
    {"empty XObject", "/Resources << /XObject << >> >>", S_OK, {}},
    {"no resources", "", TRIMORA_E_NOT_FOUND, {}},
    {"resources without XObject", "/Resources << /Font << >> >>", TRIMORA_E_NOT_FOUND, {}},
    {"resources that are no dictionary", "/Resources 12 0 R", TRIMORA_E_NOT_FOUND, {}},
    {"resources naming no object", "/Resources 99 0 R", TRIMORA_E_NOT_FOUND, {}},
    {"resources that are the page itself", "/Resources 2 0 R", TRIMORA_E_NOT_FOUND, {}},
    {"XObject that is no dictionary", "/Resources << /XObject 12 0 R >>", TRIMORA_E_UNKNOWN_FORMAT, {}},
    {"XObject naming no object", "/Resources << /XObject 99 0 R >>", TRIMORA_E_UNKNOWN_FORMAT, {}},
    {"an XObject value naming no entry",
     "/Resources << /XObject << /Im1 20 0 R /Im2 99 0 R >> >>",
     TRIMORA_E_UNKNOWN_FORMAT,
     {}},
    {"an XObject value that is direct",
     "/Resources << /XObject << /Im1 << /Subtype /Image >> >> >>",
     TRIMORA_E_UNKNOWN_FORMAT,
     {}},
    {"resources whose XObject is themselves", "/Resources 13 0 R", S_OK, {"2:XObject:13", "2:Im1:20"}},
};

void AddResources(PageTreeDocument& d)
{
    // Numbers 10 to 13 are dictionaries and a plain number for the cases to point at; 20 and 21
    // are the images. 99 must stay unused, because the cases rely on it naming nothing.
    d.AddPlain(10, "<< /XObject << /Im1 20 0 R /Im2 21 0 R >> >>");
    d.AddPlain(11, "<< /Im1 21 0 R >>");
    d.AddPlain(12, "42");
    d.AddPlain(13, "<< /XObject 13 0 R /Im1 20 0 R >>");
    d.AddPlain(20, Stream("img1", " /Subtype /Image"));
    d.AddPlain(21, Stream("img2", " /Subtype /Image"));
}

class PdfPageReferences : public ::testing::TestWithParam<PageRefsCase> {};

TEST_P(PdfPageReferences, OwnResourcesOnly)
{
    const PageRefsCase& c = GetParam();
    auto document = MakePageTreeDocument();
    AddResources(*document.Get());
    document->AddPage(2, PageWith(c.resources));

    ComPtr<IPdfContentRefInfoCollection> references;
    // A start value that no case expects shows that the count is written on failure too, where it
    // has to become 0.
    UINT count = 77;
    EXPECT_EQ(document->Page(2)->GetXObjectRefInfos(references.Put(), &count), c.result);
    EXPECT_EQ(count, c.references.size());
    EXPECT_EQ(Describe(references.Get()), c.references);
    if (FAILED(c.result)) {
        EXPECT_FALSE(references);
        return;
    }
    // Pointer equality works because this document returns the same page object for each look-up;
    // with freshObjects set, as in a later test, it could not be expected.
    EXPECT_EQ(references->GetPage(), document->Page(2).Get());
    EXPECT_STREQ(references->GetName(), "XObject");
    // Each target must be the very entry in the document's table and not an equal copy, since
    // searching by target starts from such entries.
    for (int32_t i = 0; i < references->GetCount(); ++i)
        EXPECT_EQ(references->GetItem(i)->GetTarget(),
                  document->GetEntries()->FindEntry(references->GetItem(i)->GetTarget()->GetObjectNumber(), 0));
}

INSTANTIATE_TEST_SUITE_P(Cases, PdfPageReferences, ::testing::ValuesIn(kPageRefsCases), testsupport::NamedByField{});

// Root 1 over page 2, page 3 and node 4; node 4 over page 5 and page 6. Pages 2 and 5 share
// resources 10 (Im1 -> 20, Im2 -> 21); page 3 draws 20 as Im10; page 6 has no /Resources of
// its own, only node 4 has.
void SharedImages(PageTreeDocument& d)
{
    AddResources(d);
    // /Count 4 covers the pages below both nodes: 2, 3, 5 and 6.
    d.AddNode(1, "<< /Type /Pages /Kids [2 0 R 3 0 R 4 0 R] /Count 4 >>");
    d.AddPage(2, PageWith("/Resources 10 0 R"));
    d.AddPage(3, PageWith("/Resources << /XObject << /Im10 20 0 R >> >>"));
    d.AddNode(4, "<< /Type /Pages /Parent 1 0 R /Kids [5 0 R 6 0 R] /Count 2 /Resources 10 0 R >>");
    d.AddPage(5, PageWith("/Resources 10 0 R"));
    d.AddPage(6, PageWith(""));
    // No page names image 30, which gives the search tests a target that exists but has no use.
    d.AddPlain(30, Stream("unused", " /Subtype /Image"));
}

TEST(PdfPageTreeReferences, GathersEveryPageInTreeOrder)
{
    auto document = MakePageTreeDocument();
    SharedImages(*document.Get());
    ComPtr<IPdfContentRefInfoCollection> references;
    UINT count = 0;
    ASSERT_EQ(document->Node(1)->GetXObjectRefInfos(references.Put(), nullptr, &count), S_OK);
    // Page 2 gives two references, page 3 one and page 5 two. Page 6 gives none, because the
    // /Resources of node 4 are not passed down to it, and that does not fail the walk.
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(Describe(references.Get()),
              (std::vector<std::string>{"2:Im1:20", "2:Im2:21", "3:Im10:20", "5:Im1:20", "5:Im2:21"}));
    // The list spans several pages, so it has no page of its own; the individual references carry
    // theirs.
    EXPECT_EQ(references->GetPage(), nullptr);
    EXPECT_STREQ(references->GetName(), "XObject");

    // A given page list is used instead of the tree.
    ComPtr<IPdfPartCollection> pages = NewPdfPartCollection();
    // Page 3 is in the list and page 2 is not, so a walk that still followed the tree would show
    // up in the result.
    pages->Insert(document->Page(3).Get(), -1, 0, nullptr);
    pages->Insert(document->Node(4).Get(), -1, 0, nullptr);  // no page: passed over
    ASSERT_EQ(document->Node(1)->GetXObjectRefInfos(references.Put(), pages.Get(), &count), S_OK);
    EXPECT_EQ(Describe(references.Get()), (std::vector<std::string>{"3:Im10:20"}));

    // A node without /Kids holds no pages, and still hands out a list.
    document->AddNode(7, "<< /Type /Pages /Count 0 >>");
    // The out pointer still holds the list from the previous call, so the count of 0 is what shows
    // that a new, empty answer was made.
    ASSERT_EQ(document->Node(7)->GetXObjectRefInfos(references.Put(), nullptr, &count), S_OK);
    EXPECT_EQ(count, 0u);
    ASSERT_TRUE(references);
}

TEST(PdfPageTreeReferences, SelectAndFindByTarget)
{
    auto document = MakePageTreeDocument();
    SharedImages(*document.Get());
    ComPtr<IPdfContentRefInfoCollection> references;
    ASSERT_EQ(document->Node(1)->GetXObjectRefInfos(references.Put(), nullptr, nullptr), S_OK);
    IPdfXRefEntryCollection* entries = document->GetEntries();

    ComPtr<IPdfContentRefInfoCollection> uses;
    // Image 20 is used under two names on three pages; selection goes by target, so Im1 and Im10
    // both appear, in list order.
    ASSERT_EQ(references->SelectByTarget(uses.Put(), entries->FindEntry(20, 0), 0), S_OK);
    EXPECT_EQ(Describe(uses.Get()), (std::vector<std::string>{"2:Im1:20", "3:Im10:20", "5:Im1:20"}));
    // Image 21 is used on pages 2 and 5, and the first use in the list is the one returned.
    EXPECT_EQ(references->FindByTarget(entries->FindEntry(21, 0)), references->GetItem(1));

    // A target without uses is no error: the call succeeds with an empty list, while the single
    // look-up returns null.
    ASSERT_EQ(references->SelectByTarget(uses.Put(), entries->FindEntry(30, 0), 0), S_OK);
    ASSERT_TRUE(uses);
    EXPECT_EQ(uses->GetCount(), 0);
    EXPECT_EQ(references->FindByTarget(entries->FindEntry(30, 0)), nullptr);

    // The index follows changes of the list.
    references->Remove(ComPtr<IPdfContentRefInfo>(references->GetItem(0)).Get(), 0);
    EXPECT_EQ(references->FindByTarget(entries->FindEntry(20, 0)), references->GetItem(1));  // 3:Im10:20
    ComPtr<IPdfContentRefInfo> added = NewPdfContentRefInfo(document->Page(6).Get(), "X", entries->FindEntry(30, 0));
    // Inserting at 0 shifts the other items, so positions remembered from the searches above would
    // no longer fit.
    references->Insert(added.Get(), 0, 0, nullptr);
    ASSERT_EQ(references->SelectByTarget(uses.Put(), entries->FindEntry(30, 0), 0), S_OK);
    EXPECT_EQ(Describe(uses.Get()), (std::vector<std::string>{"6:X:30"}));
    // Sorting moves the new item "X" behind the "Im" names. The search must still find that same
    // object, and must find nothing once the list is cleared.
    references->Sort(PDF_CONTENT_REF_COMPARE_NAME);
    EXPECT_EQ(references->FindByTarget(entries->FindEntry(30, 0)), added.Get());
    references->Clear();
    EXPECT_EQ(references->FindByTarget(entries->FindEntry(30, 0)), nullptr);
}

TEST(PdfPageTreeReferences, SelectByPageAndName)
{
    auto document = MakePageTreeDocument();
    SharedImages(*document.Get());
    ComPtr<IPdfContentRefInfoCollection> references;
    ASSERT_EQ(document->Node(1)->GetXObjectRefInfos(references.Put(), nullptr, nullptr), S_OK);

    EXPECT_STREQ(references->FindByName("Im1")->GetName(), "Im1");
    EXPECT_EQ(references->FindByName("Im1"), references->GetItem(0));
    // Names match as a whole: "Im" finds nothing, and "Im1" does not pick up "Im10" in the
    // selection below.
    EXPECT_EQ(references->FindByName("Im"), nullptr);
    EXPECT_STREQ(references->FindByName("Im10")->GetName(), "Im10");

    ComPtr<IPdfContentRefInfoCollection> selection;
    ASSERT_EQ(references->SelectByName(selection.Put(), "Im1", 0), S_OK);
    EXPECT_EQ(Describe(selection.Get()), (std::vector<std::string>{"2:Im1:20", "5:Im1:20"}));
    ASSERT_EQ(references->SelectByPage(selection.Put(), document->Page(5).Get(), 0), S_OK);
    EXPECT_EQ(Describe(selection.Get()), (std::vector<std::string>{"5:Im1:20", "5:Im2:21"}));
    // Selecting by page gives the new list that page as its own, unlike the list gathered from the
    // tree.
    EXPECT_EQ(selection->GetPage(), document->Page(5).Get());

    // With the no-duplicate flag and comparison by target, each image is selected once.
    ASSERT_EQ(references->SelectByPage(selection.Put(), nullptr, 0), S_OK);
    EXPECT_EQ(selection->GetCount(), 0);
    // The references on pages 2 and 5 agree in name and target. Their page is not among the
    // compared fields, so the second counts as a duplicate and is left out.
    ASSERT_EQ(references->SelectByName(selection.Put(), "Im1",
                                       COLLECTION_INSERT_NO_DUPLICATE | COLLECTION_FIND_COMPARE |
                                           PDF_CONTENT_REF_COMPARE_NAME | PDF_CONTENT_REF_COMPARE_TARGET),
              S_OK);
    EXPECT_EQ(Describe(selection.Get()), (std::vector<std::string>{"2:Im1:20"}));
}

TEST(PdfContentReference, CompareAndSort)
{
    auto document = MakePageTreeDocument();
    SharedImages(*document.Get());
    IPdfXRefEntry* a = document->GetEntries()->FindEntry(20, 0);
    IPdfXRefEntry* b = document->GetEntries()->FindEntry(21, 0);
    IPdfPageObject* page = document->Page(2).Get();
    auto info = [](IPdfPageObject* p, const char* name, IPdfXRefEntry* t) { return NewPdfContentRefInfo(p, name, t); };
    // The three named references share a page and differ in name or target alone, so each
    // comparison below turns on the fields its flags select.
    ComPtr<IPdfContentRefInfo> im1a = info(page, "Im1", a);
    ComPtr<IPdfContentRefInfo> im1b = info(page, "Im1", b);
    ComPtr<IPdfContentRefInfo> im2 = info(page, "Im2", a);
    ComPtr<IPdfContentRefInfo> empty = info(nullptr, "", nullptr);

    auto compare = [](IPdfContentRefInfo* x, IPdfContentRefInfo* y, DWORD flags) {
        ComPtr<ICompareObject> comparer;
        EXPECT_EQ(x->QueryInterface(IID_ICompareObject, comparer.PutVoid()), S_OK);
        return comparer->Compare(y, flags);
    };
    // In these calls 1 compares names, 2 pages and 4 targets. The same pair is equal by name and
    // page, and becomes -1 once the target is included.
    EXPECT_EQ(compare(im1a.Get(), im1b.Get(), 1 | 2), 0);
    EXPECT_EQ(compare(im1a.Get(), im1b.Get(), 1 | 4), -1);
    EXPECT_EQ(compare(im1a.Get(), im2.Get(), 1), -1);
    // Both references have the same target, so the name decides.
    EXPECT_EQ(compare(im2.Get(), im1a.Get(), 1 | 4), 1);
    EXPECT_EQ(compare(im1a.Get(), empty.Get(), 2), 1);  // the other's page is null
    EXPECT_EQ(compare(empty.Get(), im1a.Get(), 4), -1);
    ComPtr<ICompareObject> comparer;
    ASSERT_EQ(im1a->QueryInterface(IID_ICompareObject, comparer.PutVoid()), S_OK);
    // A page object is not a reference and cannot be compared by name; the result is -1, not a
    // failure or a crash.
    EXPECT_EQ(comparer->Compare(page, 1), -1);  // no reference
    ComPtr<IUnknown> primary;
    // COM requires that asking any interface of an object for IUnknown gives the same pointer. The
    // comparer is a second interface here and must lead back to the reference itself.
    ASSERT_EQ(comparer->QueryInterface(IID_IUnknown, primary.PutVoid()), S_OK);
    EXPECT_EQ(primary.Get(), static_cast<IUnknown*>(im1a.Get()));

    EXPECT_EQ(im1a->CompareName("Im10"), -1);
    EXPECT_EQ(im2->CompareName("Im1"), 1);
    // A null name is not ordered like an empty string: the named reference answers 0 and the one
    // with an empty name answers 1.
    EXPECT_EQ(im1a->CompareName(nullptr), 0);
    EXPECT_EQ(empty->CompareName(nullptr), 1);

    // Sorting by name keeps equal names in their order.
    ComPtr<IPdfContentRefInfoCollection> list = NewPdfContentRefInfoCollection(nullptr, "XObject");
    for (IPdfContentRefInfo* item : {im2.Get(), im1b.Get(), empty.Get(), im1a.Get()})
        list->Insert(item, -1, 0, nullptr);
    list->Sort(PDF_CONTENT_REF_COMPARE_NAME);
    // The empty name sorts first. The two "Im1" references went in with target 21 before target 20
    // and stay that way round, and "Im2" moves from first to last.
    EXPECT_EQ(Describe(list.Get()), (std::vector<std::string>{"-1::-1", "2:Im1:21", "2:Im1:20", "2:Im2:20"}));
    list->Sort(PDF_CONTENT_REF_COMPARE_PAGE | PDF_CONTENT_REF_COMPARE_TARGET);  // no ordering, no harm
    EXPECT_EQ(list->GetCount(), 4);
}

// A reference keeps its page: with a document that makes a new object for every look-up, the
// pages exist only through the references once the walk is over.
TEST(PdfContentReference, KeepsItsPageAlive)
{
    auto document = MakePageTreeDocument();
    // From here on each look-up makes a new object, so nothing in the document keeps a page alive
    // on behalf of the references.
    document->freshObjects = true;
    SharedImages(*document.Get());
    document->AddPlain(40, Stream("q /Im1 Do Q"));
    // Must come after SharedImages, which adds a page 2 without /Contents; this version takes its
    // place and adds the stream read at the end.
    document->AddPage(2, PageWith("/Resources 10 0 R /Contents 40 0 R"));

    ComPtr<IPdfContentRefInfoCollection> uses;
    {
        // The full list goes away with this block, so the selection has to hold its own references
        // to the items it shares with it.
        ComPtr<IPdfContentRefInfoCollection> references;
        ASSERT_EQ(document->Node(1)->GetXObjectRefInfos(references.Put(), nullptr, nullptr), S_OK);
        ASSERT_EQ(references->SelectByTarget(uses.Put(), document->GetEntries()->FindEntry(20, 0), 0), S_OK);
    }
    // The uses of image 20 on pages 2, 3 and 5.
    ASSERT_EQ(uses->GetCount(), 3);
    IPdfPageObject* page = uses->GetItem(0)->GetPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetObjectNumber(), 2);
    ComPtr<IMemoryData> contents;
    EXPECT_EQ(page->GetContentsData(contents.Put(), nullptr), S_OK);
    EXPECT_EQ(TextOf(contents.Get()), "q /Im1 Do Q");
    // /Rotate is absent, so the default 0 comes back. The call matters because it goes through the
    // page's dictionary, which has to be alive along with the page.
    EXPECT_EQ(page->GetDictionary()->GetInteger("Rotate", 0, nullptr, nullptr, 0), 0);
}

TEST(PdfContentReference, ManyImagesAcrossManyPages)
{
    auto document = MakePageTreeDocument();
    // Pages take the numbers 1000 to 1199 and their own images 5000 to 5199. The shared image is
    // 4999, so the ranges do not meet; more than 3999 pages would run into it.
    constexpr int kPages = 200;
    std::string kids;
    for (int p = 0; p < kPages; ++p) {
        const int number = 1000 + p;
        kids += std::to_string(number) + " 0 R ";
        // Every page draws its own image and the shared one.
        document->AddPlain(5000 + p, Stream("x", " /Subtype /Image"));
        document->AddPage(number, PageWith("/Resources << /XObject << /Own " + std::to_string(5000 + p) +
                                           " 0 R /Logo 4999 0 R >> >>"));
    }
    document->AddPlain(4999, Stream("logo", " /Subtype /Image"));
    document->AddNode(1, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>");

    ComPtr<IPdfContentRefInfoCollection> references;
    UINT count = 0;
    ASSERT_EQ(document->Node(1)->GetXObjectRefInfos(references.Put(), nullptr, &count), S_OK);
    // Two references for each of the 200 pages, 400 in all: the shared image is listed once per
    // page and not merged.
    EXPECT_EQ(count, 2u * kPages);
    for (int p = 0; p < kPages; ++p) {
        ComPtr<IPdfContentRefInfoCollection> uses;
        ASSERT_EQ(references->SelectByTarget(uses.Put(), document->GetEntries()->FindEntry(5000 + p, 0), 0), S_OK);
        // Own images have the same name, "Own", on each page, so just the target can tell them
        // apart. Exactly one use must come back, on the page built in the same round: image 5007
        // belongs to page 1007.
        ASSERT_EQ(uses->GetCount(), 1);
        EXPECT_EQ(uses->GetItem(0)->GetPage()->GetObjectNumber(), 1000 + p);
    }
    ComPtr<IPdfContentRefInfoCollection> logo;
    ASSERT_EQ(references->SelectByTarget(logo.Put(), document->GetEntries()->FindEntry(4999, 0), 0), S_OK);
    // The opposite case, one target with a use on each page, so the selection must gather 200
    // references spread over the whole list.
    EXPECT_EQ(logo->GetCount(), kPages);
}

}  // namespace
