// What the module's four entry points do, here so that tests run them in-process; the module
// itself only forwards to these.
#pragma once

#include "platform/com/class_factory.h"
#include "trimora/queue.h"

namespace trimora_mail {

// Counts the class factory, its server locks and every live add-in object.
plat::com::ModuleLock& AddinModuleLock() noexcept;

// DllCanUnloadNow: S_OK once nothing holds the module, else S_FALSE.
HRESULT CanUnloadAddin() noexcept;
// Holds the module (and the queue) while the queue's worker, which did not stop in time, may
// still run inside an item; CanUnloadAddin lets go of it once that worker has left.
void KeepModuleWhileWorking(ITrimoraQueue* queue) noexcept;
// DllGetClassObject: the factory of the add-in class, whose objects create makes;
// CLASS_E_CLASSNOTAVAILABLE for any other class.
HRESULT GetAddinClassObject(REFCLSID clsid, REFIID iid, void** out, plat::com::InstanceCreator create) noexcept;
// DllRegisterServer / DllUnregisterServer: the class and its type library in the user's
// registry, for the file this code was loaded from.
HRESULT RegisterAddinServer() noexcept;
HRESULT UnregisterAddinServer() noexcept;

}  // namespace trimora_mail
