// Whole-file reads with a size bound, and whole-file replacement that never leaves a partly
// written file behind: for small files the program keeps itself (settings, registry).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/fs.h"

namespace plat {

// Reads a regular file (links followed) of at most limit bytes into bytes. TooLong for a file
// larger than limit (as for a path too long); NotFound, AccessDenied or Other as the system
// answers; Other for anything but a regular file.
FsError ReadWholeFile(std::u16string_view path, size_t limit, std::string& bytes);

// Makes path hold exactly bytes: they are written to a new file in path's folder, synced,
// given the permission bits of the file they replace (0600 for a new one) and renamed over
// path, and the folder is synced. A folder or a read-only file (no write bits) at path is
// AccessDenied. On any failure path keeps its old content and the temporary file is removed.
FsError ReplaceWholeFile(std::u16string_view path, std::string_view bytes);

}  // namespace plat
