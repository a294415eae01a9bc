#include "engine/slimming/office/office_packing.h"

#include <utility>

#include "engine/foundation/file_helpers.h"
#include "engine/foundation/guarded_call.h"
#include "engine/slimming/archives/zip/zip_writer.h"
#include "engine/slimming/office/package_paths.h"
#include "platform/folder_of.h"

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
    return GuardedCall([&] {
        plat::TempFile temp;
        plat::FsError error = temp.Create(plat::FolderOf(outputPath));
        if (error == plat::FsError::Ok)
            error = temp.CloseDescriptor();
        if (error != plat::FsError::Ok)
            return ResultOfFsError(error);
        ZipWriteOptions options;
        options.folderEntries = false;
        options.fileTimes = false;
        options.cancel = cancel;
        ZipWriter writer(options);
        HRESULT hr = writer.Begin(temp.Path());
        for (int rank = 0; rank <= 2 && SUCCEEDED(hr); ++rank)
            for (const std::string& part : files.Names())
                if (SUCCEEDED(hr) && OrderOf(part) == rank)
                    hr = writer.AddFile(files.PathOf(part), part);
        if (SUCCEEDED(hr))
            hr = writer.Finish();
        if (FAILED(hr))
            return hr;
        packed = std::move(temp);
        return S_OK;
    });
}
