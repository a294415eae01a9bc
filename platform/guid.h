// Random identifiers.
#pragma once

#include "platform/types.h"

namespace plat {

// A version-4 GUID from the kernel's random source; false when none could be read.
bool NewGuid(GUID& guid) noexcept;

}  // namespace plat
