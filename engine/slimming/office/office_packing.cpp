#include "engine/slimming/office/office_packing.h"

#include "engine/slimming/archives/archive_work.h"
#include "engine/slimming/archives/zip/zip_writer.h"
#include "engine/slimming/office/package_paths.h"

namespace {

int OrderOf(const std::string& part)
{
    const std::string folded = FoldPartName(part);
    if (folded == "[content_types].xml")
        return 0;
    if (folded == "_rels/.rels")
        return 1;
    return 2;
}

}  // namespace

HRESULT PackOfficeIntoTemporary(const PackageFiles& files, std::u16string_view outputPath, const CancelFlag* cancel,
                                plat::TempFile& packed) noexcept
{
    ZipWriteOptions options;
    options.folderEntries = false;
    options.fileTimes = false;
    options.cancel = cancel;
    return PackIntoTemporary(
        outputPath, options,
        [&](ZipWriter& writer) {
            HRESULT hr = S_OK;
            for (int rank = 0; rank <= 2 && SUCCEEDED(hr); ++rank)
                for (const std::string& part : files.Names())
                    if (SUCCEEDED(hr) && OrderOf(part) == rank)
                        hr = writer.AddFile(files.PathOf(part), part);
            return hr;
        },
        packed);
}
