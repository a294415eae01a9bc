// The room left on a file system, as an unprivileged writer sees it.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/fs.h"

namespace plat {

// The bytes available to an unprivileged user (statvfs: f_bavail blocks of f_frsize) on the
// file system that holds path.
FsError FreeSpaceOf(std::u16string_view path, uint64_t& bytes);

// Whether the file system that holds path (or, when it is missing, its nearest parent) is mounted
// read-only; false when it cannot be told.
bool IsOnReadOnlyFileSystem(std::u16string_view path) noexcept;

}  // namespace plat
