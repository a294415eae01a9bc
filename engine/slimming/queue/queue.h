// CTrimoraQueue: the job list, its settings, its worker thread and its events.
//
// Lifetime: the interface reference count is the callers'; the memory is held by a keep-alive
// shared_ptr that the queue owns and that a running worker copies. The last Release stops the
// worker and drops the queue's own copy, so a worker that is still busy finishes on live
// memory and frees the queue when it returns.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/foundation/collection_impl.h"
#include "engine/slimming/queue/queue_setting_slots.h"
#include "engine/slimming/queue/queue_worker_state.h"
#include "engine/slimming/settings/persistence_interfaces.h"
#include "trimora/queue.h"

class QueueWeakLink;

class CTrimoraQueue final : public CCollectionImplBaseT_WithColl<ITrimoraQueue, ITrimoraItem>,
                            public CPersistence<CTrimoraQueue, ElementName_TrimoraQueue> {
    using Collection = CCollectionImplBaseT_WithColl<ITrimoraQueue, ITrimoraItem>;

public:
    // A new empty queue with one reference; NULL when memory runs out.
    static ComPtr<ITrimoraQueue> New() noexcept;

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // Items
    HRESULT CreateItemForPath(ITrimoraItem** out, const char16_t* path, const char16_t* outputFileName,
                              INT64 originalSize) override;
    HRESULT AddFile(const char16_t* path, const char16_t* outputFileName, ITrimoraParam* param,
                    ITrimoraFileNameChanges* pair, INT64 originalSize, ITrimoraItem** out) override;
    HRESULT AddFolder(const char16_t* path, const char16_t* outputFileName, ITrimoraParams* params,
                      ITrimoraFileNameChanges* pair, ITrimoraItem** out) override;

    // Collection
    int32_t Insert(ITrimoraItem* item, int32_t index, DWORD flags, int32_t* outIndex) override;
    void Clear() override;
    int32_t Remove(ITrimoraItem* item, DWORD flags) override;
    bool RemoveAt(int32_t index) override;
    int32_t RemoveItemsOf(ITrimoraQueue* other, DWORD flags, ITrimoraQueue* removedInto) override;
    int32_t RemoveByPath(const char16_t* path, DWORD flags) override;
    int32_t Find(ITrimoraItem* item, DWORD flags) override;
    int32_t FindByPath(ITrimoraItem** out, const char16_t* path, DWORD flags) override;
    int32_t AddFrom(ITrimoraQueue* source, DWORD flags) override;
    int32_t CopyItemsTo(ITrimoraQueue* target) override;
    int32_t CreateSnapshot(ITrimoraQueue** out) override;
    HRESULT FindByStatus(ITrimoraItem** out, DWORD statusMask) override;
    HRESULT SelectByStatus(DWORD statusMask, ITrimoraQueue** out, int32_t* count) override;
    int32_t GetCount() override;
    ITrimoraItem* GetItem(int32_t index) override;

    // Events, running and waiting
    HRESULT Notify(DWORD code, HRESULT result, ITrimoraItem* item, QueueProgress* progress,
                   const char16_t* text) override;
    HRESULT ProcessAll(QueueProgress* progress) override;
    HRESULT ProcessAllFor(ITrimoraQueue* queue, QueueProgress* progress) override;
    HRESULT Start() override;
    HRESULT Stop(DWORD timeoutMs, bool pump) override;
    HRESULT WaitIdle(DWORD timeoutMs, bool pump) override;
    HRESULT GetCurrentItem(ITrimoraItem** out) override;
    void FreeEventRecord(QueueEventPtr& record) override;
    HRESULT Lock() override;
    HRESULT Unlock() override;

    // Settings
    void GetFileParams(ITrimoraParams** params, ITrimoraFileNameChanges** files,
                       ITrimoraFileNameChanges** folders) override;
    void GetFolderFileParams(ITrimoraParams** params, ITrimoraFileNameChanges** files,
                             ITrimoraFileNameChanges** subFolders, bool createDefault) override;
    void GetArchiveParams(ITrimoraParams** params, ITrimoraFileNameChanges** files, ITrimoraFileNameChanges** folders,
                          bool createDefault) override;
    void GetDocumentParams(ITrimoraParams** params, bool createDefault) override;
    void SetTrimoraParams(ITrimoraParams* params) override;
    void SetFolderFileTrimoraParams(ITrimoraParams* params) override;
    void SetDocumentTrimoraParams(ITrimoraParams* params) override;
    void SetFileNameChanges(ITrimoraFileNameChanges* pair) override;
    void SetFolderNameChanges(ITrimoraFileNameChanges* pair) override;
    void SetFolderFileNameChanges(ITrimoraFileNameChanges* pair) override;
    void SetFolderFolderNameChanges(ITrimoraFileNameChanges* pair) override;
    void SetArchivedFileNameChanges(ITrimoraFileNameChanges* pair) override;
    void SetArchivedFolderNameChanges(ITrimoraFileNameChanges* pair) override;

    // Plain accessors
    QueueEventCallback GetCallback() override;
    void SetCallback(QueueEventCallback callback) override;
    uintptr_t GetUserValue() override;
    void SetUserValue(uintptr_t value) override;
    HWND GetNotifyWindow() override;
    void SetNotifyWindow(HWND target) override;
    UINT GetNotifyMessage() override;
    void SetNotifyMessage(UINT message) override;
    bool IsRunning() override;
    HRESULT SetRunning(bool running) override;
    bool IsCancelled() override;
    void SetCancel(bool cancel) override;
    const CancelFlag* GetCancelFlagAddress() override;

    std::shared_ptr<IQueueWeakRef> GetWeakRef() override;

    // XML form: the nine settings and the items that pass the status mask (low 16 bits of
    // flags, 0 for all). A setting or item that cannot be written is left out with a trace line.
    HRESULT SaveToNode(_xmlNode* element, DWORD flags) override;
    // Clears the items first; E_FAIL without "ClassName" "TrimoraQueue". Each setting is
    // replaced only by one that loads; items are appended through Insert.
    HRESULT LoadFromNode(_xmlNode* element, DWORD flags) override;

    // The key=value text form: the nine settings that are set (no items). Reading empties every
    // slot and fills those with a non-empty value; the items are not touched.
    static constexpr std::string_view kTextPrefix = "TrimoraQueue";
    static constexpr bool kCutsAtBracketLine = false;
    HRESULT WriteText(KeyValueWriter& writer, DWORD flags);
    HRESULT ReadText(const KeyValueReader& reader);
    static ComPtr<IUnknown> NewForText();

    // A new reference unless the last one is already gone.
    bool TryAddRef() noexcept;

    // ProcessAllFor without clearing the cancel flag first: a cancel that came before the run
    // stops it before the first item (a folder item runs its children this way). With
    // prepareAhead the pictures after the current item are slimmed ahead on the slimming threads.
    HRESULT ProcessReady(QueueProgress* progress, bool prepareAhead = false);
    // The worker's runs slim the pictures among their items ahead too (trimora::SetPrepareAhead).
    void SetPrepareAhead(bool on) noexcept;

    // The nine settings as they are, unset slots NULL (the getters may make defaults instead).
    QueueSettingValues GetSettingValues();

    ~CTrimoraQueue() override;

private:
    template <class T, class... Args>
    friend T* NewObject(Args&&... args) noexcept;

    CTrimoraQueue() = default;

    void FinalRelease() noexcept;
    // Frees the memory once no keep-alive copy is left.
    void DestroyObject() noexcept;

    // Stop's body; ws receives the worker it stopped (when there was one).
    HRESULT StopWorker(DWORD timeoutMs, bool pump, std::shared_ptr<WorkerState>* stopped) noexcept;
    static void WorkerEntry(std::shared_ptr<CTrimoraQueue> self, std::shared_ptr<WorkerState> ws) noexcept;
    void RunWorker(const std::shared_ptr<WorkerState>& ws);
    // The exit decision, under the lock: true when the worker is to leave, and then it is no
    // longer the queue's worker.
    bool LeaveIfStopped(const std::shared_ptr<WorkerState>& ws);
    ComPtr<ITrimoraItem> TakeNextReady(bool* searched, QueueProgress& progress, WorkerState& ws);
    std::shared_ptr<WorkerState> CurrentWorker();

    // Where the search for the next ready item goes on: every item before `from` was seen not
    // ready while the list stood as `listChanges` says (any change of the list starts it over).
    struct ReadySearch {
        size_t from = 0;
        uint64_t listChanges = 0;
    };
    // The first ready item at or after the search's place, with a reference; false when none.
    bool TakeNextReadyAfter(ReadySearch& search, ComPtr<ITrimoraItem>& out);

    // Items of another queue, each with a reference, read under that queue's lock.
    static std::vector<ComPtr<ITrimoraItem>> SnapshotOf(ITrimoraQueue* queue);
    int32_t CountWithStatus(DWORD statusMask);  // under the lock
    std::vector<ComPtr<ITrimoraItem>> ReadyItems();  // in list order

    void Replace(QueueSetting setting, IUnknown* value);
    // The items to write, each with a reference, and the settings, taken under one lock.
    void SnapshotForSave(std::vector<ComPtr<ITrimoraItem>>& items, QueueSettingValues& settings);
    template <class I>
    void HandOutSetting(QueueSetting setting, I** out);  // under the lock

    std::atomic<uint32_t> m_externalRefs{1};
    std::atomic<bool> m_finalReleased{false};
    std::shared_ptr<CTrimoraQueue> m_self;  // the keep-alive
    std::shared_ptr<QueueWeakLink> m_weakLink;

    std::recursive_mutex m_lock;  // the list, the current item, the settings and m_worker
    ComPtr<ITrimoraItem> m_current;
    uint64_t m_listChanges = 0;  // counts every change of the list
    uint64_t m_readyCountedAt = UINT64_MAX;  // m_listChanges when the worker last counted the ready items
    ReadySearch m_workerSearch;  // the worker's place in the list; Start sends it back to the first entry
    std::shared_ptr<WorkerState> m_worker;  // set from Start's creation until the worker leaves

    std::atomic<bool> m_running{false};
    CancelFlag m_cancel{0};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_prepareAhead{false};

    // The notify target is read and written as one snapshot.
    std::mutex m_targetMutex;
    HWND m_notifyWindow = nullptr;
    UINT m_notifyMessage = DefaultQueueNotifyMessage;
    std::atomic<QueueEventCallback> m_callback{nullptr};
    std::atomic<uintptr_t> m_userValue{0};

    QueueSettingValues m_settings;  // in the order of kQueueSettingSlots
};
