// Exported creators of the buffers.
#include "engine/foundation/memory_data.h"
#include "trimora/exports.h"

namespace {

// Wraps the internal buffer creators as exported functions that report an HRESULT. Each export
// turns down a null out pointer with E_INVALIDARG before it creates an object. HandOutNew then
// maps a null result to E_OUTOFMEMORY, leaving *out as it was, or detaches the reference into *out
// for the caller to release.
template <class I>
HRESULT HandOutNew(ComPtr<I> object, I** out)
{
    if (!object)
        return E_OUTOFMEMORY;
    *out = object.Detach();
    return S_OK;
}

}  // namespace

TRIMORA_API HRESULT CreateMemoryData(IMemoryData** out, UINT size, const void* source, UINT sourceLength)
{
    if (!out)
        return E_INVALIDARG;
    ComPtr<IMemoryData> data;
    // NewMemoryData takes sourceLength before size, the reverse of this function's order; both are
    // UINT, so a swap would still compile.
    NewMemoryData(data, source, sourceLength, size);
    return HandOutNew(std::move(data), out);
}

TRIMORA_API HRESULT CreateMemoryDataByRef(IMemoryData** out, void* data, UINT size)
{
    if (!out)
        return E_INVALIDARG;
    return HandOutNew(NewMemoryDataByRef(data, size), out);
}

TRIMORA_API HRESULT CreateMemoryPartData(IMemoryPartData** out, UINT size, const void* source, UINT sourceLength,
                                         UINT extra, BOOL zeroExtra)
{
    if (!out)
        return E_INVALIDARG;
    // A size + extra that overflows also comes back as null and is reported as E_OUTOFMEMORY.
    return HandOutNew(NewMemoryPartData(size, source, sourceLength, extra, zeroExtra != FALSE), out);
}

TRIMORA_API HRESULT CreateMemoryDataCollection(IMemoryDataCollection** out)
{
    if (!out)
        return E_INVALIDARG;
    return HandOutNew(NewMemoryDataCollection(), out);
}
