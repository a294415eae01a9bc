// Reference-counted byte buffers: owning, referring and part buffers, and their collection.
#pragma once

#include "trimora/unknown.h"

struct IMemoryData : IUnknown {
    static constexpr const IID& kIid = IID_IMemoryData;
    // Flag 0x100 (part buffers): the copy holds the part only.
    virtual HRESULT Clone(IMemoryData** out, DWORD flags) = 0;
    virtual UINT GetOverlap(const void* p, UINT length) = 0;
    virtual ULONG GetRefCount() = 0;
    virtual void* GetData() = 0;
    virtual const void* GetConstData() = 0;
    virtual UINT GetSize() = 0;

protected:
    ~IMemoryData() = default;
};

inline constexpr DWORD MEMORY_CLONE_PART_ONLY = 0x100;

// A block of fixed capacity with a movable window, the part; GetData and GetSize mean the part.
struct IMemoryPartData : IMemoryData {
    static constexpr const IID& kIid = IID_IMemoryPartData;
    virtual HRESULT Reallocate(UINT newCapacity, IMemoryPartData** out) = 0;
    virtual HRESULT Extend(IMemoryPartData** out, UINT extra, bool zeroFill) = 0;
    virtual HRESULT EnsureZeroTail(IMemoryPartData** out, int32_t n) = 0;
    virtual BOOL ContainsRange(const void* p, UINT length) = 0;
    virtual UINT SetSize(UINT n) = 0;
    virtual UINT GetOffset() = 0;
    virtual void SetOffset(UINT n) = 0;
    virtual void* GetBuffer() = 0;
    virtual const void* GetConstBuffer() = 0;
    virtual UINT GetCapacity() = 0;

protected:
    ~IMemoryPartData() = default;
};

struct IMemoryDataCollection : IUnknown {
    static constexpr const IID& kIid = IID_IMemoryDataCollection;
    virtual int32_t AddFrom(IMemoryDataCollection* other, DWORD flags) = 0;
    virtual void Clear() = 0;
    virtual int32_t Insert(IMemoryData* item, int32_t index, DWORD flags, int32_t* outIndex) = 0;
    virtual int32_t Remove(IMemoryData* item, DWORD flags) = 0;
    virtual int32_t Find(IMemoryData* item, DWORD flags) = 0;
    virtual int32_t GetCount() = 0;
    virtual IMemoryData* GetItem(int32_t index) = 0;

protected:
    ~IMemoryDataCollection() = default;
};
