// What every kind of work item holds and does apart from its processing: names, sizes,
// settings, status and result, and the weak link to its owner queue.
//
// Safe from any thread. Status, result, types, sizes and flags are atomics; the strings, the
// own settings and the owner link sit under a small mutex and are handed out as copies. The
// mutex is never held while the owner queue is called, so the order is always queue lock
// first, item mutex second.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/fs.h"
#include "trimora/item.h"
#include "trimora/queue.h"

// The fields an item keeps in a settings file, read and written as one snapshot.
struct ItemStoredFields {
    DWORD status = 0;
    HRESULT result = 0;
    TrimoraDataType dataType = 0;
    std::u16string originalFileName;
    std::u16string originalNewFileName;
    std::u16string outputFileName;
    std::u16string outputPath;
    INT64 originalSize = -1;
    INT64 outputSize = -1;
    bool autoOutputFileName = true;
    bool delayParam = true;
    bool delayPair = true;
    ComPtr<ITrimoraParam> param;
    ComPtr<ITrimoraFileNameChanges> pair;
};

class ItemState {
public:
    // An item for path (its type from the extension), with the parameter's new type; the
    // names are computed by the caller once the settings are set.
    ItemState(ITrimoraQueue* owner, const char16_t* path, INT64 originalSize, const char16_t* outputFileName,
              ITrimoraParam* param);
    ItemState(const ItemState&) = delete;
    ItemState& operator=(const ItemState&) = delete;

    bool MatchesPath(const char16_t* path, DWORD flags) const;
    HRESULT Cancel();
    HRESULT ClearSettings();
    HRESULT SetParamFromList(ITrimoraParams* list);
    void GetEffectiveSettings(ITrimoraParam** param, ITrimoraFileNameChanges** pair, bool ownerOnly);
    HRESULT ResolveSettings(bool force);
    HRESULT UpdateFileNames(bool freeze, bool force);
    HRESULT UpdateOutputFileSize(bool updateNames);
    UINT GetStatusText(char16_t* buffer, UINT capacity) const;
    // Empty unless Failed: the reason the processing found, else what the result code means.
    std::u16string GetFailureReason() const;

    void SetOwner(ITrimoraQueue* owner);
    ComPtr<ITrimoraQueue> GetOwner() const;

    DWORD GetStatus() const noexcept { return m_status.load(); }
    void SetStatus(DWORD status) noexcept { m_status.store(status); }
    HRESULT GetResultCode() const noexcept { return m_result.load(); }
    void SetResultCode(HRESULT result) noexcept { m_result.store(result); }
    TrimoraDataType GetDataType() const noexcept { return m_dataType.load(); }
    void SetDataType(TrimoraDataType type) noexcept { m_dataType.store(type); }
    TrimoraDataType GetNewDataType() const noexcept { return m_newDataType.load(); }
    void SetNewDataType(TrimoraDataType type) noexcept { m_newDataType.store(type); }

    std::u16string GetOriginalFileName() const;
    std::u16string GetOriginalNewFileName() const;
    std::u16string GetOutputFileName() const;
    std::u16string GetOutputPath() const;
    HRESULT SetOutputPath(const char16_t* folder);

    INT64 GetOriginalFileSize() const noexcept { return m_originalSize.load(); }
    void SetOriginalFileSize(INT64 size) noexcept { m_originalSize.store(size); }
    INT64 GetOutputFileSize() const noexcept { return m_outputSize.load(); }
    void SetOutputFileSize(INT64 size) noexcept { m_outputSize.store(size); }

    ComPtr<ITrimoraParam> GetParam() const;
    ComPtr<ITrimoraFileNameChanges> GetFileNameChanges() const;
    HRESULT SetParam(ITrimoraParam* param);
    HRESULT SetFileNameChanges(ITrimoraFileNameChanges* pair);

    bool GetDelayTrimoraParam() const noexcept { return m_delayParam.load(); }
    void SetDelayTrimoraParam(bool delay) noexcept { m_delayParam.store(delay); }
    bool GetDelayFileNameChanges() const noexcept { return m_delayPair.load(); }
    void SetDelayFileNameChanges(bool delay) noexcept { m_delayPair.store(delay); }
    uintptr_t GetUserValue() const noexcept { return m_userValue.load(); }
    void SetUserValue(uintptr_t value) noexcept { m_userValue.store(value); }

    // --- For the XML form ---
    // Throws std::bad_alloc.
    ItemStoredFields GetStoredFields() const;
    // Takes every field as given: names are not recomputed and the delay flags stay as stored.
    void SetStoredFields(ItemStoredFields fields) noexcept;

    // --- For the processing ---
    // Status Processing; the output type is again the one the parameter gives until the
    // processing chooses one.
    void BeginProcessing();
    // The source as the run finds it: a file's size and its identity, which later looks compare
    // with (read; null for a folder, which is only looked for). False when nothing stands at its
    // name any more: it was removed or renamed before its turn (TRIMORA_E_SOURCE_GONE).
    bool MeasureSource(plat::FileIdentity* read);
    // The final status and result, written together so that a concurrent Cancel sees either
    // the running item or the finished one, never half of each; reason says why it failed.
    void Finish(DWORD status, HRESULT result, std::u16string reason = {}) noexcept;
    // The output type the processing chose (0: none, the source keeps its type); the names
    // follow it from now on.
    void ChooseNewDataType(TrimoraDataType type);

private:
    // The type the output is named for: the processing's choice once made (the source's type
    // when it chose none), else the parameter's new type while none is stored.
    TrimoraDataType NamingType(ITrimoraParam* param) const;

    mutable std::mutex m_mutex;  // the strings, the settings, the owner link, final status writes
    std::shared_ptr<IQueueWeakRef> m_owner;
    std::u16string m_originalFileName;
    std::u16string m_originalNewFileName;
    std::u16string m_outputFileName;
    std::u16string m_outputPath;
    std::u16string m_failureReason;  // of the last run, when it failed
    ComPtr<ITrimoraParam> m_param;
    ComPtr<ITrimoraFileNameChanges> m_pair;

    std::atomic<HRESULT> m_result{ItemNotProcessedResult};
    std::atomic<DWORD> m_status{StatusNew};
    std::atomic<TrimoraDataType> m_dataType{0};
    std::atomic<TrimoraDataType> m_newDataType{0};
    std::atomic<bool> m_newTypeChosen{false};
    std::atomic<INT64> m_originalSize{-1};
    std::atomic<INT64> m_outputSize{-1};
    std::atomic<uintptr_t> m_userValue{0};
    std::atomic<bool> m_autoOutputFileName{true};
    std::atomic<bool> m_delayParam{true};
    std::atomic<bool> m_delayPair{true};
};

// The UTF-16 text of a name buffer (its units up to the first zero); empty for NULL.
std::u16string NameText(IMemoryData* name);

// What a failure's result code means, in words a person reads; a text for every code.
std::u16string ReasonOfResult(HRESULT result);
