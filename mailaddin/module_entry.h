// What the module's four entry points do, here so that tests run them in-process; the module
// itself only forwards to these.
#pragma once

#include "platform/com/class_factory.h"

namespace trimora_mail {

// Counts the class factory, its server locks and every live add-in object.
plat::com::ModuleLock& AddinModuleLock() noexcept;

// DllCanUnloadNow: S_OK once nothing holds the module, else S_FALSE.
HRESULT CanUnloadAddin() noexcept;
// DllGetClassObject: the factory of the add-in class, whose objects create makes;
// CLASS_E_CLASSNOTAVAILABLE for any other class.
HRESULT GetAddinClassObject(REFCLSID clsid, REFIID iid, void** out, plat::com::InstanceCreator create) noexcept;
// DllRegisterServer / DllUnregisterServer: the class and its type library in the user's
// registry, for the file this code was loaded from.
HRESULT RegisterAddinServer() noexcept;
HRESULT UnregisterAddinServer() noexcept;

}  // namespace trimora_mail
