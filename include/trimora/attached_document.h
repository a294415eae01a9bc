// Buffered random-access reader of one file through a sliding window, with a forward search
// that grows the window step by step up to a limit.
#pragma once

#include "trimora/memory_data.h"

// Origins of positions: from the start of the file, from the position after the last read,
// from the end of the file.
inline constexpr int32_t kOriginStart = 0;
inline constexpr int32_t kOriginPosition = 1;
inline constexpr int32_t kOriginEnd = 2;

inline constexpr INT64 kNoSearchStart = -1;

struct IAttachedDocument : IUnknown {
    static constexpr const IID& kIid = IID_IAttachedDocument;
    virtual HRESULT Open(const char16_t* path, bool writable) = 0;
    virtual HRESULT Reserved1(UINT a, UINT b) = 0;  // E_NOTIMPL
    virtual HRESULT Close() = 0;
    virtual HRESULT LoadWindow(INT64 offset, UINT size, int32_t origin) = 0;
    virtual HRESULT ExtendWindow(UINT length) = 0;
    virtual HRESULT Find(const char* pattern, UINT patternLength, UINT maxLength, INT64 start, const char* openPattern,
                         UINT openLength, int32_t nesting) = 0;
    virtual HRESULT FindNested(INT64 offset, const char* pattern, UINT patternLength, UINT maxLength, int32_t origin,
                               INT64 start, const char* openPattern, UINT openLength, int32_t nesting) = 0;
    virtual HRESULT MoveWindowStart(INT64 delta, bool flag) = 0;
    virtual bool IsInWindow(INT64 position, UINT length) = 0;
    virtual HRESULT DetachWindow(IMemoryPartData** out) = 0;
    virtual HRESULT ReleaseWindow(bool free) = 0;
    virtual HRESULT Reserved2(UINT a, UINT b, UINT c) = 0;  // E_NOTIMPL
    virtual INT64 ResolvePosition(INT64 offset, int32_t origin, bool* usedPosition, bool* clampedToStart) = 0;
    virtual const char16_t* GetPath() = 0;
    virtual INT64 GetFileSize() = 0;
    virtual bool IsWritable() = 0;
    virtual void Reserved3(UINT a) = 0;  // does nothing
    virtual UINT GetWindowStep() = 0;
    virtual void SetWindowStep(UINT step) = 0;
    virtual IMemoryPartData* GetWindow() = 0;
    virtual INT64 GetPosition() = 0;
    virtual INT64 GetWindowOffset() = 0;
    // Four entries that behave alike.
    virtual const BYTE* GetWindowData() = 0;
    virtual const BYTE* GetWindowData2() = 0;
    virtual const BYTE* GetWindowData3() = 0;
    virtual const BYTE* GetWindowData4() = 0;
    virtual UINT GetWindowLength() = 0;
    // Reserved entries that do nothing.
    virtual void Reserved4() = 0;
    virtual void Reserved5() = 0;
    virtual void Reserved6() = 0;
    virtual void Reserved7() = 0;

protected:
    ~IAttachedDocument() = default;
};
