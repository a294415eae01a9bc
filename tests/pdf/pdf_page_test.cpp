/*
 * Checks how page tree nodes find pages by index, list their pages, list cross-reference entries
 * and report counts, parents and types, over small documents built in memory. Each test adds nodes
 * and pages to a PageTreeDocument under chosen object numbers, takes a node from it and compares
 * result codes, out values and the object numbers that come back. Tables pair a builder function
 * with the expected outcome, and most trees have object 1 as root. The document's lookups counter
 * is shared state, so tests that check cost set it to zero just before the call they measure.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "engine/pdf/pdf_page.h"
#include "pdf/support/page_tree_document.h"
#include "trimora/result_codes.h"

using namespace pdftest;

namespace {

// Writes a PDF array of references with generation 0: {2, 3} becomes "[2 0 R 3 0 R ]". The space
// before the bracket is harmless, since PDF arrays allow white space there.
std::string Refs(std::initializer_list<int> numbers)
{
    std::string text = "[";
    for (int n : numbers)
        text += std::to_string(n) + " 0 R ";
    return text + "]";
}

// Both arguments go in as raw PDF text, so a case can pass a reference such as "9 0 R" where an
// array or a number is usual.
std::string NodeText(const std::string& kids, const std::string& count)
{
    return "<< /Type /Pages /Kids " + kids + " /Count " + count + " >>";
}

constexpr const char* kPage = "<< /Type /Page /MediaBox [0 0 612 792] >>";

// Gives the object numbers in collection order, duplicates included. A null item, or one that does
// not answer to IPdfObject, becomes -1 and keeps its place, so a comparison fails at the right
// position. A null collection gives an empty vector, just as an empty one does.
std::vector<int> Numbers(IPdfPartCollection* parts)
{
    std::vector<int> numbers;
    for (int32_t i = 0; parts && i < parts->GetCount(); ++i) {
        ComPtr<IPdfObject> object;
        numbers.push_back(parts->GetItem(i) &&
                                  SUCCEEDED(parts->GetItem(i)->QueryInterface(IID_IPdfObject, object.PutVoid()))
                              ? object->GetObjectNumber()
                              : -1);
    }
    return numbers;
}

std::vector<int> Numbers(IPdfXRefEntryCollection* entries)
{
    std::vector<int> numbers;
    for (int32_t i = 0; entries && i < entries->GetCount(); ++i)
        numbers.push_back(entries->GetItem(i)->GetObjectNumber());
    return numbers;
}

using Build = void (*)(PageTreeDocument&);

// Root 1 over pages 2, 3, 4.
void ThreePages(PageTreeDocument& d, const char* count)
{
    // The kids stay the same whatever count says, which lets the cases set a right, too large,
    // negative or indirect count against the same three pages.
    d.AddNode(1, NodeText(Refs({2, 3, 4}), count));
    for (int n : {2, 3, 4})
        d.AddPage(n, kPage);
}

// Root 1 over node 3 and page 2; node 3 counts 4 pages but lists pages 4 and 5 only.
void NodeCountAboveItsKids(PageTreeDocument& d)
{
    // The root's 5 is the claimed 4 of node 3 plus page 2. By the counts, indexes 0 to 3 belong to
    // node 3 and index 4 is page 2, though node 3 has pages only for 0 and 1.
    d.AddNode(1, NodeText(Refs({3, 2}), "5"));
    d.AddNode(3, NodeText(Refs({4, 5}), "4"));
    for (int n : {2, 4, 5})
        d.AddPage(n, kPage);
}

// ---- GetPageAt ----

struct PageAtCase {
    const char* name;
    Build build;
    int32_t index;
    // Compared exactly, so the cases tell an index outside the stored count
    // (TRIMORA_E_NO_MORE_ITEMS) from one inside it that leads to no page
    // (TRIMORA_E_UNKNOWN_FORMAT).
    HRESULT result;
    int page;  // object number of the page found
    int lookups = -1;  // -1: not checked
};

// Rows that expect a failure set page to 0 as a filler, and the test then checks that no page was
// handed out. The lookups show which way was taken: with three kids and a count of 3, index 2
// costs one lookup, while a count of 1000000 forces a walk over pages 2, 3 and 4, which costs
// three.
const PageAtCase kPageAtCases[] = {
    {.name = "kids equal to count take the shortcut",
     .build = [](PageTreeDocument& d) { ThreePages(d, "3"); },
     .index = 2,
     .result = S_OK,
     .page = 4,
     .lookups = 1},
    {.name = "index at count",
     .build = [](PageTreeDocument& d) { ThreePages(d, "3"); },
     .index = 3,
     .result = TRIMORA_E_NO_MORE_ITEMS,
     .page = 0},
    {.name = "negative index",
     .build = [](PageTreeDocument& d) { ThreePages(d, "3"); },
     .index = -1,
     .result = TRIMORA_E_NO_MORE_ITEMS,
     .page = 0},
    {.name = "counts lead into a node",
     .build =
         [](PageTreeDocument& d) {
             // Two kids against a count of 5 rule out the shortcut. Page 2 takes index 0 and node
             // 3 covers 1 to 4, so index 3 becomes 3 - 1 = 2 inside node 3, which is page 6.
             d.AddNode(1, NodeText(Refs({2, 3}), "5"));
             d.AddPage(2, kPage);
             d.AddNode(3, NodeText(Refs({4, 5, 6, 7}), "4"));
             for (int n : {4, 5, 6, 7})
                 d.AddPage(n, kPage);
         },
     .index = 3,
     .result = S_OK,
     .page = 6},
    {.name = "shortcut into a node of one page",
     .build =
         [](PageTreeDocument& d) {
             // Two kids match the count of 2, so index 1 means the second kid directly. That kid
             // is a node, so the search must go on inside it to reach page 4.
             d.AddNode(1, NodeText(Refs({2, 3}), "2"));
             d.AddPage(2, kPage);
             d.AddNode(3, NodeText(Refs({4}), "1"));
             d.AddPage(4, kPage);
         },
     .index = 1,
     .result = S_OK,
     .page = 4},
    {.name = "count above the kids: the walk finds listed pages",
     .build = [](PageTreeDocument& d) { ThreePages(d, "1000000"); },
     .index = 2,
     .result = S_OK,
     .page = 4,
     .lookups = 3},
    {.name = "count above the kids: an index past them",
     .build = [](PageTreeDocument& d) { ThreePages(d, "1000000"); },
     .index = 3,
     .result = TRIMORA_E_UNKNOWN_FORMAT,
     .page = 0},
    {.name = "negative count holds nothing",
     .build = [](PageTreeDocument& d) { ThreePages(d, "-5"); },
     .index = 0,
     .result = TRIMORA_E_NO_MORE_ITEMS,
     .page = 0},
    {.name = "indirect count is not followed",
     .build =
         [](PageTreeDocument& d) {
             // Object 9 holds 3, but the reference is read as a count of 0, so even index 0 is
             // past the end.
             ThreePages(d, "9 0 R");
             d.AddPlain(9, "3");
         },
     .index = 0,
     .result = TRIMORA_E_NO_MORE_ITEMS,
     .page = 0},
    {.name = "node count above its kids: the page after it",
     .build = NodeCountAboveItsKids,
     .index = 4,
     .result = S_OK,
     .page = 2},
    {.name = "node count above its kids: an index it does not hold",
     .build = NodeCountAboveItsKids,
     .index = 3,
     .result = TRIMORA_E_UNKNOWN_FORMAT,
     .page = 0},
    {.name = "node with a negative count is skipped",
     .build =
         [](PageTreeDocument& d) {
             // Three kids against a count of 2 force the walk. Node 3 takes up no indexes, so page
             // 2 is index 0 and page 4 is index 1; letting -7 into the arithmetic would shift
             // both.
             d.AddNode(1, NodeText(Refs({3, 2, 4}), "2"));
             d.AddNode(3, NodeText(Refs({5}), "-7"));
             for (int n : {2, 4, 5})
                 d.AddPage(n, kPage);
         },
     .index = 1,
     .result = S_OK,
     .page = 4},
    {.name = "kid that names no object",
     .build =
         [](PageTreeDocument& d) {
             // Object 99 is never added. Index 1 lies within the count, so the answer is a format
             // error and not the end of the items.
             d.AddNode(1, NodeText(Refs({2, 99}), "2"));
             d.AddPage(2, kPage);
         },
     .index = 1,
     .result = TRIMORA_E_UNKNOWN_FORMAT,
     .page = 0},
    {.name = "kid of another kind",
     .build =
         [](PageTreeDocument& d) {
             // Object 5 exists, but it is neither a page nor a node.
             d.AddNode(1, NodeText(Refs({2, 5}), "2"));
             d.AddPage(2, kPage);
             d.AddPlain(5, "<< /Type /Font >>");
         },
     .index = 1,
     .result = TRIMORA_E_UNKNOWN_FORMAT,
     .page = 0},
    {.name = "kid that is no value is skipped",
     .build =
         [](PageTreeDocument& d) {
             // The third kid is a dictionary written straight into the array, not a reference. It
             // must not disturb the index of the pages before it.
             d.AddNode(1, NodeText("[2 0 R 3 0 R <<>>]", "2"));
             d.AddPage(2, kPage);
             d.AddPage(3, kPage);
         },
     .index = 1,
     .result = S_OK,
     .page = 3},
    {.name = "no kids",
     .build = [](PageTreeDocument& d) { d.AddNode(1, "<< /Type /Pages /Count 2 >>"); },
     .index = 0,
     .result = E_FAIL,
     .page = 0},
    {.name = "kid leads back to an ancestor",
     .build =
         [](PageTreeDocument& d) {
             // Index 1 leads to node 3, whose only kid is the root again. Without a check for
             // nodes already on the path, index 0 of the root would give page 2 and S_OK in place
             // of the error.
             d.AddNode(1, NodeText(Refs({2, 3}), "2"));
             d.AddPage(2, kPage);
             d.AddNode(3, NodeText(Refs({1}), "1"));
         },
     .index = 1,
     .result = TRIMORA_E_UNKNOWN_FORMAT,
     .page = 0},
    {.name = "node is its own kid",
     .build = [](PageTreeDocument& d) { d.AddNode(1, NodeText(Refs({1}), "1")); },
     .index = 0,
     .result = TRIMORA_E_UNKNOWN_FORMAT,
     .page = 0},
};

TEST(PdfPageTree, GetPageAtCases)
{
    for (const PageAtCase& c : kPageAtCases) {
        SCOPED_TRACE(c.name);
        // Each case must give the same answer with freshObjects off and on, so a node may not rely
        // on one of the two modes, for example when it looks for cycles.
        for (bool fresh : {false, true}) {
            SCOPED_TRACE(fresh ? "fresh objects" : "cached objects");
            auto document = MakePageTreeDocument();
            document->freshObjects = fresh;
            c.build(*document.Get());
            ComPtr<IPdfPagesObject> root = document->Node(1);
            ASSERT_TRUE(root);
            // Reset after the root is fetched, so that only the lookups made by GetPageAt are
            // counted.
            document->lookups = 0;
            // Starts out null for each run, which is what lets the check on failure show that
            // nothing was stored.
            ComPtr<IPdfPageObject> page;
            EXPECT_EQ(root->GetPageAt(c.index, page.Put()), c.result);
            if (c.result == S_OK) {
                ASSERT_TRUE(page);
                EXPECT_EQ(page->GetObjectNumber(), c.page);
            } else {
                EXPECT_FALSE(page);
            }
            if (c.lookups >= 0) {
                EXPECT_EQ(document->lookups, c.lookups);
            }
        }
    }
}

TEST(PdfPageTree, GetPageAtLeavesOutUntouchedOnFailureAndAcceptsNoOut)
{
    auto document = MakePageTreeDocument();
    ThreePages(*document.Get(), "3");
    ComPtr<IPdfPagesObject> root = document->Node(1);
    // A made-up address that is only compared and must never be dereferenced. It is a raw pointer
    // because a ComPtr would try to release it.
    IPdfPageObject* sentinel = reinterpret_cast<IPdfPageObject*>(0x10);
    IPdfPageObject* out = sentinel;
    EXPECT_EQ(root->GetPageAt(7, &out), TRIMORA_E_NO_MORE_ITEMS);
    EXPECT_EQ(out, sentinel);
    // Index 1 is valid here, so a caller can ask whether a page exists without receiving it.
    EXPECT_EQ(root->GetPageAt(1, nullptr), S_OK);
}

// ---- GetPages ----

struct PagesCase {
    const char* name;
    Build build;
    HRESULT result;
    // Expected pages in document order. On a format error these are the pages gathered before the
    // walk stopped, and they are still handed out.
    std::vector<int> pages;
    // The number of pages found, not the stored /Count. It is 0 on failure, even when pages holds
    // some.
    UINT count;
};

const PagesCase kPagesCases[] = {
    {.name = "a page and a node of two pages",
     .build =
         [](PageTreeDocument& d) {
             // A node's pages take the place of the node among its siblings: page 2 first, then 4
             // and 5 from node 3.
             d.AddNode(1, NodeText(Refs({2, 3}), "3"));
             d.AddNode(3, NodeText(Refs({4, 5}), "2"));
             for (int n : {2, 4, 5})
                 d.AddPage(n, kPage);
         },
     .result = S_OK,
     .pages = {2, 4, 5},
     .count = 3},
    {.name = "a kid that names no object keeps the pages before it",
     .build =
         [](PageTreeDocument& d) {
             // The walk stops at 99, so page 3 is not listed although it exists.
             d.AddNode(1, NodeText(Refs({2, 99, 3}), "3"));
             d.AddPage(2, kPage);
             d.AddPage(3, kPage);
         },
     .result = TRIMORA_E_UNKNOWN_FORMAT,
     .pages = {2},
     .count = 0},
    {.name = "a kid of another kind",
     .build =
         [](PageTreeDocument& d) {
             d.AddNode(1, NodeText(Refs({2, 5}), "2"));
             d.AddPage(2, kPage);
             d.AddPlain(5, "<< /Type /Font >>");
         },
     .result = TRIMORA_E_UNKNOWN_FORMAT,
     .pages = {2},
     .count = 0},
    {.name = "a node is entered whatever its count",
     .build =
         [](PageTreeDocument& d) {
             // Both counts are wrong, yet all three pages are found, because GetPages follows the
             // kids and not the counts.
             d.AddNode(1, NodeText(Refs({2, 3}), "1"));
             d.AddNode(3, NodeText(Refs({4, 5}), "0"));
             for (int n : {2, 4, 5})
                 d.AddPage(n, kPage);
         },
     .result = S_OK,
     .pages = {2, 4, 5},
     .count = 3},
    {.name = "a node without kids holds no pages",
     .build =
         [](PageTreeDocument& d) {
             d.AddNode(1, NodeText(Refs({2, 3}), "1"));
             d.AddPage(2, kPage);
             // A node below the root may lack /Kids without harm. When the node asked has no
             // usable /Kids, the call fails with E_FAIL instead.
             d.AddNode(3, "<< /Type /Pages /Count 0 >>");
         },
     .result = S_OK,
     .pages = {2},
     .count = 1},
    {.name = "a kid leads back to an ancestor",
     .build =
         [](PageTreeDocument& d) {
             d.AddNode(1, NodeText(Refs({2, 3}), "2"));
             // Page 4 is listed before the reference back to the root is met, so the partial
             // result is 2 and 4 while the count is 0.
             d.AddNode(3, NodeText(Refs({4, 1}), "1"));
             d.AddPage(2, kPage);
             d.AddPage(4, kPage);
         },
     .result = TRIMORA_E_UNKNOWN_FORMAT,
     .pages = {2, 4},
     .count = 0},
    {.name = "a shared subtree is listed once per appearance",
     .build =
         [](PageTreeDocument& d) {
             // Node 3 appears twice as a sibling, not as its own ancestor, so this is no cycle. A
             // guard that remembered every node visited, not just those on the current path, would
             // wrongly refuse it.
             d.AddNode(1, NodeText(Refs({3, 3}), "2"));
             d.AddNode(3, NodeText(Refs({4}), "1"));
             d.AddPage(4, kPage);
         },
     .result = S_OK,
     .pages = {4, 4},
     .count = 2},
    {.name = "an indirect kids array",
     .build =
         [](PageTreeDocument& d) {
             // A reference is followed for /Kids, unlike for /Count.
             d.AddNode(1, NodeText("9 0 R", "2"));
             d.AddPlain(9, Refs({2, 3}));
             d.AddPage(2, kPage);
             d.AddPage(3, kPage);
         },
     .result = S_OK,
     .pages = {2, 3},
     .count = 2},
    {.name = "a kid that is no value is skipped",
     .build =
         [](PageTreeDocument& d) {
             // A page dictionary written straight into the array is not listed, whatever its /Type
             // says.
             d.AddNode(1, NodeText("[2 0 R <</Type /Page>>]", "1"));
             d.AddPage(2, kPage);
         },
     .result = S_OK,
     .pages = {2},
     .count = 1},
};

TEST(PdfPageTree, GetPagesCases)
{
    for (const PagesCase& c : kPagesCases) {
        SCOPED_TRACE(c.name);
        for (bool fresh : {false, true}) {
            SCOPED_TRACE(fresh ? "fresh objects" : "cached objects");
            auto document = MakePageTreeDocument();
            document->freshObjects = fresh;
            c.build(*document.Get());
            ComPtr<IPdfPagesObject> root = document->Node(1);
            ASSERT_TRUE(root);
            ComPtr<IPdfPartCollection> pages;
            // No case expects 77, so a match proves that GetPages wrote the count, on failure too.
            UINT count = 77;
            EXPECT_EQ(root->GetPages(pages.Put(), &count), c.result);
            // Holds for the failing rows as well: once the walk has begun, the collection is
            // handed out even if the walk ends in an error.
            ASSERT_TRUE(pages);
            EXPECT_EQ(Numbers(pages.Get()), c.pages);
            EXPECT_EQ(count, c.count);
        }
    }
}

TEST(PdfPageTree, GetPagesWithoutKidsHandsOutNothing)
{
    auto document = MakePageTreeDocument();
    // /Kids is a number, not an array, so there is nothing to walk. No collection is made, and the
    // count still goes from 9 to 0.
    document->AddNode(1, "<< /Type /Pages /Kids 5 /Count 2 >>");
    ComPtr<IPdfPartCollection> pages;
    UINT count = 9;
    EXPECT_EQ(document->Node(1)->GetPages(pages.Put(), &count), E_FAIL);
    EXPECT_FALSE(pages);
    EXPECT_EQ(count, 0u);
}

TEST(PdfPageTree, GetPagesCountsWithoutACollection)
{
    auto document = MakePageTreeDocument();
    ThreePages(*document.Get(), "3");
    UINT count = 0;
    // The collection is optional, and the pages are counted without it.
    EXPECT_EQ(document->Node(1)->GetPages(nullptr, &count), S_OK);
    EXPECT_EQ(count, 3u);
}

// ---- GetPageEntries ----

// Root 1 over page 2 and node 3; node 3 over page 4 and node 6; node 6 over page 5.
void ThreeLevels(PageTreeDocument& d)
{
    d.AddNode(1, NodeText(Refs({2, 3}), "3"));
    d.AddNode(3, NodeText(Refs({4, 6}), "2"));
    d.AddNode(6, NodeText(Refs({5}), "1"));
    for (int n : {2, 4, 5})
        d.AddPage(n, kPage);
}

TEST(PdfPageTree, GetPageEntriesByDepth)
{
    const struct {
        // How many levels of nodes below the kids are opened: 0 lists the root's kids only, 1 adds
        // the kids of node 3, and -1 sets no limit. A depth beyond the tree, such as 5, gives the
        // same as -1. Nodes are listed along with pages, but the root is not.
        int32_t depth;
        std::vector<int> entries;
    } cases[] = {{0, {2, 3}}, {1, {2, 3, 4, 6}}, {-1, {2, 3, 4, 6, 5}}, {5, {2, 3, 4, 6, 5}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth);
        auto document = MakePageTreeDocument();
        ThreeLevels(*document.Get());
        ComPtr<IPdfXRefEntryCollection> entries;
        EXPECT_EQ(document->Node(1)->GetPageEntries(entries.Put(), c.depth), S_OK);
        EXPECT_EQ(Numbers(entries.Get()), c.entries);
    }
}

TEST(PdfPageTree, GetPageEntriesEdgeCases)
{
    const struct {
        const char* name;
        Build build;
        HRESULT result;
        std::vector<int> entries;
    } cases[] = {
        {"a kid without an entry is left out",
         [](PageTreeDocument& d) {
             // GetPages fails on such a kid, whereas here it is dropped and the call succeeds.
             d.AddNode(1, NodeText(Refs({2, 99}), "2"));
             d.AddPage(2, kPage);
         },
         S_OK,
         {2}},
        {"a count of -1 keeps to the kids",
         [](PageTreeDocument& d) {
             // The call asks for unlimited depth, but the root's count of -1 keeps it from opening
             // node 3, so page 4 is missing from the result.
             d.AddNode(1, NodeText(Refs({3}), "-1"));
             d.AddNode(3, NodeText(Refs({4}), "1"));
             d.AddPage(4, kPage);
         },
         S_OK,
         {3}},
        {"a kid leads back to an ancestor",
         [](PageTreeDocument& d) {
             d.AddNode(1, NodeText(Refs({3}), "1"));
             d.AddNode(3, NodeText(Refs({1}), "1"));
         },
         TRIMORA_E_UNKNOWN_FORMAT,
         {}},
        {"no kids", [](PageTreeDocument& d) { d.AddNode(1, "<< /Type /Pages /Count 1 >>"); }, E_FAIL, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto document = MakePageTreeDocument();
        c.build(*document.Get());
        ComPtr<IPdfXRefEntryCollection> entries;
        EXPECT_EQ(document->Node(1)->GetPageEntries(entries.Put(), -1), c.result);
        if (c.result == S_OK) {
            EXPECT_EQ(Numbers(entries.Get()), c.entries);
        } else {
            // A failed call hands out no partial collection, unlike GetPages.
            EXPECT_FALSE(entries);
        }
    }
}

// ---- depth, breadth and sharing ----

// Nodes 1..nodes in a chain, each the only kid of the one before; the last holds page nodes+1.
void Chain(PageTreeDocument& d, int nodes)
{
    for (int n = 1; n <= nodes; ++n)
        d.AddNode(n, NodeText(Refs({n + 1}), "1"));
    d.AddPage(nodes + 1, kPage);
}

TEST(PdfPageTree, PathOfSixtyFourNodesIsWalked)
{
    auto document = MakePageTreeDocument();
    // The longest path accepted: kPdfPageTreeMaxDepth nodes with the root included, and the page
    // below them.
    Chain(*document.Get(), kPdfPageTreeMaxDepth);
    ComPtr<IPdfPagesObject> root = document->Node(1);
    ComPtr<IPdfPageObject> page;
    ASSERT_EQ(root->GetPageAt(0, page.Put()), S_OK);
    EXPECT_EQ(page->GetObjectNumber(), kPdfPageTreeMaxDepth + 1);
    UINT count = 0;
    EXPECT_EQ(root->GetPages(nullptr, &count), S_OK);
    EXPECT_EQ(count, 1u);
    ComPtr<IPdfXRefEntryCollection> entries;
    EXPECT_EQ(root->GetPageEntries(entries.Put(), -1), S_OK);
    // The root is not listed, so the other kPdfPageTreeMaxDepth - 1 nodes and the one page make
    // kPdfPageTreeMaxDepth entries.
    EXPECT_EQ(entries->GetCount(), kPdfPageTreeMaxDepth);
}

TEST(PdfPageTree, DeeperTreeIsRefused)
{
    auto document = MakePageTreeDocument();
    // One node more than the limit, with no other fault in the tree, so depth alone causes the
    // refusals below.
    Chain(*document.Get(), kPdfPageTreeMaxDepth + 1);
    ComPtr<IPdfPagesObject> root = document->Node(1);
    ComPtr<IPdfPageObject> page;
    EXPECT_EQ(root->GetPageAt(0, page.Put()), TRIMORA_E_UNKNOWN_FORMAT);
    // Starts at a value other than 0 to show that the failing call resets it.
    UINT count = 5;
    EXPECT_EQ(root->GetPages(nullptr, &count), TRIMORA_E_UNKNOWN_FORMAT);
    EXPECT_EQ(count, 0u);
    ComPtr<IPdfXRefEntryCollection> entries;
    EXPECT_EQ(root->GetPageEntries(entries.Put(), -1), TRIMORA_E_UNKNOWN_FORMAT);
    // A limited depth stops before the refused level.
    EXPECT_EQ(root->GetPageEntries(entries.Put(), 10), S_OK);
    // Depth 0 gives one entry and each further level one more, so depth 10 gives objects 2 to 12,
    // which is 11 entries.
    EXPECT_EQ(entries->GetCount(), 11);
}

constexpr int kFlatPages = 10000;

// Adds kFlatPages pages whatever count is, as count only sets the stored /Count. The pages are
// objects 2 to 10001, so the page at index i has number i + 2.
void FlatTree(PageTreeDocument& d, int count)
{
    std::string kids = "[";
    for (int n = 2; n < kFlatPages + 2; ++n) {
        kids += std::to_string(n) + " 0 R ";
        d.AddPage(n, kPage);
    }
    d.AddNode(1, NodeText(kids + "]", std::to_string(count)));
}

TEST(PdfPageTree, FlatKidsAreReadInOneWalk)
{
    auto document = MakePageTreeDocument();
    FlatTree(*document.Get(), kFlatPages);
    ComPtr<IPdfPagesObject> root = document->Node(1);

    document->lookups = 0;
    ComPtr<IPdfPartCollection> pages;
    UINT count = 0;
    ASSERT_EQ(root->GetPages(pages.Put(), &count), S_OK);
    EXPECT_EQ(count, static_cast<UINT>(kFlatPages));
    // One lookup for each kid. Finding every page by its own walk from the first kid would take 1
    // + 2 + ... + 10000 = 50005000.
    EXPECT_EQ(document->lookups, kFlatPages);
    const std::vector<int> numbers = Numbers(pages.Get());
    ASSERT_EQ(numbers.size(), static_cast<size_t>(kFlatPages));
    EXPECT_EQ(numbers.front(), 2);
    EXPECT_EQ(numbers.back(), kFlatPages + 1);

    document->lookups = 0;
    ComPtr<IPdfPageObject> page;
    ASSERT_EQ(root->GetPageAt(kFlatPages - 1, page.Put()), S_OK);
    EXPECT_EQ(page->GetObjectNumber(), kFlatPages + 1);
    // The count equals the number of kids, so even the last index is reached directly.
    EXPECT_EQ(document->lookups, 1);

    ComPtr<IPdfXRefEntryCollection> entries;
    ASSERT_EQ(root->GetPageEntries(entries.Put(), -1), S_OK);
    EXPECT_EQ(entries->GetCount(), kFlatPages);
}

TEST(PdfPageTree, FlatKidsWithAWrongCountAreWalkedOnce)
{
    auto document = MakePageTreeDocument();
    // One more than the kids, which turns the shortcut off.
    FlatTree(*document.Get(), kFlatPages + 1);
    ComPtr<IPdfPagesObject> root = document->Node(1);
    document->lookups = 0;
    ComPtr<IPdfPageObject> page;
    ASSERT_EQ(root->GetPageAt(kFlatPages - 1, page.Put()), S_OK);
    EXPECT_EQ(page->GetObjectNumber(), kFlatPages + 1);
    // Index 9999 is the last kid, so the walk looks up all 10000 kids, each once.
    EXPECT_EQ(document->lookups, kFlatPages);
    // Index 10000 is below the stored count of 10001, so the missing page is a format error and
    // not the end of the items.
    EXPECT_EQ(root->GetPageAt(kFlatPages, page.Put()), TRIMORA_E_UNKNOWN_FORMAT);
}

// Nodes 1..levels, each listing the next one twice: 2^levels appearances of one page.
TEST(PdfPageTree, SharedSubtreesCannotMultiplyTheWork)
{
    // Only 41 objects, but 2^40 paths, over a million million. There is no cycle to detect, so a
    // walk without a limit on its total work would not end in useful time.
    constexpr int kLevels = 40;
    auto document = MakePageTreeDocument();
    for (int n = 1; n <= kLevels; ++n)
        document->AddNode(n, NodeText(Refs({n + 1, n + 1}), "2"));
    document->AddPage(kLevels + 1, kPage);
    ComPtr<IPdfPagesObject> root = document->Node(1);

    document->lookups = 0;
    UINT count = 0;
    EXPECT_EQ(root->GetPages(nullptr, &count), TRIMORA_E_UNKNOWN_FORMAT);
    // The bound is computed from the document, so this check follows any change in how
    // PdfPageTreeKidBudget works it out.
    EXPECT_LE(document->lookups, static_cast<int>(PdfPageTreeKidBudget(document.Get())) + 2);
    ComPtr<IPdfXRefEntryCollection> entries;
    EXPECT_EQ(root->GetPageEntries(entries.Put(), -1), TRIMORA_E_UNKNOWN_FORMAT);
    // Finding one page follows one path.
    ComPtr<IPdfPageObject> page;
    // Whichever kid is taken at each level, the path ends at object 41, so the search needs no
    // walk over the repeated subtrees.
    EXPECT_EQ(root->GetPageAt(1, page.Put()), S_OK);
    EXPECT_EQ(page->GetObjectNumber(), kLevels + 1);
}

// ---- counts, parents, classes ----

TEST(PdfPageTree, GetPageCountReadsTheStoredCount)
{
    // Values outside the int32_t range are clamped to its nearest end, not wrapped. A negative
    // count is returned as stored, and anything that is not a direct number gives 0.
    const struct {
        const char* count;
        int32_t expected;
    } cases[] = {{"3", 3},     {"-4", -4},   {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN},
                 {"9 0 R", 0}, {"/Three", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        auto document = MakePageTreeDocument();
        document->AddNode(1, NodeText("[]", c.count));
        // Holds 7 so that following the reference "9 0 R" would show up as 7 in place of the
        // expected 0.
        document->AddPlain(9, "7");
        EXPECT_EQ(document->Node(1)->GetPageCount(), c.expected);
    }
    auto document = MakePageTreeDocument();
    document->AddNode(1, "<< /Type /Pages /Kids [] >>");
    EXPECT_EQ(document->Node(1)->GetPageCount(), 0);
}

TEST(PdfPageTree, GetParentNamesTheEntryOfParent)
{
    auto document = MakePageTreeDocument();
    document->AddNode(3, NodeText(Refs({2, 4, 5}), "3"));
    document->AddPage(2, "<< /Type /Page /Parent 3 0 R >>");
    // Listed in the kids of node 3 but without a /Parent of its own. GetParent must then give
    // null, which shows that it does not search the tree for the parent.
    document->AddPage(4, kPage);
    // A /Parent that names an object without an entry also gives null.
    document->AddPage(5, "<< /Type /Page /Parent 99 0 R >>");
    document->AddNode(6, "<< /Type /Pages /Parent 3 0 R /Kids [] /Count 0 >>");

    IPdfXRefEntry* parent = document->Page(2)->GetParent();
    ASSERT_NE(parent, nullptr);
    // Compares pointers: the result is the document's own entry for object 3, not a copy with the
    // same number.
    EXPECT_EQ(parent, document->GetEntries()->FindEntry(3, 0));
    EXPECT_EQ(document->Page(4)->GetParent(), nullptr);
    EXPECT_EQ(document->Page(5)->GetParent(), nullptr);
    EXPECT_EQ(document->Node(6)->GetParent(), parent);
    EXPECT_EQ(document->Node(3)->GetParent(), nullptr);
}

TEST(PdfPageTree, ClassesAnswerTheirTypesAndKeepTheirText)
{
    auto document = MakePageTreeDocument();
    document->AddPage(2, kPage);
    document->AddNode(3, NodeText(Refs({2}), "1"));
    ComPtr<IPdfPageObject> page = document->Page(2);
    ComPtr<IPdfPagesObject> node = document->Node(3);
    ASSERT_TRUE(page && node);
    EXPECT_EQ(page->GetPartType(), PDF_PART_PAGE);
    EXPECT_EQ(node->GetPartType(), PDF_PART_PAGES);

    ComPtr<IPdfObject> object;
    EXPECT_EQ(page->QueryInterface(IID_IPdfObject, object.PutVoid()), S_OK);
    ComPtr<IPdfPagesObject> notANode;
    // Pages and nodes must not answer to each other's interface, since a caller may use
    // QueryInterface to tell them apart. The exact error code is left open.
    EXPECT_NE(page->QueryInterface(IID_IPdfPagesObject, notANode.PutVoid()), S_OK);
    ComPtr<IPdfPageObject> notAPage;
    EXPECT_NE(node->QueryInterface(IID_IPdfPageObject, notAPage.PutVoid()), S_OK);

    EXPECT_EQ(page->ReleaseCachedParts(), S_OK);
    // S_FALSE is a success code too, so SUCCEEDED would not tell the node's answer from the page's
    // S_OK. Hence the exact comparison.
    EXPECT_EQ(node->ReleaseCachedParts(), S_FALSE);
    EXPECT_EQ(page->FourthReserved(), 0);

    ComPtr<IMemoryData> text;
    ASSERT_EQ(page->GetTextData(text.Put()), S_OK);
    // The dictionary comes back byte for byte as it was added, between an object header and
    // endobj, with CR LF line ends.
    EXPECT_EQ(TextOf(text.Get()), std::string("2 0 obj\r\n") + kPage + "\r\nendobj\r\n");
    // Checked last, so it also shows that the reads above, ReleaseCachedParts included, do not
    // mark the page as changed.
    EXPECT_FALSE(page->IsModified());
}

}  // namespace
