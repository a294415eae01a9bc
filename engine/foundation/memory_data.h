// The buffer classes and the helpers that wrap bytes and texts into them.
//
// Narrow text in a part buffer: n bytes then one zero byte; wide text: 2n bytes then a
// 16-bit zero (capacity 2n + 2). Helpers that return text use this shape.
#pragma once

#include "engine/foundation/collection_impl.h"
#include "engine/foundation/unknown_impl.h"
#include "trimora/memory_data.h"

// Owning buffer of fixed size; its bytes follow the object in one block.
template <class I = IMemoryData>
class CMemoryDataT : public CUnknownT<I>, public TailAllocated {
public:
    CMemoryDataT(BYTE* data, UINT size) noexcept : m_data(data), m_size(size) {}

    HRESULT Clone(IMemoryData** out, DWORD flags) override;
    UINT GetOverlap(const void* p, UINT length) override;
    ULONG GetRefCount() override { return static_cast<ULONG>(this->RefCount()); }
    void* GetData() override { return m_data; }
    const void* GetConstData() override { return m_data; }
    UINT GetSize() override { return m_size; }

private:
    BYTE* m_data;
    UINT m_size;
};

using CMemoryData = CMemoryDataT<IMemoryData>;

// Refers to bytes that its caller owns and keeps alive.
class CMemoryDataByRef : public CMemoryData {
public:
    CMemoryDataByRef(BYTE* /*tail*/, void* data, UINT size) noexcept : CMemoryData(static_cast<BYTE*>(data), size) {}
};

class CMemoryPartData : public CUnknownT<IMemoryPartData>, public TailAllocated {
public:
    CMemoryPartData(BYTE* block, UINT capacity) noexcept : m_block(block), m_capacity(capacity), m_size(capacity) {}

    HRESULT QueryInterface(REFIID iid, void** out) override;

    HRESULT Clone(IMemoryData** out, DWORD flags) override;
    UINT GetOverlap(const void* p, UINT length) override;
    ULONG GetRefCount() override { return static_cast<ULONG>(RefCount()); }
    void* GetData() override { return m_block + m_offset; }
    const void* GetConstData() override { return m_block + m_offset; }
    UINT GetSize() override { return m_size; }

    HRESULT Reallocate(UINT newCapacity, IMemoryPartData** out) override;
    HRESULT Extend(IMemoryPartData** out, UINT extra, bool zeroFill) override;
    HRESULT EnsureZeroTail(IMemoryPartData** out, int32_t n) override;
    BOOL ContainsRange(const void* p, UINT length) override;
    UINT SetSize(UINT n) override;
    UINT GetOffset() override { return m_offset; }
    void SetOffset(UINT n) override;
    void* GetBuffer() override { return m_block; }
    const void* GetConstBuffer() override { return m_block; }
    UINT GetCapacity() override { return m_capacity; }

private:
    BYTE* m_block;
    UINT m_capacity;
    UINT m_offset = 0;
    UINT m_size;
};

using CMemoryDataCollection = CCollectionImplBaseT<IMemoryDataCollection, IMemoryData>;

inline constexpr UINT kWholeText = 0xFFFFFFFF;  // a length of -1: up to the terminator, or all

// How a data range [p, p + length) touches the data [d, d + size); see GetOverlap.
UINT OverlapOfRange(const BYTE* d, UINT size, const BYTE* p, UINT length) noexcept;

// Capacity size + extra, part [0, size); the extra bytes zeroed when asked; min(sourceLength,
// size) bytes copied from source (sourceLength -1 means size). Null on overflow or no memory.
ComPtr<IMemoryPartData> NewMemoryPartData(UINT size, const void* source, UINT sourceLength, UINT extra,
                                          bool zeroExtra) noexcept;
// As NewMemoryPartData, always with the extra bytes zeroed.
void NewMemoryPartDataInto(ComPtr<IMemoryPartData>& holder, UINT size, const void* source, UINT sourceLength,
                           UINT extra) noexcept;
// An owning buffer of size bytes, filled from source up to min(sourceLength, size).
void NewMemoryData(ComPtr<IMemoryData>& holder, const void* source, UINT sourceLength, UINT size) noexcept;
ComPtr<IMemoryData> NewMemoryDataByRef(void* data, UINT size) noexcept;
ComPtr<IMemoryDataCollection> NewMemoryDataCollection() noexcept;

// Narrow text (length -1: to its zero) as part + one zero byte. Empty for (NULL, -1); with a
// NULL text and a length the part is left uninitialised.
ComPtr<IMemoryPartData> MemoryPartDataFromAnsi(const char* text, UINT length) noexcept;
// UTF-16 text (length in units) as 2 × length bytes + a 16-bit zero.
ComPtr<IMemoryPartData> MemoryPartDataFromWide(const char16_t* text, UINT length) noexcept;
// Like MemoryPartDataFromAnsi; the part is zero-filled when no text is given.
ComPtr<IMemoryPartData> MemoryPartDataFromAnsiText(const char* text, UINT length) noexcept;
// 2 × length bytes (the text copied in when given) followed by 2 × extra zero bytes.
ComPtr<IMemoryPartData> MemoryPartDataFromWideText(const char16_t* text, UINT length, UINT extra) noexcept;

// The engine's narrow text is UTF-8. These convert exactly length units of the source (-1: to
// its zero), store the result in the wide or narrow text shape in out and return its text;
// NULL (out untouched) when the text does not convert.
const char16_t* AnsiToWideData(ComPtr<IMemoryPartData>& out, const char* text, UINT length) noexcept;
const char* WideToAnsiData(ComPtr<IMemoryPartData>& out, const char16_t* text, UINT length) noexcept;
