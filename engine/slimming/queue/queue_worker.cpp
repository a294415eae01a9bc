// Start, Stop and the worker loop.
#include <algorithm>
#include <memory>
#include <system_error>

#include "engine/foundation/guarded_call.h"
#include "engine/slimming/items/child_look_ahead.h"
#include "engine/slimming/queue/queue.h"
#include "engine/slimming/queue/queue_hooks_internal.h"
#include "engine/slimming/queue/queue_wait.h"
#include "platform/allocator_bounds.h"
#include "trimora/program_support.h"

namespace {

// Only a set wake flag leads to a search; the time-out serves to look at the stop flag.
constexpr auto kWakePollInterval = std::chrono::milliseconds(500);

}  // namespace

HRESULT CTrimoraQueue::Start()
{
    // Cleared before the lock, so that a worker deciding to leave under the lock either sees
    // the cleared flag and stays, or has already left and a new one is made here.
    m_stop = false;
    m_cancel = 0;

    std::shared_ptr<WorkerState> ws;
    bool creating = false;
    const HRESULT hr = GuardedCall(E_OUTOFMEMORY, [&]() -> HRESULT {
        std::lock_guard lock(m_lock);
        // Items made ready again before a start (the desktop's retry) are taken in list order.
        m_workerSearch = ReadySearch{};
        if (m_worker) {
            ws = m_worker;
            ws->Reset(&WorkerState::idle);
        } else {
            // Stored at once: a worker being started counts as existing for Stop.
            ws = std::make_shared<WorkerState>();
            m_worker = ws;
            creating = true;
        }
        return S_OK;
    });
    if (FAILED(hr))
        return hr;

    if (creating) {
        Notify(EventWorkerStarting, S_OK, nullptr, nullptr, nullptr);
        try {
            if (WorkerCreationFails())
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            ws->thread = std::thread(&CTrimoraQueue::WorkerEntry, m_self, ws);
        } catch (...) {
            {
                std::lock_guard lock(m_lock);
                if (m_worker == ws)
                    m_worker.reset();
            }
            ws->createdPromise.set_value(false);
            Notify(EventWorkerStartFailed, E_FAIL, nullptr, nullptr, nullptr);
            return E_FAIL;
        }
        ws->createdPromise.set_value(true);
    } else if (!ws->created.get()) {
        return E_FAIL;
    }

    {
        // A Stop that came in meanwhile wins: the worker leaves and the queue is not running.
        std::lock_guard lock(m_lock);
        if (!m_stop)
            m_running = true;
    }
    ws->Set(&WorkerState::wake);
    return S_OK;
}

HRESULT CTrimoraQueue::Stop(DWORD timeoutMs, bool pump) { return StopWorker(timeoutMs, pump, nullptr); }

HRESULT CTrimoraQueue::StopWorker(DWORD timeoutMs, bool pump, std::shared_ptr<WorkerState>* stopped) noexcept
{
    std::shared_ptr<WorkerState> ws;
    {
        std::lock_guard lock(m_lock);
        if (!m_worker)
            return S_FALSE;
        ws = m_worker;
        SetCancel(true);
        m_running = false;
        m_stop = true;
    }
    ws->Set(&WorkerState::wake);
    if (stopped)
        *stopped = ws;
    if (ws->IsWorkerThread())
        return E_PENDING;  // it leaves once the caller returns to its loop

    const HRESULT hr = WaitWithMessagePump(
        *ws, [&ws] { return ws->exited; }, timeoutMs, pump);
    if (hr != S_OK)
        return hr;
    return ws->Join() ? S_OK : E_FAIL;
}

HRESULT CTrimoraQueue::WaitIdle(DWORD timeoutMs, bool pump)
{
    const std::shared_ptr<WorkerState> ws = CurrentWorker();
    if (!ws)
        return E_FAIL;
    if (ws->IsWorkerThread())
        return E_PENDING;  // the worker cannot wait for itself to become idle
    const HRESULT hr = WaitWithMessagePump(
        *ws, [&ws] { return ws->idle || ws->exited; }, timeoutMs, pump);
    if (hr != S_OK)
        return hr;
    return ws->Is(&WorkerState::idle) ? S_OK : E_FAIL;
}

void CTrimoraQueue::WorkerEntry(std::shared_ptr<CTrimoraQueue> self, std::shared_ptr<WorkerState> ws) noexcept
{
    ws->MarkWorkerThread();
    RunWorkerStartHook();
    // Nothing here depends on the C locale: text conversions are explicitly UTF-8, so the
    // process-wide locale is left alone.
    try {
        self->RunWorker(ws);
    } catch (...) {
        // An allocation failure inside the loop: the worker leaves as if stopped.
        std::lock_guard lock(self->m_lock);
        if (self->m_worker == ws)
            self->m_worker.reset();
        self->m_current.Reset();
    }
    ws->Set(&WorkerState::exited);
    // The keep-alive goes last: this may free the queue, on this thread.
    ws.reset();
    self.reset();
}

void CTrimoraQueue::RunWorker(const std::shared_ptr<WorkerState>& ws)
{
    QueueProgress progress;
    plat::FreeMemoryReturner freeMemory;
    // With m_prepareAhead, the pictures among the items ready when a run begins are slimmed
    // ahead; the run ends (and its unused results go) when no item is taken or the worker leaves.
    std::unique_ptr<ChildLookAhead> ahead;
    bool inRun = false;
    Notify(EventWorkerRunning, S_OK, nullptr, nullptr, nullptr);
    for (;;) {
        if (m_stop && LeaveIfStopped(ws))
            break;
        if (!ws->WaitUntil(WorkerState::Clock::now() + kWakePollInterval, [&ws] { return ws->wake; }))
            continue;
        if (m_stop && LeaveIfStopped(ws))
            break;

        bool searched = false;
        ComPtr<ITrimoraItem> item = TakeNextReady(&searched, progress, *ws);
        if (m_stop) {
            item.Reset();
            if (LeaveIfStopped(ws))
                break;
            continue;
        }
        if (item) {
            if (!inRun && m_prepareAhead)
                ahead = ChildLookAhead::ForRun(ReadyItems(), &m_cancel);
            inRun = true;
            if (ahead)
                ahead->Advance(item.Get());
            {
                const LookAheadScope scope(ahead.get());
                item->ProcessFor(this, &progress);
            }
            ++progress.current;  // also after E_ABORT
            ComPtr<ITrimoraItem> finished;
            {
                std::lock_guard lock(m_lock);
                finished = std::move(m_current);
            }
            // What the item's work freed goes back to the system, so that a long run stays flat.
            freeMemory.AfterWork();
            continue;
        }
        ahead.reset();
        inRun = false;
        if (searched) {
            progress = QueueProgress{};
            Notify(EventQueueIdle, S_OK, nullptr, nullptr, nullptr);
        }
    }
    ahead.reset();
    Notify(EventWorkerEnded, S_OK, nullptr, nullptr, nullptr);
}

bool CTrimoraQueue::LeaveIfStopped(const std::shared_ptr<WorkerState>& ws)
{
    ComPtr<ITrimoraItem> current;  // released after the lock
    std::lock_guard lock(m_lock);
    if (!m_stop)
        return false;
    if (m_worker == ws)
        m_worker.reset();
    current = std::move(m_current);
    return true;
}

ComPtr<ITrimoraItem> CTrimoraQueue::TakeNextReady(bool* searched, QueueProgress& progress, WorkerState& ws)
{
    ComPtr<ITrimoraItem> item;
    std::lock_guard lock(m_lock);
    *searched = m_running && !m_cancel;
    if (*searched) {
        // On from the last item taken, so a run of n items reads the list O(n) times; when nothing
        // is ready there, once more from the start, for an item made ready again behind it.
        if (!TakeNextReadyAfter(m_workerSearch, item)) {
            m_workerSearch = ReadySearch{};
            TakeNextReadyAfter(m_workerSearch, item);
        }
        m_current = item;
    }
    if (item) {
        // Items listed during the run join its total; the item taken is still among the ready. The
        // list is counted again only after it changed or when this take would pass the total (an
        // item made ready again by its status), so that a run does not read it once per item.
        if (m_listChanges != m_readyCountedAt || progress.current >= progress.total) {
            progress.total = std::max(progress.total, progress.current + CountWithStatus(StatusReady));
            m_readyCountedAt = m_listChanges;
        }
        ws.Reset(&WorkerState::idle);
        return item;
    }
    {
        // Under the queue's lock, as Insert sets wake under it: no insertion is missed.
        std::lock_guard flags(ws.mutex);
        ws.wake = false;
        ws.idle = true;
    }
    ws.changed.notify_all();
    return item;
}

void CTrimoraQueue::SetPrepareAhead(bool on) noexcept { m_prepareAhead = on; }

bool trimora::SetPrepareAhead(ITrimoraQueue* queue, bool on) noexcept
{
    auto* engineQueue = dynamic_cast<CTrimoraQueue*>(queue);
    if (!engineQueue)
        return false;
    engineQueue->SetPrepareAhead(on);
    return true;
}

HRESULT CTrimoraQueue::SetRunning(bool running)
{
    if (running)
        return Start();
    m_running = false;
    return S_OK;
}

bool CTrimoraQueue::IsRunning() { return m_running; }

bool CTrimoraQueue::IsCancelled() { return m_cancel != 0; }

void CTrimoraQueue::SetCancel(bool cancel)
{
    m_cancel = cancel ? 1 : 0;
    if (!cancel)
        return;
    std::lock_guard lock(m_lock);
    if (m_current)
        m_current->Cancel();
}

const CancelFlag* CTrimoraQueue::GetCancelFlagAddress() { return &m_cancel; }

HRESULT CTrimoraQueue::GetCurrentItem(ITrimoraItem** out)
{
    std::lock_guard lock(m_lock);
    if (out)
        HandOut(m_current.Get(), out);
    return m_current ? S_OK : S_FALSE;
}

HRESULT CTrimoraQueue::ProcessAll(QueueProgress* progress) { return ProcessAllFor(this, progress); }

// Every item is processed for this queue, whatever queue is passed: its events are this
// queue's and its file workers poll this queue's cancel flag.
HRESULT CTrimoraQueue::ProcessAllFor(ITrimoraQueue* /*queue*/, QueueProgress* progress)
{
    m_cancel = 0;
    return ProcessReady(progress);
}

HRESULT CTrimoraQueue::ProcessReady(QueueProgress* progress, bool prepareAhead)
{
    QueueProgress local;
    if (!progress) {
        std::lock_guard lock(m_lock);
        local.total = CountWithStatus(StatusReady);
        progress = &local;
    }
    // The search goes on from the last item taken, so a run of n items reads the list O(n)
    // times, not O(n²). An item that a status setter (not the list) makes ready again behind that
    // place is found by the one search from the start that ends the run.
    std::unique_ptr<ChildLookAhead> ahead;
    if (prepareAhead && !m_cancel)
        ahead = ChildLookAhead::ForRun(ReadyItems(), &m_cancel);
    const LookAheadScope scope(ahead.get());
    ReadySearch search;
    while (!m_cancel) {
        ComPtr<ITrimoraItem> item;
        if (!TakeNextReadyAfter(search, item)) {
            search = ReadySearch{};
            if (!TakeNextReadyAfter(search, item))
                break;
        }
        if (ahead)
            ahead->Advance(item.Get());
        if (item->ProcessFor(this, progress) != E_ABORT)
            ++progress->current;
    }
    return m_cancel ? E_ABORT : S_OK;
}
