// Work items: one source (a file, folder or Office document) with its settings, names, sizes,
// status and result.
//
// Every operation is safe from any thread: the status and result are atomic, the strings are
// returned as copies, and the owner link is weak (an item whose queue is gone has no owner).
#pragma once

#include <cstdint>
#include <string>

#include "trimora/com_ptr.h"
#include "trimora/data_types.h"
#include "trimora/file_name_change.h"
#include "trimora/param.h"

struct ITrimoraQueue;

// One bit at a time; callers select with masks (0x802 still to do, 0xFF00 finished).
enum ItemStatus : DWORD {
    StatusNew = 0x1,
    StatusReady = 0x2,
    StatusProcessing = 0x10,
    StatusStopping = 0x80,
    StatusDone = 0x100,
    StatusFailed = 0x800,
    StatusExcluded = 0x1000,
    StatusAlreadySlimmed = 0x2000,
};
inline constexpr DWORD StatusMaskToDo = StatusReady | StatusFailed;
inline constexpr DWORD StatusMaskFinished = 0xFF00;

inline constexpr HRESULT ItemNotProcessedResult = E_PENDING;
inline constexpr DWORD MatchAsFolderFlag = 0x1000;

// Items finished so far in a run, and the number the run expects.
struct QueueProgress {
    int32_t current = 0;
    int32_t total = 0;
};

struct ITrimoraItem : IUnknown {
    static constexpr const IID& kIid = IID_ITrimoraItem;
    // OriginalFileName equals path (case-sensitive); with MatchAsFolderFlag trailing separators
    // do not count.
    virtual bool MatchesPath(const char16_t* path, DWORD flags) = 0;
    // Processes for the owner (events plain), or for queue under its worker (events flagged).
    virtual HRESULT Process(QueueProgress* progress) = 0;
    virtual HRESULT ProcessFor(ITrimoraQueue* queue, QueueProgress* progress) = 0;
    // Processing becomes Stopping (S_OK); Stopping stays so until the work ends (S_OK); S_FALSE
    // otherwise.
    virtual HRESULT Cancel() = 0;
    virtual HRESULT ClearSettings() = 0;
    virtual HRESULT SetParamFromList(ITrimoraParams* list) = 0;
    // The item's own parameter and pair, or for what is missing (or everything with ownerOnly)
    // the owner's. Each out receives one reference or NULL.
    virtual void GetEffectiveSettings(ITrimoraParam** param, ITrimoraFileNameChanges** pair, bool ownerOnly) = 0;
    virtual HRESULT ResolveSettings(bool force) = 0;
    virtual HRESULT UpdateFileNames(bool freeze, bool force) = 0;
    virtual HRESULT UpdateOutputFileSize(bool updateNames) = 0;
    // Characters written (the text is always terminated); 0 for a status without text.
    virtual UINT GetStatusText(char16_t* buffer, UINT capacity) = 0;
    virtual void SetOwner(ITrimoraQueue* owner) = 0;
    // The owner with one reference; NULL when there is none or it is gone.
    virtual ComPtr<ITrimoraQueue> GetOwner() = 0;
    virtual DWORD GetStatus() = 0;
    virtual void SetStatus(DWORD status) = 0;
    virtual HRESULT GetResultCode() = 0;
    virtual void SetResultCode(HRESULT result) = 0;
    virtual TrimoraDataType GetDataType() = 0;
    virtual void SetDataType(TrimoraDataType type) = 0;
    virtual TrimoraDataType GetNewDataType() = 0;
    virtual void SetNewDataType(TrimoraDataType type) = 0;
    virtual std::u16string GetOriginalFileName() = 0;
    virtual std::u16string GetOriginalNewFileName() = 0;
    virtual std::u16string GetOutputFileName() = 0;
    virtual std::u16string GetOutputPath() = 0;
    virtual HRESULT SetOutputPath(const char16_t* folder) = 0;
    virtual INT64 GetOriginalFileSize() = 0;
    virtual INT64 GetOutputFileSize() = 0;
    virtual void SetOutputFileSize(INT64 size) = 0;
    virtual ComPtr<ITrimoraParam> GetParam() = 0;  // the item's own, or NULL
    virtual ComPtr<ITrimoraFileNameChanges> GetFileNameChanges() = 0;
    virtual HRESULT SetParam(ITrimoraParam* param) = 0;
    virtual HRESULT SetFileNameChanges(ITrimoraFileNameChanges* pair) = 0;
    virtual bool GetDelayTrimoraParam() = 0;
    virtual void SetDelayTrimoraParam(bool delay) = 0;
    virtual bool GetDelayFileNameChanges() = 0;
    virtual void SetDelayFileNameChanges(bool delay) = 0;
    virtual uintptr_t GetUserValue() = 0;
    virtual void SetUserValue(uintptr_t value) = 0;
    // Why the item failed, in words a person reads (what its processing found, else what its
    // result code means); empty unless its status is Failed.
    virtual std::u16string GetFailureReason() = 0;

protected:
    ~ITrimoraItem() = default;
};

// The status a person reads: the item's status text, and for a failed item its reason after
// "：" (the desktop program's lists and the mail add-in's dialog show it so).
inline std::u16string StatusTextWithReason(ITrimoraItem& item)
{
    char16_t buffer[256];
    const UINT length = item.GetStatusText(buffer, sizeof buffer / sizeof buffer[0]);
    std::u16string text(buffer, length < sizeof buffer / sizeof buffer[0] ? length : 0);
    const std::u16string reason = item.GetFailureReason();
    if (!reason.empty())
        text += u"：" + reason;
    return text;
}
