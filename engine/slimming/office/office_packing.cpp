/*
 * Writes the parts of an unpacked package into a new zip, in passes over the listing, one for each
 * rank OrderOf gives. PackIntoTemporary supplies the writer and runs the callback, which hands
 * each part to AddPart; the first failure stops further adding and becomes the callback's result.
 */
#include "engine/slimming/office/office_packing.h"

#include "engine/slimming/archives/archive_work.h"
#include "engine/slimming/archives/zip/zip_writer.h"
#include "engine/slimming/office/package_paths.h"
#include "platform/fs.h"

namespace {

int OrderOf(const std::string& part)
{
    // The literals below must stay in lower case, because they are compared with the folded name.
    const std::string folded = FoldPartName(part);
    if (folded == "[content_types].xml")
        return 0;
    if (folded == "_rels/.rels")
        return 1;
    return 2;
}

// A part taken from the work folder by someone else (a clean-up of old files), before or while
// it is added, would be missing from the package.
HRESULT AddPart(ZipWriter& writer, const PackageFiles& files, const std::string& part, std::string* missing)
{
    const std::u16string path = files.PathOf(part);
    const HRESULT result = MissingIfGone(writer.AddFile(path, part), path);
    if (result == TRIMORA_E_NOT_FOUND && missing)
        *missing = part;
    return result;
}

}  // namespace

HRESULT PackOfficeIntoTemporary(const PackageFiles& files, std::u16string_view outputPath, const CancelFlag* cancel,
                                plat::TempFile& packed, std::string* missing) noexcept
{
    ZipWriteOptions options;
    options.folderEntries = false;
    options.fileTimes = false;
    options.cancel = cancel;
    return PackIntoTemporary(
        outputPath, options,
        [&](ZipWriter& writer) {
            HRESULT hr = S_OK;
            // Going over the listing once per rank keeps its order within a rank without sorting.
            // The upper bound must equal the highest rank of OrderOf, or parts of a higher rank
            // would be left out without an error.
            for (int rank = 0; rank <= 2 && SUCCEEDED(hr); ++rank)
                for (const std::string& part : files.Names())
                    if (SUCCEEDED(hr) && OrderOf(part) == rank)
                        hr = AddPart(writer, files, part, missing);
            return hr;
        },
        packed);
}
