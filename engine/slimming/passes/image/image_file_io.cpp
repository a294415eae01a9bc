/*
 * Moves image bytes between memory and disk. Reading notes a readable reason for most failures
 * beside its E_FAIL, while the two writers report through result codes alone. One writer builds a
 * temporary file and renames it over the destination; the other fills a scratch file that the
 * caller already owns.
 */
#include "engine/slimming/passes/image/image_file_io.h"

#include <string>

#include "engine/foundation/failure_reason.h"
#include "engine/foundation/file_helpers.h"
#include "platform/file.h"
#include "platform/folder_of.h"
#include "platform/fs.h"
#include "platform/output_file.h"
#include "platform/temp_entry.h"
#include "trimora/result_codes.h"

namespace {

// A file error as the engine maps it; what it gives no code of its own is a write failure.
HRESULT WriteFailure(plat::FsError error) noexcept { return ResultOfFsError(error, TRIMORA_E_FILE_WRITE); }

}  // namespace

HRESULT ReadImageFile(std::u16string_view path, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    plat::File file;
    if (!file.Open(path, false)) {
        NoteFailureReason("the file cannot be opened for reading");
        return E_FAIL;
    }
    int64_t size = 0;
    // The call's success is part of the test so that an unknown size is not described as an empty
    // file; a size left at 0 is still refused below.
    if (plat::FileSizeOf(path, size) && size == 0)
        NoteFailureReason("the file is empty");
    else if (size > kMostImageFileBytes)
        NoteFailureReason("the file is larger than the " + std::to_string(kMostImageFileBytes) +
                          " bytes that are read for an image");
    if (size <= 0 || size > kMostImageFileBytes)
        return E_FAIL;
    bytes.resize(static_cast<size_t>(size));
    // The file may shrink after it was measured, so a short read is a failure, and the partial
    // bytes are cleared rather than returned.
    if (file.Read(bytes.data(), bytes.size()) != bytes.size() || file.HasError()) {
        bytes.clear();
        NoteFailureReason("the file could not be read to its end");
        return E_FAIL;
    }
    return S_OK;
}

HRESULT WriteImageResult(std::u16string_view destination, std::u16string_view modeSource,
                         std::span<const uint8_t> bytes)
{
    // Created in the destination's own folder so that the later rename stays within one file
    // system.
    plat::TempFile temp;
    if (const plat::FsError error = temp.Create(plat::FolderOf(destination)); error != plat::FsError::Ok)
        return WriteFailure(error);
    // The descriptor is given up because OutputFile opens the same file again by its path.
    if (temp.CloseDescriptor() != plat::FsError::Ok)
        return TRIMORA_E_FILE_WRITE;
    const std::u16string tempPath = temp.Path();
    plat::OutputFile out;
    if (out.Open(tempPath) != plat::FsError::Ok || !out.Truncate())
        return TRIMORA_E_FILE_WRITE;
    out.Write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // Finish is the single check on the write above, so it has to succeed before the rename may
    // replace the destination.
    if (!out.Finish())
        return TRIMORA_E_FILE_WRITE;
    // Written once: the finished file is renamed into place, not copied.
    if (const plat::FsError error = plat::PlaceResult(tempPath, destination, true, modeSource, nullptr);
        error != plat::FsError::Ok)
        return WriteFailure(error);
    // Released only once the result is in place; on every earlier return temp still owns its
    // entry.
    temp.Release();
    return S_OK;
}

HRESULT WriteScratchResult(std::u16string_view scratch, std::span<const uint8_t> bytes)
{
    plat::OutputFile out;
    if (const plat::FsError error = out.Open(scratch); error != plat::FsError::Ok)
        return WriteFailure(error);
    // Drops whatever scratch holds, so that a shorter result cannot keep an old tail.
    if (!out.Truncate())
        return TRIMORA_E_FILE_WRITE;
    out.Write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return out.Finish() ? S_OK : TRIMORA_E_FILE_WRITE;
}
