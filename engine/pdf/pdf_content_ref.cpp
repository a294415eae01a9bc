/*
 * Keeps named references from pages to target entries in a list that can be searched, filtered and
 * sorted. Look-ups by target go through PositionsOf, which builds a map from target to list
 * positions when first asked, and fall back to walking the list when that map cannot be built. The
 * map holds bare positions, so the methods that change the list call DropIndex before the base
 * class does its work. The Select methods fill a new collection and leave this one's items alone.
 * Sort relies on ICompareObject, which for these references leads through Compare to CompareTo.
 */
#include "engine/pdf/pdf_content_ref.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/guarded_call.h"

namespace {

// The size of strcmp's result is unspecified, so only its sign is kept.
int32_t Sign(int value) noexcept { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// -1 when the two differ and other is set, 1 when they differ and other is null, else 0.
template <class T>
int32_t SameOrNot(T* own, T* other) noexcept
{
    // Identity of the pointers decides, not the contents behind them.
    if (own == other)
        return 0;
    return other ? -1 : 1;
}

}  // namespace

// ---- CPdfContentRefInfo ----

HRESULT CPdfContentRefInfo::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_INVALIDARG;
    // IUnknown is answered through the IPdfContentRefInfo base each time, so that identity tests
    // between two pointers to one object succeed. The casts matter because the two bases lie at
    // different addresses within the object.
    if (iid == IID_IUnknown || iid == IID_IPdfContentRefInfo) {
        *out = static_cast<IPdfContentRefInfo*>(this);
    } else if (iid == IID_ICompareObject) {
        *out = static_cast<ICompareObject*>(this);
    } else {
        return E_NOTIMPL;
    }
    AddRef();
    return S_OK;
}

int32_t CPdfContentRefInfo::CompareName(const char* name)
{
    if (!name)
        return m_name.empty() ? 1 : 0;
    return Sign(std::strcmp(m_name.c_str(), name));  // strcmp compares as unsigned bytes
}

// Keys are tried in the order name, page, target, and the first that differs decides. With the
// name and target flags, two references named "Im1" with different targets get 0 from the name
// step and then -1 from the target step if the other's target is not null. Without any of the
// three flags the result is 0.
int32_t CPdfContentRefInfo::CompareTo(IPdfContentRefInfo* other, DWORD flags)
{
    if (!other)
        return 1;
    int32_t r = 0;
    if (flags & PDF_CONTENT_REF_COMPARE_NAME) {
        r = CompareName(other->GetName());
        if (r != 0)
            return r;
    }
    if (flags & PDF_CONTENT_REF_COMPARE_PAGE) {
        if (const int32_t d = SameOrNot(m_page.Get(), other->GetPage()))
            return d;
    }
    if (flags & PDF_CONTENT_REF_COMPARE_TARGET) {
        if (const int32_t d = SameOrNot(m_target.Get(), other->GetTarget()))
            return d;
    }
    return r;
}

// An object of another kind, or null, gives -1 here, while CompareTo answers 1 for null.
int32_t CPdfContentRefInfo::Compare(IUnknown* other, DWORD flags)
{
    ComPtr<IPdfContentRefInfo> info;
    if (!other || FAILED(other->QueryInterface(IID_IPdfContentRefInfo, info.PutVoid())) || !info)
        return -1;
    return CompareTo(info.Get(), flags);
}

// ---- CPdfContentRefInfoCollection ----

void CPdfContentRefInfoCollection::DropIndex() noexcept
{
    m_indexed = false;
    m_byTarget.clear();
}

const std::vector<int32_t>* CPdfContentRefInfoCollection::PositionsOf(IPdfXRefEntry* target) noexcept
{
    // An empty list means "no such item" and null means "no index", so callers can tell a sure
    // miss from the need to walk the list.
    static const std::vector<int32_t> kNone;
    if (!m_indexed) {
        try {
            const int32_t n = GetCount();
            // Going upwards leaves each position list ascending, so its front is the first match
            // in list order, just as a walk would find. Null items get no position, hence none of
            // the positions leads to a null item.
            for (int32_t i = 0; i < n; ++i)
                if (IPdfContentRefInfo* item = GetItem(i))
                    m_byTarget[item->GetTarget()].push_back(i);
            m_indexed = true;
        } catch (...) {
            // Memory may run out halfway; the partial map is thrown away because it would miss
            // items, and the next look-up tries again.
            DropIndex();
            return nullptr;
        }
    }
    const auto found = m_byTarget.find(target);
    // The pointer leads into the map and is good only until the next DropIndex.
    return found == m_byTarget.end() ? &kNone : &found->second;
}

void CPdfContentRefInfoCollection::Clear()
{
    DropIndex();
    Base::Clear();
}

int32_t CPdfContentRefInfoCollection::Insert(IPdfContentRefInfo* item, int32_t index, DWORD flags, int32_t* outIndex)
{
    // Inserting shifts later items: with a target at positions 0 and 2, a new item at 1 moves the
    // second use to 3, and the old index would point at the wrong item.
    DropIndex();
    return Base::Insert(item, index, flags, outIndex);
}

int32_t CPdfContentRefInfoCollection::Remove(IPdfContentRefInfo* item, DWORD flags)
{
    DropIndex();
    return Base::Remove(item, flags);
}

bool CPdfContentRefInfoCollection::RemoveAt(int32_t index)
{
    DropIndex();
    return Base::RemoveAt(index);
}

void CPdfContentRefInfoCollection::SetCount(int32_t n)
{
    // Shrinking the list would leave positions past its end in the index.
    DropIndex();
    Base::SetCount(n);
}

void CPdfContentRefInfoCollection::SetAt(int32_t index, IPdfContentRefInfo* item)
{
    // The length stays the same, but the position may now belong to another target.
    DropIndex();
    Base::SetAt(index, item);
}

IPdfContentRefInfo* CPdfContentRefInfoCollection::FindByName(const char* name)
{
    if (!name)
        return nullptr;
    for (IPdfContentRefInfo* item : m_items)
        if (item && std::strcmp(item->GetName(), name) == 0)
            return item;
    return nullptr;
}

IPdfContentRefInfo* CPdfContentRefInfoCollection::FindByTarget(IPdfXRefEntry* target)
{
    if (const std::vector<int32_t>* positions = PositionsOf(target))
        return positions->empty() ? nullptr : GetItem(positions->front());
    for (IPdfContentRefInfo* item : m_items)
        if (item && item->GetTarget() == target)
            return item;
    return nullptr;
}

HRESULT CPdfContentRefInfoCollection::SelectByPage(IPdfContentRefInfoCollection** out, IPdfPageObject* page,
                                                   DWORD flags)
{
    if (out)
        *out = nullptr;
    // The selection carries the requested page as its own page, whereas the other two Select
    // methods hand on this collection's page. A null out is allowed: the selection is then built
    // and released.
    ComPtr<IPdfContentRefInfoCollection> selection = NewPdfContentRefInfoCollection(page, m_name.c_str());
    if (!selection)
        return E_OUTOFMEMORY;
    for (IPdfContentRefInfo* item : m_items)
        if (item && item->GetPage() == page)
            selection->Insert(item, -1, flags, nullptr);
    if (out)
        *out = selection.Detach();
    return S_OK;
}

HRESULT CPdfContentRefInfoCollection::SelectByName(IPdfContentRefInfoCollection** out, const char* name, DWORD flags)
{
    if (out)
        *out = nullptr;
    ComPtr<IPdfContentRefInfoCollection> selection = NewPdfContentRefInfoCollection(m_page.Get(), m_name.c_str());
    if (!selection)
        return E_OUTOFMEMORY;
    for (IPdfContentRefInfo* item : m_items)
        if (item && item->CompareName(name) == 0)
            selection->Insert(item, -1, flags, nullptr);
    if (out)
        *out = selection.Detach();
    return S_OK;
}

HRESULT CPdfContentRefInfoCollection::SelectByTarget(IPdfContentRefInfoCollection** out, IPdfXRefEntry* target,
                                                     DWORD flags)
{
    if (out)
        *out = nullptr;
    ComPtr<IPdfContentRefInfoCollection> selection = NewPdfContentRefInfoCollection(m_page.Get(), m_name.c_str());
    if (!selection)
        return E_OUTOFMEMORY;
    if (const std::vector<int32_t>* positions = PositionsOf(target)) {
        // The positions stay valid during the loop because the inserts go to the new collection,
        // which has an index of its own.
        for (const int32_t i : *positions)
            selection->Insert(GetItem(i), -1, flags, nullptr);
    } else {
        for (IPdfContentRefInfo* item : m_items)
            if (item && item->GetTarget() == target)
                selection->Insert(item, -1, flags, nullptr);
    }
    if (out)
        *out = selection.Detach();
    return S_OK;
}

// Bottom-up merge sort: an item moves before an earlier one only when it compares below it,
// so equal items keep their order. The comparison never decides an index, so a comparison
// that is no ordering (flags 2 and 4) gives some order but never reads out of bounds.
void CPdfContentRefInfoCollection::Sort(DWORD flags)
{
    DropIndex();
    try {
        std::vector<size_t> places;
        std::vector<IPdfContentRefInfo*> items;
        std::vector<ComPtr<ICompareObject>> comparers;
        for (size_t i = 0; i < m_items.size(); ++i) {
            // Items without a comparer are left out of the three parallel vectors; places
            // remembers where the others stood, so the result can be written back around them.
            ComPtr<ICompareObject> comparer = ComparerOf(m_items[i]);
            if (!comparer)
                continue;
            places.push_back(i);
            items.push_back(m_items[i]);
            comparers.push_back(std::move(comparer));
        }
        const size_t n = items.size();
        if (n < 2)
            return;
        // Only indices are sorted, and the list is written after the last allocation. Names "c",
        // "a", "b" at places 0, 2, 3 start as order 0 1 2, become 1 0 2 at width 1 and 1 2 0 at
        // width 2, so "a", "b", "c" land in places 0, 2, 3.
        std::vector<size_t> order(n);
        for (size_t i = 0; i < n; ++i)
            order[i] = i;
        std::vector<size_t> merged(n);
        for (size_t width = 1; width < n; width *= 2) {
            for (size_t start = 0; start < n; start += 2 * width) {
                // Both bounds are clamped to n: with 5 items at width 1, the last run starts at 4
                // and has an empty right half, so it is copied unchanged.
                const size_t middle = std::min(start + width, n);
                const size_t stop = std::min(start + 2 * width, n);
                size_t a = start;
                size_t b = middle;
                size_t k = start;
                while (a < middle && b < stop) {
                    const bool takeRight = comparers[order[a]]->Compare(comparers[order[b]].Get(), flags) > 0;
                    merged[k++] = takeRight ? order[b++] : order[a++];
                }
                while (a < middle)
                    merged[k++] = order[a++];
                while (b < stop)
                    merged[k++] = order[b++];
            }
            order.swap(merged);
        }
        // The stored pointers are only moved between places, so every reference stays held once.
        for (size_t i = 0; i < n; ++i)
            m_items[places[i]] = items[order[i]];
    } catch (...) {
        // Not enough memory to sort: the list stays as it was.
    }
}

ComPtr<IPdfContentRefInfo> NewPdfContentRefInfo(IPdfPageObject* page, const char* name, IPdfXRefEntry* target) noexcept
{
    // Building the string can throw, so it happens inside the guarded call; a null name is stored
    // as an empty one.
    return GuardedCall(nullptr, [&]() -> ComPtr<IPdfContentRefInfo> {
        return ComPtr<IPdfContentRefInfo>::Adopt(
            NewObject<CPdfContentRefInfo>(page, std::string(name ? name : ""), target));
    });
}

ComPtr<IPdfContentRefInfoCollection> NewPdfContentRefInfoCollection(IPdfPageObject* page, const char* name) noexcept
{
    return GuardedCall(nullptr, [&]() -> ComPtr<IPdfContentRefInfoCollection> {
        return ComPtr<IPdfContentRefInfoCollection>::Adopt(
            NewObject<CPdfContentRefInfoCollection>(page, std::string(name ? name : "")));
    });
}
