// The add-in's class and type library in the registry, as the module's registration entry
// points write and remove them.
#pragma once

#include <string>
#include <string_view>

#include "platform/registry.h"
#include "trimora/types.h"

namespace trimora_mail {

// The class's ProgID and class keys and the type library, for the module at modulePath.
HRESULT RegisterAddin(plat::IRegistry& registry, std::u16string_view modulePath) noexcept;
// Removes both; every removal is tried, the first failure is answered.
HRESULT UnregisterAddin(plat::IRegistry& registry, std::u16string_view modulePath) noexcept;

// The full path of the file this code was loaded from (the add-in module, or the program a
// test links it into); empty when it cannot be found.
std::u16string AddinModulePath();

}  // namespace trimora_mail
