// Helpers on byte paths and descriptors shared by the file-system and trash code.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/folder_of.h"

namespace plat {

// folder + "/" + name, with no second "/" when folder already ends in one.
std::string JoinPath(const std::string& folder, std::string_view name);

// Writes all of data, retrying after interruptions and short writes.
bool WriteAll(int fd, std::string_view data);

// byteCount random bytes from the kernel as 2 * byteCount lower-case hexadecimal digits.
bool RandomHex(size_t byteCount, std::string& out);

// renameat2(RENAME_NOREPLACE), also where the C library has no wrapper for it yet. What a file
// system without the flag answers (EINVAL, ENOSYS, EOPNOTSUPP) is the caller's to handle.
int RenameAtNoReplace(int fromFolder, const char* from, int toFolder, const char* to);

// renameat2(RENAME_EXCHANGE) of two names in the current folder's terms: both must exist, and each
// then names the other's file. What a file system without the flag answers (EINVAL, ENOSYS,
// EOPNOTSUPP) is the caller's to handle (IsUnsupportedRenameFlag).
int RenameExchange(const char* from, const char* to);

// errno after renameat2 says that the file system or the kernel has no such flag.
bool IsUnsupportedRenameFlag(int error) noexcept;

// A rename that never replaces an existing target (EEXIST). File systems without
// RENAME_NOREPLACE get link() and unlink(), which is just as exclusive; a folder there falls
// back to a check followed by rename(). 0 or -1 with errno, as rename() answers.
int RenameNoReplace(const char* from, const char* to);

// fsync of the folder itself, which makes a rename in it durable. Best effort: a folder that
// cannot be opened or synced (some file systems refuse) does not undo a finished rename.
void SyncFolder(const std::string& folder) noexcept;

}  // namespace plat
