/*
 * Finds, collects and counts the pages below a page tree node, and reads a page's content streams
 * and XObject references. The tree functions load kids by reference through the document and share
 * one PageTreeWalk per call, which refuses cycles, overlong paths and an excess of kids, so a
 * malformed tree ends in an error code and not in endless work. GetPageAt descends a single path
 * guided by /Count, while GetPages and GetPageEntries recurse over the subtree. A page caches its
 * joined contents data until ReleaseCachedParts drops it. Optional out parameters are cleared
 * first, so a caller can test them after a failure.
 */
#include "engine/pdf/pdf_page.h"

#include <array>
#include <cstdint>
#include <limits>

#include "engine/pdf/pdf_content.h"
#include "engine/pdf/pdf_content_ref.h"
#include "engine/pdf/pdf_part_collection.h"
#include "engine/pdf/pdf_part_values.h"
#include "engine/pdf/pdf_xref_entry.h"
#include "trimora/pdf_array.h"
#include "trimora/pdf_dictionary.h"
#include "trimora/pdf_value.h"
#include "trimora/pdf_xref_entry.h"
#include "trimora/result_codes.h"

namespace {

// Lower bound of the kid budget, 65536, which also serves a call without a document.
constexpr UINT kKidBudgetFloor = 1u << 16;

// The nodes on the current path of a walk and the kids met so far. A node is known by its
// object number and generation, so that a document that hands out a fresh object for every
// look-up still shows a cycle; objects without a number are known by their address.
class PageTreeWalk {
public:
    // The budget is read once here, so a change in the document's object count during the walk
    // does not move the limit.
    explicit PageTreeWalk(IPdfDocument* document) noexcept : m_budget(PdfPageTreeKidBudget(document)) {}

    // False when the node is on the path already or the path is full.
    bool Enter(IPdfObject* node) noexcept
    {
        // The pointer in the key is only compared, never followed, and the walk takes no reference
        // on the node.
        const Key key{node->GetObjectNumber(), node->GetGeneration(), node};
        for (size_t i = 0; i < m_depth; ++i)
            if (Same(m_path[i], key))
                return false;
        // A full path gives the same answer as a cycle, and callers turn both into
        // TRIMORA_E_UNKNOWN_FORMAT. This also bounds the recursion of CollectPages and
        // CollectEntries to kPdfPageTreeMaxDepth nodes.
        if (m_depth == m_path.size())
            return false;
        m_path[m_depth++] = key;
        return true;
    }

    // Once a node has left the path it may be entered again through another branch. Only a node
    // below itself is refused here; repeated subtrees are limited by the kid budget.
    void Leave() noexcept
    {
        if (m_depth)
            --m_depth;
    }

    // False once the walk has met more kids than the budget allows.
    bool Meet(UINT kids) noexcept
    {
        // The total is never lowered by Leave, so it covers the whole walk and not just the
        // current path. With a budget of 65536, a first node of 40000 kids passes and a second one
        // of 40000 brings the total to 80000 and fails. Sixty-four bits keep the sum of UINT
        // counts from wrapping before the test.
        m_met += kids;
        return m_met <= m_budget;
    }

private:
    struct Key {
        int32_t number;
        int32_t generation;
        IPdfObject* object;
    };

    // Two separately loaded objects 12 0 are the same node, but two objects with number -1 are the
    // same only at the same address. Testing a.number alone is enough, since b.number must equal
    // it.
    static bool Same(const Key& a, const Key& b) noexcept
    {
        if (a.object == b.object)
            return true;
        return a.number >= 0 && a.number == b.number && a.generation == b.generation;
    }

    // Only the first m_depth keys are in use; slots beyond that may hold keys left from nodes
    // already passed.
    std::array<Key, kPdfPageTreeMaxDepth> m_path{};
    size_t m_depth = 0;
    uint64_t m_met = 0;
    uint64_t m_budget;
};

// Enters a node for the lifetime of the guard.
class PathStep {
public:
    // The outcome of Enter is kept because the destructor may call Leave only for a step that
    // succeeded. Otherwise a refused node would take its parent's key off the path.
    PathStep(PageTreeWalk& walk, IPdfObject* node) noexcept : m_walk(walk), m_entered(walk.Enter(node)) {}
    ~PathStep()
    {
        if (m_entered)
            m_walk.Leave();
    }
    // A copy would call Leave a second time for one Enter.
    PathStep(const PathStep&) = delete;
    PathStep& operator=(const PathStep&) = delete;
    bool Entered() const noexcept { return m_entered; }

private:
    PageTreeWalk& m_walk;
    bool m_entered;
};

// Saturates instead of cutting off high bits: 5000000000 becomes 2147483647, where a plain cast
// would give the plausible but false 705032704.
int32_t ClampToInt32(INT64 value) noexcept
{
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// /Count of the node's own dictionary, not followed when indirect.
int32_t NodeCount(IPdfObject* node) noexcept
{
    IPdfDictionary* dictionary = node->GetDictionary();
    if (!dictionary)
        return 0;
    // The number comes from the file and is checked against nothing here. It may be negative or
    // disagree with the kids, so callers must handle both.
    return ClampToInt32(dictionary->GetInteger("Count", 0, nullptr, nullptr, 0));
}

// The node's /Kids array; an indirect array is followed. Null when there is none.
ComPtr<IPdfArray> KidsArray(IPdfObject* node) noexcept
{
    IPdfDictionary* dictionary = node->GetDictionary();
    if (!dictionary)
        return nullptr;
    ComPtr<IPdfPartBase> value;
    if (FAILED(dictionary->GetValue("Kids", value.Put(), node->GetDocument(), 0, true)) || !value)
        return nullptr;
    ComPtr<IPdfArray> array;
    if (FAILED(value->QueryInterface(IID_IPdfArray, array.PutVoid())))
        return nullptr;
    return array;
}

// The kids as items in groups of three ("n g R"), from one walk over the array.
HRESULT KidItems(IPdfObject* node, ComPtr<IPdfPartCollection>& items) noexcept
{
    // Cleared first so that a failure cannot leave the items of an earlier node behind. A missing
    // /Kids and a failed split both come back as E_FAIL.
    items.Reset();
    const ComPtr<IPdfArray> kids = KidsArray(node);
    if (!kids || FAILED(kids->GetItems(items.Put(), 3)) || !items)
        return E_FAIL;
    return S_OK;
}

// The kinds differ in how a walk treats them. NotValue is skipped by the full walks, Missing is a
// value that led to no object, and Other is an object that is neither a usable page nor a usable
// node. Missing and Other end CollectPages with an error, because the page count would no longer
// be reliable.
enum class KidKind { NotValue, Missing, Page, Node, Other };

// Holds its own reference to the object, which is set only for Page, Node and Other.
struct Kid {
    KidKind kind = KidKind::Missing;
    ComPtr<IPdfObject> object;
};

// A kid item read through the document: the object its reference names and its kind.
Kid ReadKid(IPdfDocument* document, IPdfPartBase* item) noexcept
{
    // The kind starts as Missing, so the early returns below report a reference that cannot be
    // resolved without setting anything.
    Kid kid;
    ComPtr<IPdfValue> value;
    if (!item || FAILED(item->QueryInterface(IID_IPdfValue, value.PutVoid()))) {
        kid.kind = KidKind::NotValue;
        return kid;
    }
    if (!document || !item->GetConstText())
        return kid;
    if (FAILED(document->GetObjectByReference(item->GetConstText(), static_cast<int32_t>(item->GetDataLength()),
                                              kid.object.Put())) ||
        !kid.object)
        return kid;
    ComPtr<IUnknown> typed;
    // The part type and the interface must agree. An object that calls itself a page but does not
    // offer IPdfPageObject becomes Other, so callers can rely on the interface for Page and Node.
    // The queried pointer serves only as this test and is released on return.
    switch (kid.object->GetPartType()) {
    case PDF_PART_PAGE:
        kid.kind =
            SUCCEEDED(kid.object->QueryInterface(IID_IPdfPageObject, typed.PutVoid())) ? KidKind::Page : KidKind::Other;
        break;
    case PDF_PART_PAGES:
        kid.kind = SUCCEEDED(kid.object->QueryInterface(IID_IPdfPagesObject, typed.PutVoid())) ? KidKind::Node
                                                                                               : KidKind::Other;
        break;
    default: kid.kind = KidKind::Other;
    }
    return kid;
}

// With a null out the call still checks that the object is a page, so GetPageAt can be used just
// to test an index. Otherwise the caller receives its own reference.
HRESULT HandOutPage(IPdfObject* object, IPdfPageObject** out) noexcept
{
    ComPtr<IPdfPageObject> page;
    if (FAILED(object->QueryInterface(IID_IPdfPageObject, page.PutVoid())) || !page)
        return TRIMORA_E_UNKNOWN_FORMAT;
    if (out)
        *out = page.Detach();
    return S_OK;
}

// Appends every page below node, depth first. A node without a /Kids array holds no pages
// unless it is the node the walk started at (first).
HRESULT CollectPages(IPdfObject* node, bool first, IPdfPartCollection* pages, UINT& count, PageTreeWalk& walk)
{
    // The guard takes the node off the path on every return below, including the error returns
    // inside the loop.
    PathStep step(walk, node);
    if (!step.Entered())
        return TRIMORA_E_UNKNOWN_FORMAT;
    ComPtr<IPdfPartCollection> items;
    // Further down, a node without kids is simply empty. At the start it means that there is no
    // tree to read, which the caller has to learn.
    if (FAILED(KidItems(node, items)))
        return first ? E_FAIL : S_OK;
    const int32_t n = items->GetCount();
    // Charged before the first kid is loaded, so an oversized array is refused without resolving
    // its references.
    if (!walk.Meet(static_cast<UINT>(n)))
        return TRIMORA_E_UNKNOWN_FORMAT;
    IPdfDocument* document = node->GetDocument();
    for (int32_t i = 0; i < n; ++i) {
        const Kid kid = ReadKid(document, items->GetItem(i));
        switch (kid.kind) {
        case KidKind::NotValue: continue;
        case KidKind::Page:
            // Pages are inserted as they are met, so those found before a later error stay in the
            // collection. GetPages and the tree's GetXObjectRefInfos build on this.
            if (pages && pages->Insert(kid.object.Get(), -1, 0, nullptr) < 0)
                return E_OUTOFMEMORY;
            // Counts even when pages is null, which lets a caller ask for the number alone.
            ++count;
            continue;
        case KidKind::Node:
            // The same collection, counter and walk go down, so page order follows the kids and
            // the budget spans all levels.
            if (const HRESULT hr = CollectPages(kid.object.Get(), false, pages, count, walk); FAILED(hr))
                return hr;
            continue;
        case KidKind::Missing:
        case KidKind::Other: return TRIMORA_E_UNKNOWN_FORMAT;
        }
    }
    return S_OK;
}

// Appends the entries of node's kids, then those of each kid node's subtree down to depth
// more levels. A node without a /Kids array adds nothing unless the walk started at it.
HRESULT CollectEntries(IPdfObject* node, bool first, int32_t depth, IPdfXRefEntryCollection* result, PageTreeWalk& walk)
{
    // The order differs from CollectPages: a node's kids all come before anything below them. For
    // kids A and B, with C below A, the result is A, B, C. Entries of intermediate nodes are
    // included along with those of pages.
    PathStep step(walk, node);
    if (!step.Entered())
        return TRIMORA_E_UNKNOWN_FORMAT;
    const ComPtr<IPdfArray> kids = KidsArray(node);
    if (!kids)
        return first ? E_FAIL : S_OK;
    IPdfDocument* document = node->GetDocument();
    IPdfXRefEntryCollection* entries = document ? document->GetEntries() : nullptr;
    if (!entries)
        return E_FAIL;
    ComPtr<IPdfXRefEntryCollection> selection;
    // The call's own result is not looked at; an empty selection pointer is what signals failure.
    entries->SelectByReferences(selection.Put(), kids.Get(), 0);
    if (!selection)
        return E_OUTOFMEMORY;
    const int32_t n = selection->GetCount();
    if (!walk.Meet(static_cast<UINT>(n)))
        return TRIMORA_E_UNKNOWN_FORMAT;
    // AddFrom is judged by the growth of the collection. If 10 entries were there and 4 are added,
    // anything but 14 counts as a failure, so entries must not be merged or dropped on the way.
    const int32_t before = result->GetCount();
    result->AddFrom(selection.Get(), 0);
    if (result->GetCount() != before + n)
        return E_OUTOFMEMORY;
    // The kids' entries are already in the result, so stopping here only leaves out the deeper
    // levels. A /Count of -1 stops the descent just as an exhausted depth does.
    if (depth == 0 || NodeCount(node) == -1 || n == 0)
        return S_OK;
    ComPtr<IPdfPartCollection> objects;
    if (const HRESULT hr = document->LoadObjects(selection.Get(), objects.Put()); FAILED(hr))
        return hr;
    if (!objects)
        return S_OK;
    // A negative depth is passed on unchanged and means no limit apart from the walk's own. Depth
    // 1 becomes 0 for the kids, so the result holds two levels: the kids and their kids.
    const int32_t next = depth < 0 ? depth : depth - 1;
    const int32_t loaded = objects->GetCount();
    for (int32_t i = 0; i < loaded; ++i) {
        IPdfPartBase* item = objects->GetItem(i);
        ComPtr<IPdfPagesObject> child;
        // Loaded objects that are no page tree nodes, such as pages, have nothing to descend into,
        // and their entries were added above.
        if (!item || FAILED(item->QueryInterface(IID_IPdfPagesObject, child.PutVoid())) || !child)
            continue;
        if (const HRESULT hr = CollectEntries(child.Get(), false, next, result, walk); FAILED(hr))
            return hr;
    }
    return S_OK;
}

// /Parent of the own dictionary, not followed, looked up in the document's entry list.
IPdfXRefEntry* ParentEntry(IPdfObject* object) noexcept
{
    IPdfDictionary* dictionary = object->GetDictionary();
    IPdfDocument* document = object->GetDocument();
    if (!dictionary || !document)
        return nullptr;
    ComPtr<IPdfPartBase> value;
    // The reference text itself is needed, because the entry list is searched by it. Following it
    // would load the parent object for nothing.
    if (FAILED(dictionary->GetValue("Parent", value.Put(), nullptr, 0, false)) || !value)
        return nullptr;
    ComPtr<IPdfValue> scalar;
    if (FAILED(value->QueryInterface(IID_IPdfValue, scalar.PutVoid())) || !value->GetConstText())
        return nullptr;
    IPdfXRefEntryCollection* entries = document->GetEntries();
    if (!entries)
        return nullptr;
    // The entry is passed on as a plain pointer; no reference is added here.
    return entries->FindByReference(value->GetConstText(), static_cast<int32_t>(value->GetDataLength()));
}

// What GetContentsData puts between every two content streams.
constexpr const char* kContentsSeparator = "\n";

// /Contents of the page's own dictionary, not resolved; false when there is none.
bool ContentsValue(IPdfObject* page, ComPtr<IPdfPartBase>& value) noexcept
{
    IPdfDictionary* dictionary = page->GetDictionary();
    return dictionary && SUCCEEDED(dictionary->GetValue("Contents", value.Put(), nullptr, 0, false)) && value;
}

// A content for one /Contents item: the object its reference names, or none when it names
// no object. An item that is no value is TRIMORA_E_UNKNOWN_FORMAT. A page named as contents
// is taken as no object: it has no stream, and holding it would let a page's contents cache
// hold the page itself (a reference cycle that is never freed).
HRESULT ContentOfItem(IPdfDocument* document, IPdfPartBase* item, ComPtr<IPdfContent>& content) noexcept
{
    ComPtr<IPdfValue> scalar;
    if (!item || FAILED(item->QueryInterface(IID_IPdfValue, scalar.PutVoid())) || !scalar)
        return TRIMORA_E_UNKNOWN_FORMAT;
    ComPtr<IPdfObject> object;
    // The result is deliberately not tested: a failed look-up leaves object empty, and the item
    // still yields a content without an object. That keeps content positions in step with the
    // positions in /Contents.
    if (document && item->GetConstText())
        document->GetObjectByReference(item->GetConstText(), static_cast<int32_t>(item->GetDataLength()), object.Put());
    if (object && object->GetPartType() == PDF_PART_PAGE)
        object.Reset();
    content = NewPdfContent(object.Get());
    return content ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

UINT PdfPageTreeKidBudget(IPdfDocument* document) noexcept
{
    // With 1000 objects the budget is 65536, with 200000 it is 200000. The test for a positive
    // count comes before the cast, since -1 as UINT would be 4294967295 and lift the limit.
    const int32_t objects = document ? document->GetObjectCount() : 0;
    return objects > 0 && static_cast<UINT>(objects) > kKidBudgetFloor ? static_cast<UINT>(objects) : kKidBudgetFloor;
}

// ---- CPdfPageObject ----

CPdfPageObject::~CPdfPageObject()
{
    m_contents.Reset();
    m_contentsData.Reset();
}

// Both caches go together, so the next GetContentsData builds them anew from the current /Contents
// and answers with the result of the join, not S_FALSE.
HRESULT CPdfPageObject::ReleaseCachedParts()
{
    m_contents.Reset();
    m_contentsData.Reset();
    return S_OK;
}

HRESULT CPdfPageObject::GetContentAt(int32_t index, IPdfContent** out)
{
    if (out)
        *out = nullptr;
    ComPtr<IPdfPartBase> value;
    if (!ContentsValue(this, value))
        return TRIMORA_E_UNKNOWN_FORMAT;
    ComPtr<IPdfPartBase> item;
    ComPtr<IPdfArray> array;
    // A /Contents that is not an array is treated as a list of one item, for which only index 0
    // exists.
    if (SUCCEEDED(value->QueryInterface(IID_IPdfArray, array.PutVoid())) && array) {
        // Any failure to get the item counts as the end of the list, so a caller may loop with a
        // rising index until TRIMORA_E_NO_MORE_ITEMS.
        if (index < 0 || FAILED(array->GetItemPart(index, item.Put(), nullptr, 3)) || !item)
            return TRIMORA_E_NO_MORE_ITEMS;
    } else {
        if (index != 0)
            return TRIMORA_E_NO_MORE_ITEMS;
        item = value;
    }
    ComPtr<IPdfContent> content;
    if (const HRESULT hr = ContentOfItem(GetDocument(), item.Get(), content); FAILED(hr))
        return hr;
    if (out)
        *out = content.Detach();
    return S_OK;
}

// As GetContentAt for index 0, 1, 2 ... until the items run out, but over one walk of the
// array, so that a long /Contents array costs linear time.
HRESULT CPdfPageObject::GetContents(IPdfContentCollection** out)
{
    if (out)
        *out = nullptr;
    ComPtr<IPdfContentCollection> contents = NewPdfContentCollection();
    if (!contents)
        return E_OUTOFMEMORY;
    ComPtr<IPdfPartBase> value;
    if (!ContentsValue(this, value))
        return TRIMORA_E_UNKNOWN_FORMAT;
    ComPtr<IPdfPartCollection> items;
    ComPtr<IPdfArray> array;
    if (SUCCEEDED(value->QueryInterface(IID_IPdfArray, array.PutVoid())) && array) {
        if (FAILED(array->GetItems(items.Put(), 3)) || !items)
            return E_OUTOFMEMORY;
    } else {
        // A single value is wrapped in a collection so that the loop below serves both forms.
        items = NewPdfPartCollection();
        if (!items || items->Insert(value.Get(), -1, 0, nullptr) < 0)
            return E_OUTOFMEMORY;
    }
    IPdfDocument* document = GetDocument();
    const int32_t n = items->GetCount();
    for (int32_t i = 0; i < n; ++i) {
        ComPtr<IPdfContent> content;
        // One bad item fails the whole call. The contents made so far are released with the local
        // collection, and out stays null.
        if (const HRESULT hr = ContentOfItem(document, items->GetItem(i), content); FAILED(hr))
            return hr;
        if (contents->Insert(content.Get(), -1, 0, nullptr) < 0)
            return E_OUTOFMEMORY;
    }
    if (out)
        *out = contents.Detach();
    return S_OK;
}

HRESULT CPdfPageObject::GetContentsData(IMemoryData** data, IPdfContentCollection** contents)
{
    if (contents)
        *contents = nullptr;
    if (!data)
        return E_INVALIDARG;
    *data = nullptr;
    // A cached result is marked by S_FALSE, which is still a success code, so callers should test
    // with FAILED or SUCCEEDED and not compare with S_OK.
    if (m_contentsData) {
        m_contentsData.CopyTo(data);
        if (contents)
            m_contents.CopyTo(contents);
        return S_FALSE;
    }
    ComPtr<IPdfContentCollection> collection;
    if (const HRESULT hr = GetContents(collection.Put()); FAILED(hr))
        return hr;
    // Handed out before the join, so a caller that asked for the contents has them even when
    // GetData fails.
    if (contents)
        collection.CopyTo(contents);
    ComPtr<IMemoryData> joined;
    // The separator keeps tokens of neighbouring streams apart: without it a stream ending in "12"
    // and one starting with "0 Td" would read as "120 Td".
    const HRESULT hr = collection->GetData(joined.Put(), kContentsSeparator, -1);
    if (FAILED(hr))
        return hr;
    // Both members are set only after a successful join and from the same collection, so a cache
    // hit never pairs data with the wrong contents. The cache keeps one reference to the data and
    // the caller gets another.
    m_contents = collection;
    m_contentsData = joined;
    *data = joined.Detach();
    // The code of GetData is returned as it is, so a success code other than S_OK reaches the
    // caller on this first call.
    return hr;
}

HRESULT CPdfPageObject::GetXObjectRefInfos(IPdfContentRefInfoCollection** out, UINT* count)
{
    if (out)
        *out = nullptr;
    if (count)
        *count = 0;
    IPdfDocument* document = GetDocument();
    IPdfXRefEntryCollection* entries = document ? document->GetEntries() : nullptr;
    if (!entries)
        return E_FAIL;
    ComPtr<IPdfPartBase> resourcesHolder;
    IPdfDictionary* resources = ResolvedDictionary(GetDictionary(), "Resources", document, resourcesHolder);
    if (!resources)
        return TRIMORA_E_NOT_FOUND;
    // Separates two cases: resources without an /XObject key are TRIMORA_E_NOT_FOUND, while a key
    // that leads to no dictionary is TRIMORA_E_UNKNOWN_FORMAT.
    if (resources->HasKey("XObject") != S_OK)
        return TRIMORA_E_NOT_FOUND;
    ComPtr<IPdfPartBase> xobjectHolder;
    IPdfDictionary* xobjects = ResolvedDictionary(resources, "XObject", document, xobjectHolder);
    if (!xobjects)
        return TRIMORA_E_UNKNOWN_FORMAT;
    ComPtr<IPdfKeyValueCollection> values;
    if (FAILED(xobjects->GetKeyValues(values.Put(), nullptr, nullptr)) || !values)
        return TRIMORA_E_UNKNOWN_FORMAT;
    ComPtr<IPdfContentRefInfoCollection> references;
    // Without out no collection is built, but the loop still checks every reference, so a call for
    // the count alone fails on the same malformed values.
    if (out) {
        references = NewPdfContentRefInfoCollection(this, "XObject");
        if (!references)
            return E_OUTOFMEMORY;
    }
    const int32_t n = values->GetCount();
    UINT found = 0;
    for (int32_t i = 0; i < n; ++i) {
        IPdfKeyValue* keyValue = values->GetItem(i);
        IPdfPartBase* value = keyValue ? keyValue->GetValue() : nullptr;
        if (!value || !value->GetConstText())
            return TRIMORA_E_UNKNOWN_FORMAT;
        // Only the cross-reference entry is looked up; this method does not load the XObject. A
        // name whose reference has no entry fails the whole call.
        IPdfXRefEntry* target =
            entries->FindByReference(value->GetConstText(), static_cast<int32_t>(value->GetDataLength()));
        if (!target)
            return TRIMORA_E_UNKNOWN_FORMAT;
        if (references) {
            // The name is stored without its slash, so "/Im1" becomes "Im1".
            const char* key = keyValue->GetKey();
            if (key && *key == '/')
                ++key;
            ComPtr<IPdfContentRefInfo> reference = NewPdfContentRefInfo(this, key, target);
            if (!reference || references->Insert(reference.Get(), -1, 0, nullptr) < 0)
                return E_OUTOFMEMORY;
        }
        ++found;
    }
    // Reached only when every value had an entry; after an error count stays 0 and out stays null.
    if (count)
        *count = found;
    if (out)
        *out = references.Detach();
    return S_OK;
}

IPdfXRefEntry* CPdfPageObject::GetParent() { return ParentEntry(this); }

// ---- CPdfPagesObject ----

int32_t CPdfPagesObject::GetPageCount() { return NodeCount(this); }

// Goes down one node at a time: at each node either the kid at the index itself (when the
// node has as many kids as its /Count says), or the kid whose count range holds the index.
HRESULT CPdfPagesObject::GetPageAt(int32_t index, IPdfPageObject** out)
{
    // Nothing calls Leave in this method, because the search never goes back up. The path
    // therefore holds every node from the start to the current one, and a step onto any of them is
    // refused.
    PageTreeWalk walk(GetDocument());
    ComPtr<IPdfObject> node(static_cast<IPdfObject*>(this));
    if (!walk.Enter(node.Get()))
        return TRIMORA_E_UNKNOWN_FORMAT;
    for (;;) {
        const int32_t total = NodeCount(node.Get());
        // The index is relative to the current node, so this test is repeated on each level. A
        // zero or negative /Count rejects every index.
        if (index < 0 || index >= total)
            return TRIMORA_E_NO_MORE_ITEMS;
        ComPtr<IPdfPartCollection> items;
        if (FAILED(KidItems(node.Get(), items)))
            return E_FAIL;
        IPdfDocument* document = node->GetDocument();
        const int32_t n = items->GetCount();
        ComPtr<IPdfObject> next;
        int32_t nextIndex = 0;

        // As many kids as pages suggests one page per kid, so the kid at the index is read
        // directly and its siblings are not loaded. If it turns out to be a node, nextIndex is
        // still 0 and the search goes on for the first page below it.
        if (n == total) {
            Kid kid = ReadKid(document, items->GetItem(index));
            switch (kid.kind) {
            case KidKind::NotValue:
            case KidKind::Other: return TRIMORA_E_UNKNOWN_FORMAT;
            case KidKind::Page: return HandOutPage(kid.object.Get(), out);
            case KidKind::Node: next = std::move(kid.object); break;
            case KidKind::Missing: break;  // the walk below decides
            }
        }

        // seen stays within [0, index]: counts below 0 skip nothing.
        for (int32_t i = 0, seen = 0; !next && i < n; ++i) {
            Kid kid = ReadKid(document, items->GetItem(i));
            switch (kid.kind) {
            case KidKind::NotValue: continue;
            case KidKind::Missing:
            case KidKind::Other: return TRIMORA_E_UNKNOWN_FORMAT;
            case KidKind::Page:
                if (seen == index)
                    return HandOutPage(kid.object.Get(), out);
                ++seen;
                continue;
            case KidKind::Node: {
                // For a page, a node with /Count 4 and another page, index 3 first passes the
                // page, so seen is 1. Then 3 - 1 = 2 is less than 4, and the search continues in
                // the node with index 2.
                const int32_t count = NodeCount(kid.object.Get());
                if (count <= 0)
                    continue;
                // Written as a subtraction because seen + count could overflow with a huge /Count
                // from the file. The difference cannot be negative, as seen never passes index.
                if (index - seen < count) {
                    nextIndex = index - seen;
                    next = std::move(kid.object);
                } else {
                    seen += count;
                }
                continue;
            }
            }
        }
        // No kid covered the index although /Count promised it, or the chosen node would close a
        // cycle or exceed the path length.
        if (!next || !walk.Enter(next.Get()))
            return TRIMORA_E_UNKNOWN_FORMAT;
        node = std::move(next);
        index = nextIndex;
    }
}

HRESULT CPdfPagesObject::GetPages(IPdfPartCollection** out, UINT* count)
{
    if (out)
        *out = nullptr;
    if (count)
        *count = 0;
    // Tested before the collection is made, so out stays null when there is no tree at all, in
    // contrast to a walk that fails midway.
    if (!KidsArray(this))
        return E_FAIL;
    ComPtr<IPdfPartCollection> pages;
    if (out) {
        pages = NewPdfPartCollection();
        if (!pages)
            return E_OUTOFMEMORY;
        *out = pages.Get();
        // The local pointer and out each hold a reference. Since out is set before the walk, a
        // failure still leaves the caller with a collection to release, holding the pages found up
        // to then; count remains 0 in that case.
        pages->AddRef();
    }
    PageTreeWalk walk(GetDocument());
    UINT found = 0;
    const HRESULT hr = CollectPages(this, true, pages.Get(), found, walk);
    if (FAILED(hr))
        return hr;
    if (count)
        *count = found;
    return S_OK;
}

// Unlike GetPages, this hands out nothing when the walk fails: the partial result is released with
// the local pointer. Depth 0 gives the direct kids only, and a negative depth the whole subtree.
HRESULT CPdfPagesObject::GetPageEntries(IPdfXRefEntryCollection** out, int32_t depth)
{
    if (out)
        *out = nullptr;
    if (!KidsArray(this))
        return E_FAIL;
    ComPtr<IPdfXRefEntryCollection> result = NewPdfXRefEntryCollection();
    if (!result)
        return E_OUTOFMEMORY;
    PageTreeWalk walk(GetDocument());
    if (const HRESULT hr = CollectEntries(this, true, depth, result.Get(), walk); FAILED(hr))
        return hr;
    if (out)
        *out = result.Detach();
    return S_OK;
}

HRESULT CPdfPagesObject::GetXObjectRefInfos(IPdfContentRefInfoCollection** out, IPdfPartCollection* pages, UINT* count)
{
    if (out)
        *out = nullptr;
    if (count)
        *count = 0;
    // Takes a reference of its own on the caller's list; a null list stands for all pages below
    // this node.
    ComPtr<IPdfPartCollection> list(pages);
    if (!list)
        GetPages(list.Put(), nullptr);  // a failed walk keeps the pages it found
    ComPtr<IPdfContentRefInfoCollection> references = NewPdfContentRefInfoCollection(nullptr, "XObject");
    if (!references)
        return E_OUTOFMEMORY;
    const int32_t n = list ? list->GetCount() : 0;
    for (int32_t i = 0; i < n; ++i) {
        IPdfPartBase* item = list->GetItem(i);
        ComPtr<IPdfPageObject> page;
        if (!item || FAILED(item->QueryInterface(IID_IPdfPageObject, page.PutVoid())) || !page)
            continue;
        ComPtr<IPdfContentRefInfoCollection> own;
        // A page without XObjects, or with ones that cannot be read, is passed over so that it
        // does not hide the references of the other pages.
        if (FAILED(page->GetXObjectRefInfos(own.Put(), nullptr)) || !own)
            continue;
        const int32_t before = references->GetCount();
        references->AddFrom(own.Get(), 4);
        // The exact growth is required, so an XObject used on two pages must show up once for each
        // of them.
        if (references->GetCount() != before + own->GetCount())
            return E_OUTOFMEMORY;
    }
    if (count)
        *count = static_cast<UINT>(references->GetCount());
    if (out)
        *out = references.Detach();
    return S_OK;
}

IPdfXRefEntry* CPdfPagesObject::GetParent() { return ParentEntry(this); }

// Attach takes over the new object's first reference without adding one, and a null object is
// reported as E_OUTOFMEMORY.
HRESULT NewPdfPageObject(IPdfDocument* document, ComPtr<IPdfPageObject>& out) noexcept
{
    out.Attach(NewObject<CPdfPageObject>(document));
    return out ? S_OK : E_OUTOFMEMORY;
}

HRESULT NewPdfPagesObject(IPdfDocument* document, ComPtr<IPdfPagesObject>& out) noexcept
{
    out.Attach(NewObject<CPdfPagesObject>(document));
    return out ? S_OK : E_OUTOFMEMORY;
}

// Returns the /Kids value as it stands in the node's own dictionary. KidsArray follows an indirect
// array, but here a value that does not itself offer the array interface is
// TRIMORA_E_UNKNOWN_FORMAT. A failure of GetValue is passed on unchanged.
HRESULT PdfPageTreeKids(IPdfPagesObject* node, ComPtr<IPdfArray>& kids) noexcept
{
    IPdfDictionary* dictionary = node ? node->GetDictionary() : nullptr;
    if (!dictionary)
        return E_FAIL;
    ComPtr<IPdfPartBase> value;
    if (const HRESULT hr = dictionary->GetValue("Kids", value.Put(), nullptr, 0, false); FAILED(hr))
        return hr;
    if (!value || FAILED(value.As(kids)) || !kids)
        return TRIMORA_E_UNKNOWN_FORMAT;
    return S_OK;
}
