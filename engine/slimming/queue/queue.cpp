#include "engine/slimming/queue/queue.h"

#include "engine/foundation/guarded_call.h"
#include "engine/slimming/queue/queue_weak_link.h"

ITrimoraQueue* QueueWeakLink::Acquire() noexcept
{
    std::lock_guard lock(m_mutex);
    if (!m_queue || !m_queue->TryAddRef())
        return nullptr;
    return m_queue;
}

void QueueWeakLink::Clear() noexcept
{
    std::lock_guard lock(m_mutex);
    m_queue = nullptr;
}

ComPtr<ITrimoraQueue> CTrimoraQueue::New() noexcept
{
    CTrimoraQueue* queue = NewObject<CTrimoraQueue>();
    if (!queue)
        return nullptr;
    // The object base's own count stays 1 for the memory; the keep-alive's deleter drops it. When
    // the keep-alive cannot be made, the deleter has run: the object is gone.
    if (!GuardedCall(false, [&] {
            queue->m_self = std::shared_ptr<CTrimoraQueue>(queue, [](CTrimoraQueue* q) { q->DestroyObject(); });
            return true;
        }))
        return nullptr;
    try {
        queue->m_weakLink = std::make_shared<QueueWeakLink>(queue);
    } catch (...) {
        queue->m_self.reset();
        return nullptr;
    }
    return ComPtr<ITrimoraQueue>::Adopt(queue);
}

void CTrimoraQueue::DestroyObject() noexcept { CUnknownT<ITrimoraQueue>::Release(); }

CTrimoraQueue::~CTrimoraQueue() = default;

HRESULT CTrimoraQueue::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_INVALIDARG;
    if (iid == IID_IUnknown || iid == IID_ITrimoraQueue) {
        *out = static_cast<ITrimoraQueue*>(this);
        AddRef();
        return S_OK;
    }
    return AnswerPersistence(iid, out) ? S_OK : E_NOTIMPL;
}

ULONG CTrimoraQueue::AddRef() { return m_externalRefs.fetch_add(1, std::memory_order_relaxed) + 1; }

ULONG CTrimoraQueue::Release()
{
    const uint32_t left = m_externalRefs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    // A busy worker may still pass the queue around after the final release (a reference
    // taken from 0 and dropped again); the final release runs once.
    if (left == 0 && !m_finalReleased.exchange(true, std::memory_order_acq_rel))
        FinalRelease();
    return left;
}

bool CTrimoraQueue::TryAddRef() noexcept
{
    uint32_t count = m_externalRefs.load(std::memory_order_relaxed);
    while (count > 0) {
        if (m_externalRefs.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel))
            return true;
    }
    return false;
}

void CTrimoraQueue::FinalRelease() noexcept
{
    m_weakLink->Clear();
    SetNotifyWindow(nullptr);  // nothing more is posted; the callback stays

    std::shared_ptr<WorkerState> ws = CurrentWorker();
    if (ws && ws->IsWorkerThread()) {
        // Released by the worker itself (a callback, an item, a dropped record): it cannot wait
        // for itself, so it only learns to leave; its own keep-alive copy holds the memory.
        SetCancel(true);
        m_running = false;
        m_stop = true;
        ws->Set(&WorkerState::wake);
    } else if (ws) {
        // Joined on success; a worker still busy finishes alone on the kept-alive memory.
        std::shared_ptr<WorkerState> stopped;
        if (StopWorker(20000, false, &stopped) != S_OK && stopped)
            stopped->Detach();
    }
    m_self.reset();
}

std::shared_ptr<IQueueWeakRef> CTrimoraQueue::GetWeakRef() { return m_weakLink; }

std::shared_ptr<WorkerState> CTrimoraQueue::CurrentWorker()
{
    std::lock_guard lock(m_lock);
    return m_worker;
}

HRESULT CTrimoraQueue::Lock()
{
    m_lock.lock();
    return S_OK;
}

HRESULT CTrimoraQueue::Unlock()
{
    m_lock.unlock();
    return S_OK;
}

TRIMORA_API HRESULT CreateTrimoraQueue(ITrimoraQueue** out)
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    ComPtr<ITrimoraQueue> queue = CTrimoraQueue::New();
    if (!queue)
        return E_OUTOFMEMORY;
    *out = queue.Detach();
    return S_OK;
}
