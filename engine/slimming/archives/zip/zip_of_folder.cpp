// WriteZipOfFolder: a whole tree into an archive that replaces its target only once complete.
#include "engine/slimming/archives/zip/zip_writer.h"

#include <string>

#include "engine/foundation/file_helpers.h"
#include "engine/foundation/guarded_call.h"
#include "platform/file_mode.h"
#include "platform/folder_of.h"
#include "platform/fs.h"
#include "platform/temp_entry.h"

namespace {

// For an archive with no existing target to take permissions from: the owner may write, others may
// read.
constexpr uint32_t kNewArchiveMode = 0644;

}  // namespace

HRESULT WriteZipOfFolder(std::u16string_view folder, std::u16string_view zipPath,
                         const ZipWriteOptions& options) noexcept
{
    return GuardedCall([&]() -> HRESULT {
        std::string target;
        if (const plat::FsError error = plat::PathToFs(zipPath, target); error != plat::FsError::Ok)
            return ResultOfFsError(error);
        // Removed with whatever was written unless it is committed.
        plat::TempFile temp;
        // Made in the target's own folder, and so normally on the same file system, where a rename
        // can put it in place.
        plat::FsError created = temp.Create(plat::FolderOf(zipPath));
        if (created == plat::FsError::Ok)
            created = temp.CloseDescriptor();
        // Covers both steps above: closing is tried only after a successful create, since the
        // writer is given the path and not the descriptor.
        if (created != plat::FsError::Ok)
            return ResultOfFsError(created, TRIMORA_E_FILE_WRITE);

        ZipWriter writer(options);
        if (const HRESULT result = writer.Begin(temp.Path()); FAILED(result))
            return result;
        if (const HRESULT result = writer.AddTree(folder); FAILED(result))
            return result;
        // Must succeed before the commit; any earlier return leaves the target as it was.
        if (const HRESULT result = writer.Finish(); FAILED(result))
            return result;

        // An archive being replaced hands its permission bits on to the new one. They are read
        // before the commit, while the old file is still there.
        uint32_t mode = kNewArchiveMode;
        // Set again because the failed call was given mode to write to.
        if (plat::PermissionBitsOf(zipPath, mode) != plat::FsError::Ok)
            mode = kNewArchiveMode;
        if (const plat::FsError error = temp.Commit(target, static_cast<mode_t>(mode), true, nullptr);
            error != plat::FsError::Ok)
            return ResultOfFsError(error, TRIMORA_E_FILE_WRITE);
        return S_OK;
    });
}
