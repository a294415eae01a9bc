// The collection template behind every ordered list of interface pointers in the engine.
//
// Each non-NULL entry holds one reference. Operations that the collection interface declares
// fill its places; the others become virtual operations after the object's destructor.
#pragma once

#include <vector>

#include "engine/foundation/guarded_call.h"
#include "engine/foundation/unknown_impl.h"
#include "trimora/collection_flags.h"

template <class Base, class ICollection, class IItem>
class CCollectionImplBaseT_ : public Base {
public:
    using Base::Base;

    ~CCollectionImplBaseT_() override { ReleaseAll(); }

    // Reads the other's count once, so that adding a collection to itself ends.
    virtual int32_t AddFrom(ICollection* other, DWORD flags)
    {
        if (!other)
            return 0;
        const int32_t count = other->GetCount();
        for (int32_t i = 0; i < count; ++i) {
            ComPtr<IItem> item(other->GetItem(i));
            this->Insert(item.Get(), -1, flags, nullptr);
        }
        return count < 0 ? 0 : count;
    }

    virtual void Clear() { ReleaseAll(); }

    // Returns the position the item actually took, or -1 when refused.
    virtual int32_t Insert(IItem* item, int32_t index, DWORD flags, int32_t* outIndex)
    {
        if (outIndex)
            *outIndex = -1;
        if (flags & COLLECTION_INSERT_NO_DUPLICATE) {
            const int32_t found = this->Find(item, flags);
            if (found != -1) {
                if (outIndex)
                    *outIndex = found;
                if (!(flags & COLLECTION_INSERT_REPLACE))
                    return -1;
                RemoveEntry(static_cast<size_t>(found));
            }
        }
        const size_t count = m_items.size();
        const size_t at = (index == -1 || static_cast<uint32_t>(index) > count) ? count : static_cast<uint32_t>(index);
        if (!GuardedCall(false, [&] {
                m_items.insert(m_items.begin() + static_cast<ptrdiff_t>(at), item);
                return true;
            }))
            return -1;
        if (item)
            item->AddRef();
        return static_cast<int32_t>(at);
    }

    virtual int32_t Remove(IItem* item, DWORD /*flags*/)
    {
        int32_t removed = 0;
        for (size_t i = m_items.size(); i-- > 0;) {
            if (m_items[i] == item) {
                RemoveEntry(i);
                ++removed;
            }
        }
        return removed;
    }

    virtual bool RemoveAt(int32_t index)
    {
        if (static_cast<uint32_t>(index) >= m_items.size())
            return false;
        RemoveEntry(static_cast<uint32_t>(index));
        return true;
    }

    virtual int32_t Find(IItem* item, DWORD flags)
    {
        ComPtr<ICompareObject> comparer;
        if ((flags & COLLECTION_FIND_COMPARE) && item)
            item->QueryInterface(IID_ICompareObject, comparer.PutVoid());
        for (size_t i = 0; i < m_items.size(); ++i) {
            if (m_items[i] == item)
                return static_cast<int32_t>(i);
            if (comparer && m_items[i] && comparer->Compare(m_items[i], flags) == 0)
                return static_cast<int32_t>(i);
        }
        return -1;
    }

    // Exchange sort over the entries that answer ICompareObject; others stay in place.
    // Exchanging swaps the stored pointers, so every reference count stays as it was.
    virtual void Sort(DWORD flags)
    {
        const size_t count = m_items.size();
        if (count < 2)
            return;
        for (size_t i = 0; i + 1 < count; ++i) {
            ComPtr<ICompareObject> a = ComparerOf(m_items[i]);
            if (!a)
                continue;
            for (size_t j = i + 1; j < count; ++j) {
                ComPtr<ICompareObject> b = ComparerOf(m_items[j]);
                if (!b)
                    continue;
                if (a->Compare(b.Get(), flags) > 0) {
                    std::swap(m_items[i], m_items[j]);
                    a = b;
                }
            }
        }
    }

    virtual void SetCount(int32_t n)
    {
        const size_t target = static_cast<uint32_t>(n);
        if (target < m_items.size()) {
            for (size_t i = target; i < m_items.size(); ++i)
                if (m_items[i])
                    m_items[i]->Release();
            m_items.resize(target);
            return;
        }
        try {
            m_items.resize(target, nullptr);
        } catch (...) {
            // Too large to hold: the collection stays as it was.
        }
    }

    // An index at or beyond the count is ignored.
    virtual void SetAt(int32_t index, IItem* item)
    {
        if (static_cast<uint32_t>(index) >= m_items.size())
            return;
        if (item)
            item->AddRef();
        IItem* old = std::exchange(m_items[static_cast<uint32_t>(index)], item);
        if (old)
            old->Release();
    }

    virtual int32_t GetCount() { return static_cast<int32_t>(m_items.size()); }

    // Borrowed pointer; NULL for an index at or beyond the count.
    virtual IItem* GetItem(int32_t index)
    {
        return static_cast<uint32_t>(index) < m_items.size() ? m_items[static_cast<uint32_t>(index)] : nullptr;
    }

protected:
    static ComPtr<ICompareObject> ComparerOf(IItem* item)
    {
        ComPtr<ICompareObject> comparer;
        if (item)
            item->QueryInterface(IID_ICompareObject, comparer.PutVoid());
        return comparer;
    }

    void RemoveEntry(size_t i)
    {
        IItem* old = m_items[i];
        m_items.erase(m_items.begin() + static_cast<ptrdiff_t>(i));
        if (old)
            old->Release();
    }

    // Detaches the entries before releasing them, so that a release that reaches back into
    // this collection sees it empty.
    void ReleaseAll()
    {
        std::vector<IItem*> items;
        items.swap(m_items);
        for (IItem* item : items)
            if (item)
                item->Release();
        items.clear();
        m_items.swap(items);  // keep the storage
    }

    std::vector<IItem*> m_items;
};

template <class ICollection, class IItem>
using CCollectionImplBaseT = CCollectionImplBaseT_<CUnknownT<ICollection>, ICollection, IItem>;

// Adds removing and copying all items of another collection.
template <class Base, class ICollection, class IItem>
class CCollectionImplBaseT_WithColl_ : public CCollectionImplBaseT_<Base, ICollection, IItem> {
public:
    using CCollectionImplBaseT_<Base, ICollection, IItem>::CCollectionImplBaseT_;

    // Every item of items is taken once, with a reference held, so that removing from this
    // collection cannot free what the walk still reads (items may be this collection).
    virtual int32_t RemoveItemsOf(ICollection* items, DWORD flags, ICollection* removed)
    {
        if (!items)
            return -1;
        std::vector<ComPtr<IItem>> snapshot;
        const int32_t count = items->GetCount();
        for (int32_t i = 0; i < count; ++i)
            snapshot.emplace_back(items->GetItem(i));
        int32_t total = 0;
        for (const ComPtr<IItem>& item : snapshot) {
            total += this->Remove(item.Get(), flags);
            if (removed)
                removed->Insert(item.Get(), -1, 0, nullptr);
        }
        return total;
    }

    virtual int32_t CopyItemsTo(ICollection* target, DWORD /*flags*/)
    {
        if (!target)
            return 0;
        const int32_t count = this->GetCount();
        for (int32_t i = 0; i < count; ++i)
            target->Insert(this->GetItem(i), -1, 0, nullptr);
        return count;
    }
};

template <class ICollection, class IItem>
using CCollectionImplBaseT_WithColl = CCollectionImplBaseT_WithColl_<CUnknownT<ICollection>, ICollection, IItem>;
