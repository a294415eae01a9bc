// A work item for queue tests: it records how it was processed, can hold its processing until
// the test releases it (or the queue cancels it), and can run a test's action on the worker.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "engine/foundation/unknown_impl.h"
#include "support/hang_deadline.h"
#include "trimora/queue.h"

namespace testsupport {

// Used from two sides: the test thread holds, opens and inspects the item while a worker runs
// ProcessFor. The hold state and owner link are guarded by m_mutex; status, result and count are
// atomics, so they can be read at any moment.
class FakeQueueItem final : public CUnknownT<ITrimoraItem> {
public:
    static ComPtr<FakeQueueItem> Make(std::u16string name, HRESULT result = S_OK)
    {
        return ComPtr<FakeQueueItem>::Adopt(NewObject<FakeQueueItem>(std::move(name), result));
    }

    FakeQueueItem(std::u16string name, HRESULT result) : m_name(std::move(name)), m_result(result) {}

    // While held, ProcessFor waits after its start event until Open(), or a cancel when
    // endOnCancel (a file worker that notices the cancel flag at once).
    void Hold(bool endOnCancel = true)
    {
        // Takes effect only if set before ProcessFor reaches its wait; an item already past it
        // runs on.
        std::lock_guard lock(m_mutex);
        m_held = true;
        m_endOnCancel = endOnCancel;
    }
    void Open()
    {
        {
            // Changing the flag under the mutex means the worker cannot test it, miss the
            // notification and then sleep. The lock ends before notify_all so that the woken
            // thread need not block on it.
            std::lock_guard lock(m_mutex);
            m_held = false;
        }
        m_changed.notify_all();
    }
    // Waits until processing has begun (the item is inside ProcessFor).
    bool WaitStarted(std::chrono::seconds timeout = kHangDeadline)
    {
        // Returns at once if processing has already begun, and false on time-out. m_started is
        // never reset, so this cannot tell a second run from the first.
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [this] { return m_started; });
    }
    // Runs on the processing thread once the item has sent its start event.
    void OnProcess(std::function<void(ITrimoraQueue*)> action) { m_action = std::move(action); }
    int Processed() const { return m_processed.load(); }

    // Compares the whole name, case included, and ignores the flags; a null path matches nothing.
    bool MatchesPath(const char16_t* path, DWORD) override { return path && m_name == path; }
    HRESULT Process(QueueProgress* progress) override
    {
        // The local reference keeps the queue alive for the whole run. Without an owner nothing is
        // processed, counted or notified.
        ComPtr<ITrimoraQueue> owner = GetOwner();
        return owner ? ProcessFor(owner.Get(), progress) : E_UNEXPECTED;
    }

    HRESULT ProcessFor(ITrimoraQueue* queue, QueueProgress* progress) override
    {
        m_status = StatusProcessing;
        // Sent before m_started is set, so once WaitStarted() returns true the start event has
        // already been passed to the queue. It is also sent without m_mutex, which is not
        // recursive, so a receiver may call GetOwner() or Open().
        queue->Notify(EventItemStatus | EventFlagQueueRun, S_OK, this, progress, nullptr);
        const CancelFlag* cancel = queue->GetCancelFlagAddress();
        {
            // The wait releases this lock while it sleeps, which lets Open() and Hold() in. After
            // Hold(false) a set cancel flag does not end the wait; only Open() does.
            std::unique_lock lock(m_mutex);
            m_started = true;
            m_changed.notify_all();
            // Cancel() wakes this wait; the short slice only guards against a missed wake.
            while (m_held && !(m_endOnCancel && *cancel))
                m_changed.wait_for(lock, std::chrono::milliseconds(10));
        }
        // m_action is read without a lock, so OnProcess() must be called before a worker can reach
        // the item.
        if (m_action)
            m_action(queue);
        // The flag is read again after the hold and the action, so a late cancel still counts. For
        // example, Hold(false), a cancel and then Open() end in E_ABORT and StatusFailed, even if
        // the item was made with S_OK.
        const HRESULT result = *cancel ? E_ABORT : m_result;
        // Status, result and count are stored before the done event goes out, so whoever receives
        // it reads final values. This also replaces a StatusStopping left by Cancel().
        m_status = FAILED(result) ? StatusFailed : StatusDone;
        m_resultCode = result;
        ++m_processed;
        queue->Notify(EventItemDone | EventFlagQueueRun, result, this, progress, nullptr);
        return result;
    }

    HRESULT Cancel() override
    {
        // Only an item in StatusProcessing moves to StatusStopping and gives S_OK; a waiting,
        // finished or already stopping item keeps its status and gives S_FALSE. The variable is
        // not const because a failed exchange writes the actual status into it. The held wait ends
        // by the queue's cancel flag, not by this status.
        DWORD processing = StatusProcessing;
        const bool stopping = m_status.compare_exchange_strong(processing, StatusStopping);
        m_changed.notify_all();
        return stopping ? S_OK : S_FALSE;
    }

    void SetOwner(ITrimoraQueue* owner) override
    {
        std::lock_guard lock(m_mutex);
        // Only a weak link is kept, so the item does not keep its queue alive and the two cannot
        // form a reference cycle.
        m_owner = owner ? owner->GetWeakRef() : nullptr;
    }
    ComPtr<ITrimoraQueue> GetOwner() override
    {
        std::shared_ptr<IQueueWeakRef> link;
        {
            // The link is copied under the lock and acquired after it, so the queue's code does
            // not run while m_mutex is held.
            std::lock_guard lock(m_mutex);
            link = m_owner;
        }
        return link ? ComPtr<ITrimoraQueue>::Adopt(link->Acquire()) : nullptr;
    }
    DWORD GetStatus() override { return m_status; }
    void SetStatus(DWORD status) override { m_status = status; }
    HRESULT GetResultCode() override { return m_resultCode; }
    void SetResultCode(HRESULT result) override { m_resultCode = result; }
    std::u16string GetOriginalFileName() override { return m_name; }

    HRESULT ClearSettings() override { return S_OK; }
    HRESULT SetParamFromList(ITrimoraParams*) override { return E_NOTIMPL; }
    void GetEffectiveSettings(ITrimoraParam** param, ITrimoraFileNameChanges** pair, bool) override
    {
        // Either output may be null. Those given are cleared, so the caller does not read an unset
        // pointer.
        if (param)
            *param = nullptr;
        if (pair)
            *pair = nullptr;
    }
    HRESULT ResolveSettings(bool) override { return S_OK; }
    HRESULT UpdateFileNames(bool, bool) override { return S_OK; }
    HRESULT UpdateOutputFileSize(bool) override { return S_OK; }
    UINT GetStatusText(char16_t* buffer, UINT capacity) override
    {
        // Leaves an empty, terminated string, and writes nothing when the capacity is zero.
        if (buffer && capacity)
            buffer[0] = 0;
        return 0;
    }
    TrimoraDataType GetDataType() override { return DataTypePdf; }
    void SetDataType(TrimoraDataType) override {}
    TrimoraDataType GetNewDataType() override { return 0; }
    void SetNewDataType(TrimoraDataType) override {}
    std::u16string GetOriginalNewFileName() override { return {}; }
    std::u16string GetOutputFileName() override { return m_name; }
    std::u16string GetOutputPath() override { return {}; }
    HRESULT SetOutputPath(const char16_t*) override { return S_OK; }
    // A negative size cannot be mistaken for that of an empty file.
    INT64 GetOriginalFileSize() override { return -1; }
    INT64 GetOutputFileSize() override { return -1; }
    void SetOutputFileSize(INT64) override {}
    ComPtr<ITrimoraParam> GetParam() override { return nullptr; }
    ComPtr<ITrimoraFileNameChanges> GetFileNameChanges() override { return nullptr; }
    HRESULT SetParam(ITrimoraParam*) override { return S_OK; }
    HRESULT SetFileNameChanges(ITrimoraFileNameChanges*) override { return S_OK; }
    bool GetDelayTrimoraParam() override { return false; }
    void SetDelayTrimoraParam(bool) override {}
    bool GetDelayFileNameChanges() override { return false; }
    void SetDelayFileNameChanges(bool) override {}
    uintptr_t GetUserValue() override { return 0; }
    void SetUserValue(uintptr_t) override {}
    std::u16string GetFailureReason() override { return {}; }

    // The reference count as it stands (for tests that check what records hold).
    int32_t References() const { return RefCount(); }

private:
    const std::u16string m_name;
    const HRESULT m_result;
    std::atomic<DWORD> m_status{StatusNew};
    std::atomic<HRESULT> m_resultCode{ItemNotProcessedResult};
    std::atomic<int> m_processed{0};
    std::function<void(ITrimoraQueue*)> m_action;

    // Guards the four plain fields below; m_changed is signalled when the hold ends, processing
    // starts or Cancel() is called.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_endOnCancel = true;
    bool m_started = false;
    std::shared_ptr<IQueueWeakRef> m_owner;
};

}  // namespace testsupport
