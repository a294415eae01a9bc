// Names of the temporary files and folders the program makes, ".trimora-<pid>-<16 hex digits>",
// and the removal of those that a process which no longer exists left behind (a kill -9, a
// power cut).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace plat {

// A fresh name (no folder) for a temporary entry of this process.
bool NewTempName(std::string& name);

// The process id that a name of exactly the temporary pattern carries; 0 for any other name.
pid_t TempNameOwner(std::string_view name) noexcept;

// The lock file of a temporary folder, beside it (inside, it would be listed and packed with the
// folder's files): the folder's path and ".lock". Its owner holds an flock on it for as long as
// it uses the folder.
std::string TempFolderLockPath(const std::string& folderPath);

// Called before a temporary is made in folder: the first time this process does so for the
// folder (and for the current $TMPDIR), their stale temporaries are removed. Later calls for
// the same folder cost one stat, so a big folder is not listed for every file.
void SweepBeforeFirstTemporary(const std::string& folder) noexcept;

// Removes, in folder itself, the entries of the temporary pattern whose process does not exist
// and that belong to this user: regular files, and folders with all they hold. A link is never
// followed nor removed, and an entry of a live or unknown process is kept. Its process may live
// where this one cannot see it (another pid namespace, another machine), so a file modified
// within the last hour stays, and a folder stays while its lock is held by anyone or anything
// in its tree was modified within the last hour; a folder without a lock file (made by an older
// version, or handed to a caller) stays until its whole tree is a day old. A lock file whose
// folder is gone goes once it can be taken and is an hour old. Returns how many files and
// folders went; failures are skipped.
size_t RemoveStaleTemporaries(const std::string& folder) noexcept;

}  // namespace plat
