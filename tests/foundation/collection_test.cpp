/*
 * Tests how the foundation collections store object pointers: where insertion puts an item, how
 * duplicates are matched, how sorting orders entries and what the bulk operations answer. Keyed
 * builds items that compare by a number and Plain builds items that do not. The fixture gives each
 * of its tests an empty list, while the WithColl tests build their own. An item starts with one
 * reference, held by the test's smart pointer, and gains one for each entry that stores it, so the
 * GetRefCount checks read ownership directly.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/foundation/collection_impl.h"
#include "engine/foundation/memory_data.h"

namespace {

// A memory buffer that also compares by a key, for the comparison paths of the collections.
class KeyedData : public CMemoryData, public ICompareObject {
public:
    // The 0 given to the base matches the zero tail that Keyed asks for; the key is a member, not
    // buffer content.
    KeyedData(BYTE* tail, int key) : CMemoryData(tail, 0), key(key) {}

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        // The cast matters because the class has two bases: it yields the address of the
        // ICompareObject part, which differs from that of the CMemoryData part. The caller owns
        // the result, hence the AddRef.
        if (iid == IID_ICompareObject) {
            *out = static_cast<ICompareObject*>(this);
            AddRef();
            return S_OK;
        }
        return CMemoryData::QueryInterface(iid, out);
    }
    // Both bases bring in AddRef and Release, so these overrides send calls through either
    // interface to the one count kept by CMemoryData.
    ULONG AddRef() override { return CMemoryData::AddRef(); }
    ULONG Release() override { return CMemoryData::Release(); }

    // Answers -1, 0 or 1 by key, so key 1 against key 3 gives -1. An object without ICompareObject
    // gets 1, which means it never passes as equal.
    int32_t Compare(IUnknown* other, DWORD) override
    {
        ComPtr<ICompareObject> peer;
        if (FAILED(other->QueryInterface(IID_ICompareObject, peer.PutVoid())))
            return 1;
        // The downcast holds only while the object behind peer is a KeyedData. The reference taken
        // by the query is dropped when peer leaves scope.
        const int otherKey = static_cast<KeyedData*>(peer.Get())->key;
        return key < otherKey ? -1 : key > otherKey ? 1 : 0;
    }

    const int key;
};

ComPtr<IMemoryData> Keyed(int key)
{
    // Adopt takes over the reference the new object is born with, so the count is 1 here and not
    // 2.
    return ComPtr<IMemoryData>::Adopt(static_cast<CMemoryData*>(NewObjectWithTail<KeyedData>(0, key)));
}

ComPtr<IMemoryData> Plain() { return ComPtr<IMemoryData>::Adopt(NewObjectWithTail<CMemoryData>(1, UINT{1})); }

struct Collection : testing::Test {
    ComPtr<IMemoryDataCollection> list = NewMemoryDataCollection();
    // Gives access to RemoveAt, SetAt, SetCount and Sort on the implementing class.
    CMemoryDataCollection& impl() { return *static_cast<CMemoryDataCollection*>(list.Get()); }

    // On an empty list, each item's key equals its index. The returned vector keeps a second
    // reference to the items; a caller that drops it leaves the list as their only owner.
    std::vector<ComPtr<IMemoryData>> Fill(int n)
    {
        std::vector<ComPtr<IMemoryData>> items;
        for (int i = 0; i < n; ++i) {
            items.push_back(Keyed(i));
            list->Insert(items.back().Get(), -1, 0, nullptr);
        }
        return items;
    }
    // The raw pointers carry no reference, so they are good only while the list or the test still
    // holds the items.
    std::vector<IMemoryData*> Entries()
    {
        std::vector<IMemoryData*> out;
        for (int i = 0; i < list->GetCount(); ++i)
            out.push_back(list->GetItem(i));
        return out;
    }
};

}  // namespace

TEST_F(Collection, InsertPositions)
{
    auto items = Fill(3);
    auto last = Plain();
    // Index -1 appends, so the answer is the old count.
    EXPECT_EQ(list->Insert(last.Get(), -1, 0, nullptr), 3);
    auto first = Plain();
    EXPECT_EQ(list->Insert(first.Get(), 0, 0, nullptr), 0);
    EXPECT_EQ(list->GetItem(0), first.Get());
    EXPECT_EQ(list->GetItem(1), items[0].Get());
    // An index beyond the count puts the item last and answers where it went.
    auto beyond = Plain();
    // Five entries are present by now, three filled plus last and first, so the end is position 5.
    EXPECT_EQ(list->Insert(beyond.Get(), 99, 0, nullptr), 5);
    EXPECT_EQ(list->GetItem(5), beyond.Get());
    EXPECT_EQ(beyond->GetRefCount(), 2u);
}

TEST_F(Collection, NoDuplicateRefusesAndReportsTheExistingPosition)
{
    auto items = Fill(3);
    int32_t at = 7;
    // The refusal answers -1 and takes no reference. Starting at from 7 shows that the existing
    // position, 1, was really written.
    EXPECT_EQ(list->Insert(items[1].Get(), -1, COLLECTION_INSERT_NO_DUPLICATE, &at), -1);
    EXPECT_EQ(at, 1);
    EXPECT_EQ(items[1]->GetRefCount(), 2u);
    EXPECT_EQ(list->GetCount(), 3);
}

TEST_F(Collection, ReplaceRemovesTheMatchAndAnswersTheActualPosition)
{
    auto items = Fill(3);
    auto twin = Keyed(1);
    int32_t at = -5;
    const DWORD flags = COLLECTION_INSERT_NO_DUPLICATE | COLLECTION_INSERT_REPLACE | COLLECTION_FIND_COMPARE;
    // The twin has key 1, so it matches items[1] by comparison. That entry goes first, leaving
    // two, and the append then lands at 2 instead of 3. The out value still reports where the
    // match was, 1.
    EXPECT_EQ(list->Insert(twin.Get(), -1, flags, &at), 2);
    EXPECT_EQ(at, 1);
    EXPECT_EQ(list->GetItem(2), twin.Get());
    EXPECT_EQ(items[1]->GetRefCount(), 1u);
    EXPECT_EQ(list->GetCount(), 3);
}

TEST_F(Collection, FindByIdentityOrComparison)
{
    auto items = Fill(3);
    auto twin = Keyed(2);
    // The twin is a different object with an equal key, so the identity search misses it and the
    // comparing one finds index 2.
    EXPECT_EQ(list->Find(twin.Get(), 0), -1);
    EXPECT_EQ(list->Find(twin.Get(), COLLECTION_FIND_COMPARE), 2);
    auto plain = Plain();
    list->Insert(plain.Get(), -1, 0, nullptr);
    // Plain items cannot compare, yet the same pointer is still found under the compare flag.
    EXPECT_EQ(list->Find(plain.Get(), COLLECTION_FIND_COMPARE), 3);
    EXPECT_EQ(twin->GetRefCount(), 1u);
}

TEST_F(Collection, RemoveEveryCopyAndRemoveAtBounds)
{
    auto item = Plain();
    list->Insert(item.Get(), -1, 0, nullptr);
    list->Insert(item.Get(), -1, 0, nullptr);
    EXPECT_EQ(item->GetRefCount(), 3u);
    // The answer is the number of entries removed, and each gives back its reference: 3 falls to
    // 1.
    EXPECT_EQ(list->Remove(item.Get(), 0), 2);
    EXPECT_EQ(item->GetRefCount(), 1u);
    Fill(2);
    // With two entries the last valid index is 1, so 2 is refused.
    EXPECT_FALSE(impl().RemoveAt(2));
    EXPECT_TRUE(impl().RemoveAt(1));
    EXPECT_EQ(list->GetCount(), 1);
}

// Out-of-range access reads and writes nothing outside the entries.
TEST_F(Collection, IndexesBeyondTheCountAreSafe)
{
    auto items = Fill(2);
    EXPECT_EQ(list->GetItem(2), nullptr);
    EXPECT_EQ(list->GetItem(-1), nullptr);
    auto other = Plain();
    impl().SetAt(2, other.Get());
    impl().SetAt(-1, other.Get());
    EXPECT_EQ(other->GetRefCount(), 1u);
    // A valid SetAt takes a reference on the new item and releases the one it replaces, which
    // drops items[0] to 1.
    impl().SetAt(0, other.Get());
    EXPECT_EQ(other->GetRefCount(), 2u);
    EXPECT_EQ(items[0]->GetRefCount(), 1u);
}

TEST_F(Collection, SetCountPadsWithNullAndClearReleasesOnlyRealItems)
{
    auto items = Fill(2);
    impl().SetCount(4);
    EXPECT_EQ(list->GetCount(), 4);
    EXPECT_EQ(list->GetItem(3), nullptr);
    // Shrinking from 4 to 1 releases items[1] and drops two null entries, which have nothing to
    // release.
    impl().SetCount(1);
    EXPECT_EQ(items[1]->GetRefCount(), 1u);
    list->Clear();
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_EQ(items[0]->GetRefCount(), 1u);
}

TEST_F(Collection, SortOrdersComparableItemsAndKeepsCounts)
{
    std::vector<ComPtr<IMemoryData>> items = {Keyed(3), Keyed(1), Keyed(2), Keyed(1)};
    for (auto& item : items)
        list->Insert(item.Get(), -1, 0, nullptr);
    impl().Sort(0);
    std::vector<int> keys;
    // The casts undo the conversions made in Keyed, going through CMemoryData to reach KeyedData.
    for (IMemoryData* entry : Entries())
        keys.push_back(static_cast<KeyedData*>(static_cast<CMemoryData*>(entry))->key);
    EXPECT_EQ(keys, (std::vector<int>{1, 1, 2, 3}));
    // Equal items are never exchanged with each other.
    EXPECT_EQ(list->GetItem(0), items[1].Get());
    // Both have key 1 and keep their insertion order, items[1] before items[3].
    EXPECT_EQ(list->GetItem(1), items[3].Get());
    for (auto& item : items)
        EXPECT_EQ(item->GetRefCount(), 2u);
}

TEST_F(Collection, SortLeavesItemsWithoutComparison)
{
    std::vector<ComPtr<IMemoryData>> items = {Plain(), Plain(), Plain()};
    for (auto& item : items)
        list->Insert(item.Get(), -1, 0, nullptr);
    const auto before = Entries();
    impl().Sort(0);
    EXPECT_EQ(Entries(), before);
}

TEST_F(Collection, AddFromCountsOfferedItems)
{
    auto items = Fill(1);
    auto other = NewMemoryDataCollection();
    std::vector<ComPtr<IMemoryData>> more = {items[0], Keyed(5), Keyed(6)};
    for (auto& item : more)
        other->Insert(item.Get(), -1, 0, nullptr);
    // The answer counts offers, including the refused items[0]. The list also ends at 3, but as
    // one old entry plus two new ones.
    EXPECT_EQ(list->AddFrom(other.Get(), COLLECTION_INSERT_NO_DUPLICATE), 3);
    EXPECT_EQ(list->GetCount(), 3);
}

// Adding a collection to itself doubles it once and ends.
TEST_F(Collection, AddFromItselfEnds)
{
    Fill(3);
    EXPECT_EQ(list->AddFrom(list.Get(), 0), 3);
    EXPECT_EQ(list->GetCount(), 6);
}

using WithColl = CCollectionImplBaseT_WithColl<IMemoryDataCollection, IMemoryData>;

TEST(CollectionWithColl, RemoveItemsOfFillsTheRemovedList)
{
    auto list = ComPtr<IMemoryDataCollection>::Adopt(NewObject<WithColl>());
    auto& impl = *static_cast<WithColl*>(list.Get());
    auto held = Plain();
    auto foreign = Plain();
    list->Insert(held.Get(), -1, 0, nullptr);
    auto items = NewMemoryDataCollection();
    items->Insert(held.Get(), -1, 0, nullptr);
    items->Insert(foreign.Get(), -1, 0, nullptr);
    auto removed = NewMemoryDataCollection();
    // Only held was in the list, so the answer is 1, yet the removed list receives foreign too and
    // ends with 2.
    EXPECT_EQ(impl.RemoveItemsOf(items.Get(), 0, removed.Get()), 1);
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_EQ(removed->GetCount(), 2);
    EXPECT_EQ(impl.RemoveItemsOf(nullptr, 0, nullptr), -1);
}

// Removing a collection's own items from itself takes each item once, with a reference held.
TEST(CollectionWithColl, RemoveItemsOfItself)
{
    auto list = ComPtr<IMemoryDataCollection>::Adopt(NewObject<WithColl>());
    auto& impl = *static_cast<WithColl*>(list.Get());
    // The temporary pointer is gone after this statement, leaving the list as the item's only
    // owner.
    list->Insert(Plain().Get(), -1, 0, nullptr);
    list->Insert(Plain().Get(), -1, 0, nullptr);
    EXPECT_EQ(impl.RemoveItemsOf(list.Get(), 0, nullptr), 2);
    EXPECT_EQ(list->GetCount(), 0);
}

TEST(CollectionWithColl, CopyItemsTo)
{
    auto list = ComPtr<IMemoryDataCollection>::Adopt(NewObject<WithColl>());
    auto& impl = *static_cast<WithColl*>(list.Get());
    auto item = Plain();
    list->Insert(item.Get(), -1, 0, nullptr);
    auto target = NewMemoryDataCollection();
    EXPECT_EQ(impl.CopyItemsTo(target.Get(), 0), 1);
    EXPECT_EQ(target->GetItem(0), item.Get());
    // One reference each for the test, the source list and the target, since copying leaves the
    // source entry in place.
    EXPECT_EQ(item->GetRefCount(), 3u);
}
