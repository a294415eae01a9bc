// The job list: items, the settings they take late, a background worker, and events.
//
// Events go to a message target (HWND; a program receives them with trimora::CreateQueueEventInbox,
// trimora/program_support.h) as posted messages whose payload is a QueueEventPtr, and to an
// optional callback called on the notifying thread.
#pragma once

#include <memory>
#include <string>

#include "trimora/api.h"
#include "trimora/com_ptr.h"
#include "trimora/item.h"

// The time-out of Stop and WaitIdle that never passes.
inline constexpr DWORD kWaitForever = 0xFFFFFFFF;

// Event codes. EventFlagQueueRun marks item events sent under the worker.
inline constexpr DWORD EventFlagQueueRun = 0x1000;
inline constexpr DWORD EventItemAdded = 1;
inline constexpr DWORD EventItemRemoved = 2;
inline constexpr DWORD EventItemsCleared = 3;
inline constexpr DWORD EventWorkerStarting = 0x80;
inline constexpr DWORD EventWorkerStartFailed = 0x81;
inline constexpr DWORD EventWorkerRunning = 0x1080;
inline constexpr DWORD EventWorkerEnded = 0x1081;
inline constexpr DWORD EventQueueIdle = 0x1100;
inline constexpr DWORD EventItemStatus = 0xA0;
inline constexpr DWORD EventItemDone = 0xA1;
inline constexpr DWORD EventFolderBegin = 0xA2;
inline constexpr DWORD EventFolderDone = 0xA3;

inline constexpr UINT DefaultQueueNotifyMessage = 0x8463;

// Insert flags besides the collection's own.
inline constexpr DWORD InsertTakeOwnership = 0x100;
inline constexpr DWORD InsertIfNotFound = 0x2000000;
inline constexpr DWORD InsertReplaceFound = 0x8000000;
inline constexpr DWORD FindCompareObject = 0x10000;

// What an event code means, without the ambiguity of its low twelve bits (0x1080 & 0xFFF is
// 0x80, yet one is the worker running and the other a start).
enum class QueueEventKind {
    ItemAdded,
    ItemRemoved,
    ItemsCleared,
    WorkerStarting,
    WorkerStartFailed,
    WorkerRunning,
    WorkerEnded,
    QueueIdle,
    ItemStatus,
    ItemDone,
    FolderBegin,
    FolderDone,
    Unknown,
};

constexpr QueueEventKind ClassifyQueueEvent(DWORD code) noexcept
{
    switch (code) {
    case EventItemAdded: return QueueEventKind::ItemAdded;
    case EventItemRemoved: return QueueEventKind::ItemRemoved;
    case EventItemsCleared: return QueueEventKind::ItemsCleared;
    case EventWorkerStarting: return QueueEventKind::WorkerStarting;
    case EventWorkerStartFailed: return QueueEventKind::WorkerStartFailed;
    case EventWorkerRunning: return QueueEventKind::WorkerRunning;
    case EventWorkerEnded: return QueueEventKind::WorkerEnded;
    case EventQueueIdle: return QueueEventKind::QueueIdle;
    default: break;
    }
    switch (code & ~EventFlagQueueRun) {
    case EventItemStatus: return QueueEventKind::ItemStatus;
    case EventItemDone: return QueueEventKind::ItemDone;
    case EventFolderBegin: return QueueEventKind::FolderBegin;
    case EventFolderDone: return QueueEventKind::FolderDone;
    default: return QueueEventKind::Unknown;
    }
}

struct ITrimoraQueue;

// The record that travels with a posted event. It holds references on its queue and item;
// dropping the last copy of the pointer releases them.
struct QueueEventRecord {
    DWORD code = 0;
    HRESULT result = S_OK;
    ComPtr<ITrimoraQueue> queue;
    ComPtr<ITrimoraItem> item;
    int32_t current = 0;  // 0/0 for an event without progress
    int32_t total = 0;
    // A copy of the event's text. The engine's events carry none, but for the end of an item that
    // failed: its reason, as ITrimoraItem::GetFailureReason gives it.
    std::u16string message;
    QueueEventKind kind = QueueEventKind::Unknown;
    bool underWorker = false;  // the code carries EventFlagQueueRun
};
using QueueEventPtr = std::shared_ptr<const QueueEventRecord>;

// Called on the notifying thread; gets the caller's own pointers and no references.
using QueueEventCallback = HRESULT (*)(DWORD code, HRESULT result, ITrimoraQueue* queue, ITrimoraItem* item,
                                       QueueProgress* progress, const char16_t* text);

// A weak reference to a queue: Acquire gives a new reference while the queue lives, else NULL.
class IQueueWeakRef {
public:
    virtual ITrimoraQueue* Acquire() noexcept = 0;

protected:
    ~IQueueWeakRef() = default;
};

struct ITrimoraQueue : IUnknown {
    static constexpr const IID& kIid = IID_ITrimoraQueue;

    // --- Items ---
    // An item for path owned by this queue, not inserted. originalSize -1: read from the file.
    virtual HRESULT CreateItemForPath(ITrimoraItem** out, const char16_t* path, const char16_t* outputFileName,
                                      INT64 originalSize) = 0;
    virtual HRESULT AddFile(const char16_t* path, const char16_t* outputFileName, ITrimoraParam* param,
                            ITrimoraFileNameChanges* pair, INT64 originalSize, ITrimoraItem** out) = 0;
    virtual HRESULT AddFolder(const char16_t* path, const char16_t* outputFileName, ITrimoraParams* params,
                              ITrimoraFileNameChanges* pair, ITrimoraItem** out) = 0;

    // --- Collection (insertion order) ---
    virtual int32_t Insert(ITrimoraItem* item, int32_t index, DWORD flags, int32_t* outIndex) = 0;
    virtual void Clear() = 0;
    virtual int32_t Remove(ITrimoraItem* item, DWORD flags) = 0;
    virtual bool RemoveAt(int32_t index) = 0;
    virtual int32_t RemoveItemsOf(ITrimoraQueue* other, DWORD flags, ITrimoraQueue* removedInto) = 0;
    virtual int32_t RemoveByPath(const char16_t* path, DWORD flags) = 0;
    virtual int32_t Find(ITrimoraItem* item, DWORD flags) = 0;
    virtual int32_t FindByPath(ITrimoraItem** out, const char16_t* path, DWORD flags) = 0;
    virtual int32_t AddFrom(ITrimoraQueue* source, DWORD flags) = 0;
    virtual int32_t CopyItemsTo(ITrimoraQueue* target) = 0;
    virtual int32_t CreateSnapshot(ITrimoraQueue** out) = 0;
    virtual HRESULT FindByStatus(ITrimoraItem** out, DWORD statusMask) = 0;
    virtual HRESULT SelectByStatus(DWORD statusMask, ITrimoraQueue** out, int32_t* count) = 0;

    // --- Events, running and waiting ---
    virtual HRESULT Notify(DWORD code, HRESULT result, ITrimoraItem* item, QueueProgress* progress,
                           const char16_t* text) = 0;
    virtual HRESULT ProcessAll(QueueProgress* progress) = 0;
    virtual HRESULT ProcessAllFor(ITrimoraQueue* queue, QueueProgress* progress) = 0;
    virtual HRESULT Start() = 0;
    // timeoutMs 0 only tests, kWaitForever waits for ever; pump calls the waiting thread's
    // message pump while waiting. S_FALSE without a worker; E_PENDING on the worker itself.
    virtual HRESULT Stop(DWORD timeoutMs, bool pump) = 0;
    // S_OK once idle; E_FAIL without a worker or when it ends first; E_PENDING on time-out.
    virtual HRESULT WaitIdle(DWORD timeoutMs, bool pump) = 0;
    virtual HRESULT GetCurrentItem(ITrimoraItem** out) = 0;

    // --- Settings (each out optional, one reference or NULL) ---
    virtual void GetFileParams(ITrimoraParams** params, ITrimoraFileNameChanges** files,
                               ITrimoraFileNameChanges** folders) = 0;
    virtual void GetFolderFileParams(ITrimoraParams** params, ITrimoraFileNameChanges** files,
                                     ITrimoraFileNameChanges** subFolders, bool createDefault) = 0;
    // The params are TrimoraParams, the list for files given directly.
    virtual void GetArchiveParams(ITrimoraParams** params, ITrimoraFileNameChanges** files,
                                  ITrimoraFileNameChanges** folders, bool createDefault) = 0;
    virtual void GetDocumentParams(ITrimoraParams** params, bool createDefault) = 0;

    // Drops the caller's copy of a posted record (and with the last copy its references).
    virtual void FreeEventRecord(QueueEventPtr& record) = 0;
    virtual HRESULT Lock() = 0;
    virtual HRESULT Unlock() = 0;
    virtual int32_t GetCount() = 0;
    virtual ITrimoraItem* GetItem(int32_t index) = 0;  // NULL outside the list; no reference

    virtual QueueEventCallback GetCallback() = 0;
    virtual void SetCallback(QueueEventCallback callback) = 0;
    virtual uintptr_t GetUserValue() = 0;
    virtual void SetUserValue(uintptr_t value) = 0;
    virtual HWND GetNotifyWindow() = 0;
    virtual void SetNotifyWindow(HWND target) = 0;  // NULL: no messages
    virtual UINT GetNotifyMessage() = 0;
    virtual void SetNotifyMessage(UINT message) = 0;
    virtual bool IsRunning() = 0;
    virtual HRESULT SetRunning(bool running) = 0;
    virtual bool IsCancelled() = 0;
    virtual void SetCancel(bool cancel) = 0;
    virtual const CancelFlag* GetCancelFlagAddress() = 0;

    virtual void SetTrimoraParams(ITrimoraParams* params) = 0;
    virtual void SetFolderFileTrimoraParams(ITrimoraParams* params) = 0;
    virtual void SetDocumentTrimoraParams(ITrimoraParams* params) = 0;
    virtual void SetFileNameChanges(ITrimoraFileNameChanges* pair) = 0;
    virtual void SetFolderNameChanges(ITrimoraFileNameChanges* pair) = 0;
    virtual void SetFolderFileNameChanges(ITrimoraFileNameChanges* pair) = 0;
    virtual void SetFolderFolderNameChanges(ITrimoraFileNameChanges* pair) = 0;
    virtual void SetArchivedFileNameChanges(ITrimoraFileNameChanges* pair) = 0;
    virtual void SetArchivedFolderNameChanges(ITrimoraFileNameChanges* pair) = 0;

    // The link items keep to their owner.
    virtual std::shared_ptr<IQueueWeakRef> GetWeakRef() = 0;

protected:
    ~ITrimoraQueue() = default;
};

TRIMORA_API HRESULT CreateTrimoraQueue(ITrimoraQueue** out);
