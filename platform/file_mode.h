// The permission bits of an existing file, for a replacement that keeps them.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/fs.h"

namespace plat {

// The permission bits (mode & 0777) of what path names, links followed.
FsError PermissionBitsOf(std::u16string_view path, uint32_t& mode);

}  // namespace plat
