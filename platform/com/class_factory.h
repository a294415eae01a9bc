// The class factory of an in-process server and the module's lock count, in place of the
// framework that serves DllGetClassObject and DllCanUnloadNow on Windows.
#pragma once

#include <atomic>

#include "platform/com/com_results.h"
#include "trimora/unknown.h"

using CLSID = GUID;
using REFCLSID = const CLSID&;

inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IClassFactory : IUnknown {
    static constexpr const IID& kIid = IID_IClassFactory;
    // CLASS_E_NOAGGREGATION for a non-null outer object.
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) = 0;
    virtual HRESULT LockServer(BOOL lock) = 0;

protected:
    ~IClassFactory() = default;
};

namespace plat::com {

// Counts the module's live objects and server locks; the module may unload at 0.
class ModuleLock {
public:
    void Lock() noexcept { m_count.fetch_add(1, std::memory_order_relaxed); }
    void Unlock() noexcept { m_count.fetch_sub(1, std::memory_order_acq_rel); }
    long Count() const noexcept { return m_count.load(std::memory_order_acquire); }
    // DllCanUnloadNow's answer: S_OK at 0, else S_FALSE.
    HRESULT CanUnloadNow() const noexcept { return Count() == 0 ? S_OK : S_FALSE; }

private:
    std::atomic<long> m_count{0};
};

// Makes one new object and hands out its interface iid (one reference), as CreateInstance does.
using InstanceCreator = HRESULT (*)(REFIID iid, void** out);

// DllGetClassObject for a module serving one class: a factory for `served` whose objects are
// made by `create`; CLASS_E_CLASSNOTAVAILABLE for any other class, E_NOINTERFACE when iid is
// neither IUnknown nor IClassFactory. The factory itself and each LockServer(TRUE) hold `lock`.
HRESULT GetClassObject(REFCLSID requested, REFCLSID served, InstanceCreator create, ModuleLock& lock, REFIID iid,
                       void** out) noexcept;

}  // namespace plat::com
