// Helpers on byte paths and descriptors shared by the file-system and trash code.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace plat {

// The folder part of a path in bytes ("." for a bare name, "/" for a name in the root).
std::string FolderOf(const std::string& path);

// folder + "/" + name, with no second "/" when folder already ends in one.
std::string JoinPath(const std::string& folder, std::string_view name);

// Writes all of data, retrying after interruptions and short writes.
bool WriteAll(int fd, std::string_view data);

// byteCount random bytes from the kernel as 2 * byteCount lower-case hexadecimal digits.
bool RandomHex(size_t byteCount, std::string& out);

// renameat2(RENAME_NOREPLACE), also where the C library has no wrapper for it yet. What a file
// system without the flag answers (EINVAL, ENOSYS, EOPNOTSUPP) is the caller's to handle.
int RenameAtNoReplace(int fromFolder, const char* from, int toFolder, const char* to);

}  // namespace plat
