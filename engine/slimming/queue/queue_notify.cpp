// Events: the trace line, the posted record and the callback.
#include "engine/foundation/debug_trace.h"
#include "engine/slimming/queue/notify_target.h"
#include "engine/slimming/queue/queue.h"

namespace {

QueueEventPtr MakeRecord(DWORD code, HRESULT result, ComPtr<ITrimoraQueue> queue, ITrimoraItem* item,
                         const QueueProgress* progress, const char16_t* text)
{
    auto record = std::make_shared<QueueEventRecord>();
    record->code = code;
    record->result = result;
    record->queue = std::move(queue);
    record->item = item;
    if (progress) {
        record->current = progress->current;
        record->total = progress->total;
    }
    if (text)
        record->message = text;
    record->kind = ClassifyQueueEvent(code);
    record->underWorker = (code & EventFlagQueueRun) != 0;
    return record;
}

}  // namespace

HRESULT CTrimoraQueue::Notify(DWORD code, HRESULT result, ITrimoraItem* item, QueueProgress* progress,
                              const char16_t* text)
{
    HWND window = nullptr;
    UINT message = 0;
    {
        std::lock_guard lock(m_targetMutex);
        window = m_notifyWindow;
        message = m_notifyMessage;
    }
    const QueueEventCallback callback = m_callback.load();
    if (!window && !callback)
        return S_FALSE;

    try {
        const std::u16string file = item ? item->GetOriginalFileName() : std::u16string();
        DebugPrintLongW(u"Event:%x %d/%d result:%x msg:%s file:%s\n", code, progress ? progress->current : -1,
                        progress ? progress->total : -1, static_cast<uint32_t>(result), text,
                        item ? file.c_str() : nullptr);
        // A record never takes a dying queue's count up from 0 again (a worker still running
        // after the final release), so no record can outlive the memory. A post the target
        // refuses drops the record here with its references; that may be the queue's last one.
        if (window && TryAddRef()) {
            ComPtr<ITrimoraQueue> self = ComPtr<ITrimoraQueue>::Adopt(this);
            plat::PostMessage(TargetOfWindow(window), message, code,
                              MakeRecord(code, result, std::move(self), item, progress, text));
        }
    } catch (...) {
        // Out of memory: the event is lost, the callback still runs.
    }
    if (callback)
        return callback(code, result, this, item, progress, text);
    return S_OK;
}

void CTrimoraQueue::FreeEventRecord(QueueEventPtr& record) { record.reset(); }

QueueEventCallback CTrimoraQueue::GetCallback() { return m_callback.load(); }

void CTrimoraQueue::SetCallback(QueueEventCallback callback) { m_callback.store(callback); }

uintptr_t CTrimoraQueue::GetUserValue() { return m_userValue.load(); }

void CTrimoraQueue::SetUserValue(uintptr_t value) { m_userValue.store(value); }

HWND CTrimoraQueue::GetNotifyWindow()
{
    std::lock_guard lock(m_targetMutex);
    return m_notifyWindow;
}

void CTrimoraQueue::SetNotifyWindow(HWND target)
{
    std::lock_guard lock(m_targetMutex);
    m_notifyWindow = target;
}

UINT CTrimoraQueue::GetNotifyMessage()
{
    std::lock_guard lock(m_targetMutex);
    return m_notifyMessage;
}

void CTrimoraQueue::SetNotifyMessage(UINT message)
{
    std::lock_guard lock(m_targetMutex);
    m_notifyMessage = message;
}
