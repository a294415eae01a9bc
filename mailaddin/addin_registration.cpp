/*
 * Builds one class entry and one type library entry from the add-in's fixed identity and a module
 * path, then writes or removes the pair in the registry it is given. Registering stops at the
 * first failure, while unregistering tries both removals. Exceptions end as result codes, since
 * both functions are noexcept.
 */
#include "mailaddin/addin_registration.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <memory>

#include "mailaddin/addin_identity.h"
#include "platform/com/class_registry.h"
#include "platform/utf.h"

namespace trimora_mail {

namespace {

plat::com::ClassRegistration ClassEntry(std::u16string_view modulePath)
{
    return {.clsid = CLSID_Connect,
            .description = std::u16string(kClassDescription),
            .progId = std::u16string(kProgId),
            .versionIndependentProgId = std::u16string(kVersionIndependentProgId),
            .modulePath = std::u16string(modulePath),
            .threadingModel = std::u16string(kThreadingModel),
            .typeLib = LIBID_AddinTypeLibrary};
}

plat::com::TypeLibRegistration TypeLibEntry(std::u16string_view modulePath)
{
    return {.libid = LIBID_AddinTypeLibrary,
            .version = std::u16string(kTypeLibraryVersion),
            .helpText = std::u16string(kTypeLibraryHelpText),
            .modulePath = std::u16string(modulePath)};
}

}  // namespace

HRESULT RegisterAddin(plat::IRegistry& registry, std::u16string_view modulePath) noexcept
try {
    // AddinModulePath answers an empty path when it fails; this stops such a path from being
    // registered.
    if (modulePath.empty())
        return E_FAIL;
    const plat::com::ClassRegistration classEntry = ClassEntry(modulePath);
    if (const HRESULT result = plat::com::RegisterInprocServer(registry, classEntry); FAILED(result))
        return result;
    const HRESULT result = plat::com::RegisterTypeLibrary(registry, TypeLibEntry(modulePath));
    // The caller gets the library's failure; the result of taking the class back out is dropped.
    if (FAILED(result))
        plat::com::UnregisterInprocServer(registry, classEntry);  // no class without its library
    return result;
} catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
} catch (...) {
    return E_FAIL;
}

HRESULT UnregisterAddin(plat::IRegistry& registry, std::u16string_view modulePath) noexcept
try {
    const HRESULT classResult = plat::com::UnregisterInprocServer(registry, ClassEntry(modulePath));
    const HRESULT libraryResult = plat::com::UnregisterTypeLibrary(registry, TypeLibEntry(modulePath));
    // Looked at only after both removals have run; when both fail, the class's failure is the one
    // answered.
    if (FAILED(classResult))
        return classResult;
    return FAILED(libraryResult) ? libraryResult : S_OK;
} catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
} catch (...) {
    return E_FAIL;
}

std::u16string AddinModulePath()
{
    Dl_info info{};
    // Looking up this function's own address finds the file that contains it, not the host program
    // that loaded the module.
    if (::dladdr(reinterpret_cast<void*>(&AddinModulePath), &info) == 0 || !info.dli_fname || !*info.dli_fname)
        return {};
    // Resolves links and relative parts; with a null buffer realpath allocates the result, so free
    // must release it.
    const std::unique_ptr<char, decltype(&::free)> resolved(::realpath(info.dli_fname, nullptr), &::free);
    if (!resolved)
        return {};
    return plat::FromFsBytes(resolved.get());
}

}  // namespace trimora_mail
