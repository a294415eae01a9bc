// The interface-object base: IUnknown and the comparison interface.
#pragma once

#include "trimora/iids.h"
#include "trimora/result_codes.h"

// Interfaces have no virtual destructor: the object base declares it after their operations.
struct IUnknown {
    static constexpr const IID& kIid = IID_IUnknown;
    virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

// Three-way comparison used by collection search and sort.
struct ICompareObject : IUnknown {
    static constexpr const IID& kIid = IID_ICompareObject;
    // Negative when this sorts before other, 0 when they match, positive after.
    virtual int32_t Compare(IUnknown* other, DWORD flags) = 0;

protected:
    ~ICompareObject() = default;
};

template <class I>
constexpr const IID& IidOf() noexcept
{
    return I::kIid;
}
