// The queue's list operations: under the lock, with their events sent after it.
//
// Each operation holds its own reference on the item it was given for the whole call, so a
// caller's borrowed pointer (from GetItem) stays valid while the list drops its reference.
#include "engine/foundation/guarded_call.h"
#include "engine/slimming/queue/queue.h"

namespace {

// Works through the interface, so it can lock a queue other than the caller's own, and unlocks
// even when copying the list throws. It keeps a bare pointer, so the queue must outlive it. A copy
// would unlock twice, hence no copying.
class HeldQueueLock {
public:
    explicit HeldQueueLock(ITrimoraQueue* queue) : m_queue(queue) { m_queue->Lock(); }
    ~HeldQueueLock() { m_queue->Unlock(); }
    HeldQueueLock(const HeldQueueLock&) = delete;
    HeldQueueLock& operator=(const HeldQueueLock&) = delete;

private:
    ITrimoraQueue* m_queue;
};

}  // namespace

// Copies the list as counted references under one hold of the lock, so indexes cannot shift
// between GetCount and GetItem. Callers can then insert or remove without holding that lock.
// Growing the vector may throw, which is why the callers here run inside GuardedCall.
std::vector<ComPtr<ITrimoraItem>> CTrimoraQueue::SnapshotOf(ITrimoraQueue* queue)
{
    std::vector<ComPtr<ITrimoraItem>> items;
    if (!queue)
        return items;
    HeldQueueLock lock(queue);
    const int32_t count = queue->GetCount();
    // A negative count cast to size_t would ask for an enormous reservation.
    items.reserve(count > 0 ? static_cast<size_t>(count) : 0);
    for (int32_t i = 0; i < count; ++i)
        if (ITrimoraItem* item = queue->GetItem(i))
            items.emplace_back(item);
    return items;
}

// An item counts once if it shares at least one bit with the mask; a mask of 0 counts nothing.
int32_t CTrimoraQueue::CountWithStatus(DWORD statusMask)
{
    std::lock_guard lock(m_lock);
    int32_t count = 0;
    for (ITrimoraItem* item : m_items)
        if (item && (item->GetStatus() & statusMask))
            ++count;
    return count;
}

int32_t CTrimoraQueue::Insert(ITrimoraItem* item, int32_t index, DWORD flags, int32_t* outIndex)
{
    if (outIndex)
        *outIndex = -1;
    if (!item)
        return -1;
    const ComPtr<ITrimoraItem> hold(item);
    QueueProgress position;
    {
        std::lock_guard lock(m_lock);
        // An item that already has an owner keeps it unless the flag is given, so with flags 0 it
        // can be listed in a second queue without changing hands.
        if ((flags & InsertTakeOwnership) || !item->GetOwner())
            item->SetOwner(this);
        // Only a status of exactly StatusNew is raised; an item that has already been through a
        // run keeps its result.
        if (item->GetStatus() == StatusNew)
            item->SetStatus(StatusReady);
        position.current = Collection::Insert(item, index, flags, outIndex);
        // Tells TakeNextReadyAfter that its remembered index is stale.
        ++m_listChanges;
        // Read after the insertion, so appending to a list of two reports a total of 3.
        position.total = static_cast<int32_t>(m_items.size());
        // Idle is reset together with wake, so that WaitIdle never reports idle while a
        // ready item waits for the worker to wake up.
        if (m_worker) {
            if (position.current >= 0 && item->GetStatus() == StatusReady)
                m_worker->WakeForWork();
            else
                m_worker->Set(&WorkerState::wake);
        }
    }
    Notify(EventItemAdded, S_OK, item, &position, nullptr);
    return position.current;
}

void CTrimoraQueue::Clear()
{
    // Sent before the list is emptied, so a callback can still read the items.
    Notify(EventItemsCleared, S_OK, nullptr, nullptr, nullptr);
    std::vector<ITrimoraItem*> items;
    {
        std::lock_guard lock(m_lock);
        // The swap takes over the list's references along with the raw pointers; the loop below
        // gives each one back.
        items.swap(m_items);
        ++m_listChanges;
    }
    // Released after the lock, so that no item's destructor runs under it.
    for (ITrimoraItem* item : items)
        if (item)
            item->Release();
}

int32_t CTrimoraQueue::Remove(ITrimoraItem* item, DWORD flags)
{
    // The list's reference may be the last one, and Notify still reads the item's file name after
    // the removal.
    const ComPtr<ITrimoraItem> hold(item);
    int32_t removed = 0;
    {
        std::lock_guard lock(m_lock);
        removed = Collection::Remove(item, flags);
        ++m_listChanges;
    }
    Notify(EventItemRemoved, S_OK, item, nullptr, nullptr);
    return removed;
}

bool CTrimoraQueue::RemoveAt(int32_t index)
{
    ComPtr<ITrimoraItem> taken;
    bool removed = false;
    {
        std::lock_guard lock(m_lock);
        // Fetched under the same lock as the removal, so the index means the same item in both
        // calls. The event names it only if it was really removed; otherwise it carries E_FAIL and
        // no item.
        taken = Collection::GetItem(index);
        removed = Collection::RemoveAt(index);
        ++m_listChanges;
    }
    Notify(EventItemRemoved, removed ? S_OK : E_FAIL, removed ? taken.Get() : nullptr, nullptr, nullptr);
    return removed;
}

int32_t CTrimoraQueue::RemoveItemsOf(ITrimoraQueue* other, DWORD flags, ITrimoraQueue* removedInto)
{
    if (!other)
        return -1;
    return GuardedCall(-1, [&]() -> int32_t {
        int32_t removed = 0;
        // Walking a snapshot lets other be this very queue, since removals do not disturb the
        // loop. Each Remove and Insert locks and notifies by itself, so other threads may change
        // the lists between two items.
        for (const ComPtr<ITrimoraItem>& item : SnapshotOf(other)) {
            removed += Remove(item.Get(), flags);
            if (removedInto)
                removedInto->Insert(item.Get(), -1, 0, nullptr);
        }
        return removed;
    });
}

// The lock is free between the search and the removal. The reference in found keeps the item alive
// meanwhile, and removing by pointer rather than index stays right if the list shifts. The same
// flags steer both the path match and the removal.
int32_t CTrimoraQueue::RemoveByPath(const char16_t* path, DWORD flags)
{
    ComPtr<ITrimoraItem> found;
    if (FindByPath(found.Put(), path, flags) < 0)
        return -1;
    return Remove(found.Get(), flags);
}

int32_t CTrimoraQueue::Find(ITrimoraItem* item, DWORD flags)
{
    const ComPtr<ITrimoraItem> hold(item);
    std::lock_guard lock(m_lock);
    return Collection::Find(item, flags);
}

// Gives the first match. out may be NULL when only the index is wanted; that index holds only
// until the list next changes, as the lock is gone on return.
int32_t CTrimoraQueue::FindByPath(ITrimoraItem** out, const char16_t* path, DWORD flags)
{
    if (out)
        *out = nullptr;
    if (!path)
        return -1;
    std::lock_guard lock(m_lock);
    for (size_t i = 0; i < m_items.size(); ++i) {
        ITrimoraItem* item = m_items[i];
        if (item && item->MatchesPath(path, flags)) {
            if (out)
                HandOut(item, out);
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

// The source is read once under its own lock and inserted afterwards, so that adding a queue
// to itself ends and no event is sent under a lock.
int32_t CTrimoraQueue::AddFrom(ITrimoraQueue* source, DWORD flags)
{
    return GuardedCall(0, [&]() -> int32_t {
        // A NULL source yields an empty snapshot, and so a result of 0.
        const std::vector<ComPtr<ITrimoraItem>> items = SnapshotOf(source);
        for (const ComPtr<ITrimoraItem>& item : items)
            Insert(item.Get(), -1, flags, nullptr);
        return static_cast<int32_t>(items.size());
    });
}

int32_t CTrimoraQueue::CopyItemsTo(ITrimoraQueue* target)
{
    if (!target)
        return 0;
    return GuardedCall(0, [&]() -> int32_t {
        const std::vector<ComPtr<ITrimoraItem>> items = SnapshotOf(this);
        for (const ComPtr<ITrimoraItem>& item : items)
            target->Insert(item.Get(), -1, 0, nullptr);
        return static_cast<int32_t>(items.size());
    });
}

int32_t CTrimoraQueue::CreateSnapshot(ITrimoraQueue** out)
{
    if (!out)
        return -1;
    *out = nullptr;
    ComPtr<ITrimoraQueue> snapshot = New();
    if (!snapshot)
        return -1;
    snapshot->AddFrom(this, 0);  // the items keep their owner
    // Counted in the new queue itself, so the result tells what arrived there.
    const int32_t count = snapshot->GetCount();
    *out = snapshot.Detach();
    return count;
}

HRESULT CTrimoraQueue::FindByStatus(ITrimoraItem** out, DWORD statusMask)
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    std::lock_guard lock(m_lock);
    for (ITrimoraItem* item : m_items) {
        if (item && (item->GetStatus() & statusMask)) {
            HandOut(item, out);
            return S_OK;
        }
    }
    // S_FALSE passes SUCCEEDED, so callers must compare with S_OK or check *out.
    return S_FALSE;
}

std::vector<ComPtr<ITrimoraItem>> CTrimoraQueue::ReadyItems()
{
    std::vector<ComPtr<ITrimoraItem>> ready;
    std::lock_guard lock(m_lock);
    for (ITrimoraItem* item : m_items)
        if (item && (item->GetStatus() & StatusReady))
            ready.emplace_back(item);
    return ready;
}

// Resumes where the last search stopped instead of rescanning finished items. With the first ready
// item at index 3, the search passes 0 to 2 and stores 3; the next call starts at 3 if the list is
// unchanged.
bool CTrimoraQueue::TakeNextReadyAfter(ReadySearch& search, ComPtr<ITrimoraItem>& out)
{
    std::lock_guard lock(m_lock);
    // Any insertion or removal may have moved items across the stored index, so the search
    // restarts at 0 and remembers the new change number.
    if (search.listChanges != m_listChanges)
        search = ReadySearch{0, m_listChanges};
    for (size_t i = search.from; i < m_items.size(); ++i) {
        ITrimoraItem* item = m_items[i];
        if (item && (item->GetStatus() & StatusReady)) {
            search.from = i;  // still ready after its run, it is taken again
            out = item;
            return true;
        }
    }
    // A repeated call on an unchanged list then ends without looking at an item.
    search.from = m_items.size();
    return false;
}

HRESULT CTrimoraQueue::SelectByStatus(DWORD statusMask, ITrimoraQueue** out, int32_t* count)
{
    if (out)
        *out = nullptr;
    if (count)
        *count = 0;
    return GuardedCall(E_OUTOFMEMORY, [&] {
        // Matches are collected under the lock, but the selection is filled after it because
        // Insert sends events.
        std::vector<ComPtr<ITrimoraItem>> matching;
        {
            std::lock_guard lock(m_lock);
            for (ITrimoraItem* item : m_items)
                if (item && (item->GetStatus() & statusMask))
                    matching.emplace_back(item);
        }
        if (out) {
            ComPtr<ITrimoraQueue> selection = New();
            if (!selection)
                return E_OUTOFMEMORY;
            for (const ComPtr<ITrimoraItem>& item : matching)
                selection->Insert(item.Get(), -1, 0, nullptr);
            *out = selection.Detach();
        }
        if (count)
            *count = static_cast<int32_t>(matching.size());
        // With no match, a caller that passed out still receives a queue, an empty one, together
        // with S_FALSE.
        return matching.empty() ? S_FALSE : S_OK;
    });
}

int32_t CTrimoraQueue::GetCount()
{
    std::lock_guard lock(m_lock);
    return static_cast<int32_t>(m_items.size());
}

// The pointer is borrowed: no reference is added, so a caller needs the queue's lock or a
// reference of its own to keep using it.
ITrimoraItem* CTrimoraQueue::GetItem(int32_t index)
{
    std::lock_guard lock(m_lock);
    return Collection::GetItem(index);  // NULL outside the list
}
