/*
 * Implements reference-counted byte blocks and the creators that fill them from bytes or text. A
 * part block has a fixed capacity and a movable window, given by m_offset and m_size, that must
 * stay inside it; growing or cloning builds a new block and leaves the old one as it was. The part
 * creators and copies all go through NewMemoryPartData, which checks the size sum, allocates and
 * copies. Text creators put their terminating zero behind the window, so it is not counted in the
 * size. Failed allocations come back as null or E_OUTOFMEMORY.
 */
#include "engine/foundation/memory_data.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/foundation/guarded_call.h"
#include "platform/utf.h"

namespace {

// Sum of two sizes, or false when it does not fit 32 bits.
bool CheckedAdd(UINT a, UINT b, UINT& sum) { return !__builtin_add_overflow(a, b, &sum); }

ComPtr<IMemoryData> NewOwning(UINT size) noexcept
{
    // The bytes lie in the same allocation as the object; Adopt takes over the new object's
    // reference without adding one.
    return ComPtr<IMemoryData>::Adopt(NewObjectWithTail<CMemoryData>(size, size));
}

}  // namespace

UINT OverlapOfRange(const BYTE* d, UINT size, const BYTE* p, UINT length) noexcept
{
    const auto D = reinterpret_cast<uintptr_t>(d);
    const auto P = reinterpret_cast<uintptr_t>(p);
    const uintptr_t E = length == 0 ? P : P + length - 1;
    if (E < D || P > D + size)
        return 0;
    if (P < D)
        return static_cast<UINT>(E - D);
    const uintptr_t k = P - D;
    return k < size - k ? static_cast<UINT>(size - 2 * k) : 0xFFFFFFFF;
}

template <class I>
HRESULT CMemoryDataT<I>::Clone(IMemoryData** out, DWORD /*flags*/)
{
    if (!out)
        return E_INVALIDARG;
    ComPtr<IMemoryData> copy = NewOwning(m_size);
    if (!copy)
        return E_OUTOFMEMORY;
    if (m_data && m_size)
        std::memcpy(copy->GetData(), m_data, m_size);
    *out = copy.Detach();
    return S_OK;
}

template <class I>
UINT CMemoryDataT<I>::GetOverlap(const void* p, UINT length)
{
    return OverlapOfRange(m_data, m_size, static_cast<const BYTE*>(p), length);
}

// The template's members are defined in this source file, so this instantiation is what other
// source files link against.
template class CMemoryDataT<IMemoryData>;

HRESULT CMemoryPartData::QueryInterface(REFIID iid, void** out)
{
    if (iid == IID_IMemoryData) {
        *out = static_cast<IMemoryPartData*>(this);
        // The pointer handed out carries its own reference, which the caller releases.
        AddRef();
        return S_OK;
    }
    return CUnknownT<IMemoryPartData>::QueryInterface(iid, out);
}

// With MEMORY_CLONE_PART_ONLY the copy is a plain block holding just the window's bytes. Otherwise
// the whole block is copied, and bytes outside the window can still be reached by moving it.
HRESULT CMemoryPartData::Clone(IMemoryData** out, DWORD flags)
{
    if (!out)
        return E_INVALIDARG;
    if (flags & MEMORY_CLONE_PART_ONLY) {
        ComPtr<IMemoryData> copy = NewOwning(m_size);
        if (!copy)
            return E_OUTOFMEMORY;
        if (m_size)
            std::memcpy(copy->GetData(), m_block + m_offset, m_size);
        *out = copy.Detach();
        return S_OK;
    }
    ComPtr<IMemoryPartData> copy = NewMemoryPartData(m_capacity, m_block, m_capacity, 0, false);
    if (!copy)
        return E_OUTOFMEMORY;
    // The offset must be set before the size, because SetOffset keeps the window's end. For offset
    // 10 and size 20, the other order would put the end at 20 and then shrink the size to 10.
    copy->SetOffset(m_offset);
    copy->SetSize(m_size);
    *out = copy.Detach();
    return S_OK;
}

UINT CMemoryPartData::GetOverlap(const void* p, UINT length)
{
    return OverlapOfRange(m_block + m_offset, m_size, static_cast<const BYTE*>(p), length);
}

// The window is carried over, clamped into the new block.
HRESULT CMemoryPartData::Reallocate(UINT newCapacity, IMemoryPartData** out)
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    ComPtr<IMemoryPartData> copy = NewMemoryPartData(newCapacity, m_block, std::min(m_capacity, newCapacity), 0, false);
    if (!copy)
        return E_OUTOFMEMORY;
    // With offset 80 and size 20, a new capacity of 90 keeps offset 80 and SetSize cuts the size
    // to 10; a new capacity of 50 gives offset 50 and size 0.
    copy->SetOffset(std::min(m_offset, newCapacity));
    copy->SetSize(m_size);
    *out = copy.Detach();
    return S_OK;
}

// The new block starts with the window's bytes and drops those outside it. The extra bytes lie
// behind the new window: size 20 with extra 4 gives capacity 24 and size 20.
HRESULT CMemoryPartData::Extend(IMemoryPartData** out, UINT extra, bool zeroFill)
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    ComPtr<IMemoryPartData> copy = NewMemoryPartData(m_size, m_block + m_offset, m_size, extra, zeroFill);
    if (!copy)
        return E_OUTOFMEMORY;
    *out = copy.Detach();
    return S_OK;
}

// S_FALSE means no new block was needed and *out is left untouched, so the caller goes on with
// this object.
HRESULT CMemoryPartData::EnsureZeroTail(IMemoryPartData** out, int32_t n)
{
    const UINT tail = n < 0 ? 0 : static_cast<UINT>(n);
    UINT end;
    if (CheckedAdd(m_size, tail, end) && end == m_capacity &&
        std::all_of(m_block + m_size, m_block + end, [](BYTE b) { return b == 0; }))
        return S_FALSE;
    // A sum that overflowed above also ends here, and the checked sum in NewMemoryPartData turns
    // it into E_OUTOFMEMORY.
    return Extend(out, tail, true);
}

// Tests against the whole block, not just the window; an empty range exactly at the block's end
// counts as inside.
BOOL CMemoryPartData::ContainsRange(const void* p, UINT length)
{
    const auto begin = reinterpret_cast<uintptr_t>(m_block);
    const auto at = reinterpret_cast<uintptr_t>(p);
    return begin <= at && at + length <= begin + m_capacity ? TRUE : FALSE;
}

// Returns the room from the offset to the block's end, not the size set. With capacity 100 and
// offset 30, asking for 90 sets 70, asking for 20 sets 20, and both return 70.
UINT CMemoryPartData::SetSize(UINT n)
{
    const UINT room = m_capacity - m_offset;
    m_size = std::min(n, room);
    return room;
}

// The part's end stays where it was.
void CMemoryPartData::SetOffset(UINT n)
{
    // The clamp keeps the room computed in SetSize from going below zero. From offset 10 and size
    // 20, moving to 25 leaves size 5, moving to 0 gives size 30, and moving to 40 passes the end
    // at 30 and leaves an empty window.
    n = std::min(n, m_capacity);
    const UINT end = m_offset + m_size;
    m_size = n <= end ? end - n : 0;
    m_offset = n;
}

ComPtr<IMemoryPartData> NewMemoryPartData(UINT size, const void* source, UINT sourceLength, UINT extra,
                                          bool zeroExtra) noexcept
{
    UINT capacity;
    if (!CheckedAdd(size, extra, capacity))
        return nullptr;
    auto data = ComPtr<IMemoryPartData>::Adopt(NewObjectWithTail<CMemoryPartData>(capacity, capacity));
    if (!data)
        return nullptr;
    // The window covers only the first size bytes; the extra ones stay reachable as capacity.
    // Without zeroExtra their content is not set here.
    if (extra != 0) {
        data->SetSize(size);
        if (zeroExtra)
            std::memset(static_cast<BYTE*>(data->GetBuffer()) + size, 0, extra);
    }
    if (source && sourceLength != 0) {
        // kWholeText says the source holds all size bytes. A shorter source fills only the front:
        // size 8 with length 3 copies 3 bytes and leaves the other 5 unwritten.
        const UINT count = sourceLength == kWholeText ? size : std::min(sourceLength, size);
        std::memcpy(data->GetBuffer(), source, count);
    }
    return data;
}

void NewMemoryPartDataInto(ComPtr<IMemoryPartData>& holder, UINT size, const void* source, UINT sourceLength,
                           UINT extra) noexcept
{
    // The new block is complete before holder lets go of its old one, so source may point into the
    // old block. On failure holder becomes null.
    holder = NewMemoryPartData(size, source, sourceLength, extra, true);
}

void NewMemoryData(ComPtr<IMemoryData>& holder, const void* source, UINT sourceLength, UINT size) noexcept
{
    ComPtr<IMemoryData> data = NewOwning(size);
    if (data && source && sourceLength != 0)
        std::memcpy(data->GetData(), source, sourceLength == kWholeText ? size : std::min(sourceLength, size));
    holder = std::move(data);
}

ComPtr<IMemoryData> NewMemoryDataByRef(void* data, UINT size) noexcept
{
    // No tail is allocated: the object is given the caller's pointer and size, and no bytes are
    // copied here.
    return ComPtr<IMemoryData>::Adopt(NewObjectWithTail<CMemoryDataByRef>(0, data, size));
}

ComPtr<IMemoryDataCollection> NewMemoryDataCollection() noexcept
{
    return ComPtr<IMemoryDataCollection>::Adopt(NewObject<CMemoryDataCollection>());
}

ComPtr<IMemoryPartData> MemoryPartDataFromAnsi(const char* text, UINT length) noexcept
{
    if (length == kWholeText) {
        if (!text)
            return nullptr;
        length = static_cast<UINT>(std::strlen(text));
    }
    // One zero byte follows the text outside its size: "abc" gives size 3 and capacity 4.
    return NewMemoryPartData(length, text, length, 1, true);
}

ComPtr<IMemoryPartData> MemoryPartDataFromWide(const char16_t* text, UINT length) noexcept
{
    if (length == kWholeText) {
        if (!text)
            return nullptr;
        length = static_cast<UINT>(plat::Length16(text));
    }
    UINT bytes;
    // Lengths count units and blocks count bytes, so u"abc" gives size 6 and, with its zero unit,
    // capacity 8. A length whose doubling does not fit 32 bits is refused instead of wrapping to a
    // small block.
    if (__builtin_mul_overflow(length, 2u, &bytes))
        return nullptr;
    return NewMemoryPartData(bytes, text, bytes, 2, true);
}

ComPtr<IMemoryPartData> MemoryPartDataFromAnsiText(const char* text, UINT length) noexcept
{
    if (!text && length == kWholeText)
        return nullptr;
    ComPtr<IMemoryPartData> data = MemoryPartDataFromAnsi(text, length);
    // A null text with a given length asks for a blank block of that size; NewMemoryPartData
    // copies nothing then, so the bytes are cleared here.
    if (data && !text)
        std::memset(data->GetBuffer(), 0, data->GetSize());
    return data;
}

ComPtr<IMemoryPartData> MemoryPartDataFromWideText(const char16_t* text, UINT length, UINT extra) noexcept
{
    if (length == kWholeText) {
        if (!text)
            return nullptr;
        length = static_cast<UINT>(plat::Length16(text));
    }
    UINT bytes, extraBytes;
    if (__builtin_mul_overflow(length, 2u, &bytes) || __builtin_mul_overflow(extra, 2u, &extraBytes))
        return nullptr;
    // Here extra is the only source of a terminating zero: u"abc" with extra 1 gives size 6 and
    // capacity 8, while extra 0 leaves no zero behind the text.
    ComPtr<IMemoryPartData> data = NewMemoryPartData(bytes, text, bytes, extraBytes, true);
    if (data && !text)
        std::memset(data->GetBuffer(), 0, bytes);
    return data;
}

const char16_t* AnsiToWideData(ComPtr<IMemoryPartData>& out, const char* text, UINT length) noexcept
{
    if (!text)
        return nullptr;
    const size_t count = length == kWholeText ? std::strlen(text) : length;
    // Growing the string can throw, which must not leave a noexcept function; the guard turns it
    // into a null result.
    return GuardedCall(nullptr, [&]() -> const char16_t* {
        std::u16string wide;
        // The limit keeps the count from being read as kWholeText and leaves room for doubling it
        // and adding the zero unit.
        if (!plat::Utf8ToUtf16(std::string_view(text, count), wide) || wide.size() > kWholeText / 2 - 1)
            return nullptr;
        ComPtr<IMemoryPartData> data = MemoryPartDataFromWide(wide.data(), static_cast<UINT>(wide.size()));
        if (!data)
            return nullptr;
        // Replaced only once the new data exists, so a failure leaves out as it was and text may
        // lie in its old block. The returned pointer is valid while this data is held.
        out = std::move(data);
        return static_cast<const char16_t*>(out->GetConstData());
    });
}

const char* WideToAnsiData(ComPtr<IMemoryPartData>& out, const char16_t* text, UINT length) noexcept
{
    if (!text)
        return nullptr;
    const size_t count = length == kWholeText ? plat::Length16(text) : length;
    return GuardedCall(nullptr, [&]() -> const char* {
        std::string narrow;
        // A size equal to kWholeText would be taken as a request to measure the text, so it is
        // refused too.
        if (!plat::Utf16ToUtf8(std::u16string_view(text, count), narrow) || narrow.size() >= kWholeText)
            return nullptr;
        ComPtr<IMemoryPartData> data = MemoryPartDataFromAnsi(narrow.data(), static_cast<UINT>(narrow.size()));
        if (!data)
            return nullptr;
        out = std::move(data);
        return static_cast<const char*>(out->GetConstData());
    });
}
