#include "mailaddin/module_entry.h"

#include <memory>

#include "mailaddin/addin_identity.h"
#include "mailaddin/addin_registration.h"
#include "platform/registry.h"

namespace trimora_mail {

plat::com::ModuleLock& AddinModuleLock() noexcept
{
    static plat::com::ModuleLock lock;
    return lock;
}

HRESULT CanUnloadAddin() noexcept { return AddinModuleLock().CanUnloadNow(); }

HRESULT GetAddinClassObject(REFCLSID clsid, REFIID iid, void** out, plat::com::InstanceCreator create) noexcept
{
    return plat::com::GetClassObject(clsid, CLSID_Connect, create, AddinModuleLock(), iid, out);
}

HRESULT RegisterAddinServer() noexcept
try {
    const std::unique_ptr<plat::IRegistry> registry = plat::NewFileRegistry();
    if (!registry)
        return E_OUTOFMEMORY;
    return RegisterAddin(*registry, AddinModulePath());
} catch (...) {
    return E_FAIL;
}

HRESULT UnregisterAddinServer() noexcept
try {
    const std::unique_ptr<plat::IRegistry> registry = plat::NewFileRegistry();
    if (!registry)
        return E_OUTOFMEMORY;
    return UnregisterAddin(*registry, AddinModulePath());
} catch (...) {
    return E_FAIL;
}

}  // namespace trimora_mail
