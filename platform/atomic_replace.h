// The one way a file is replaced so that a reader, a crash or a full disk never sees it half
// written: the new bytes go into a temporary file beside the target, which is synced, renamed
// over the target (or, without replace, to a name nothing holds) and the folder synced.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "platform/folder_of.h"
#include "platform/fs.h"
#include "platform/temp_entry.h"

namespace plat {

// fill(fd) writes the new content into a fresh temporary beside target; then it is committed
// as TempFile::Commit describes (mode, replace, expected). Any failure leaves target as it was
// and removes the temporary.
template <class Fill>
FsError ReplaceAtomically(const std::string& target, mode_t mode, bool replace, const FileIdentity* expected,
                          Fill&& fill)
{
    TempFile temp;
    if (const FsError error = temp.Create(FolderOf(target)); error != FsError::Ok)
        return error;
    if (const FsError error = fill(temp.Descriptor()); error != FsError::Ok)
        return error;
    return temp.Commit(target, mode, replace, expected);
}

// A finished file the caller made (open as fd, at from) put at target as Commit does: fd is
// given mode and synced, from renamed to target while target is still expected, and the folder
// synced. With expected and replace the two names are exchanged, and the original, then at from,
// is checked once more and removed, or given its name back (Changed) when a writer reached it
// meanwhile; a file system without the exchange gets the check and a rename. On failure both
// names stay as they were.
FsError RenameIntoPlace(int fd, const std::string& from, const std::string& target, mode_t mode, bool replace,
                        const FileIdentity* expected);

}  // namespace plat
