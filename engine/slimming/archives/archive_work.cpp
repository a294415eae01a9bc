/*
 * Unpacks an archive into a private temporary folder, and packs such a folder into a temporary
 * archive beside its destination. Both halves build their result in a local object and move it to
 * the caller's only on success, so a failure leaves clean-up to the local's destructor. The layout
 * filled in while unpacking is what the repack later follows to restore the entries. Errors of the
 * file system are turned into result codes here, some with a reason text naming the temporary
 * folder.
 */
#include "engine/slimming/archives/archive_work.h"

#include <string>
#include <string_view>
#include <utility>

#include "engine/foundation/failure_reason.h"
#include "engine/foundation/file_helpers.h"
#include "engine/foundation/guarded_call.h"
#include "engine/slimming/archives/archive_nesting.h"
#include "engine/slimming/archives/zip/zip_writer.h"
#include "platform/folder_of.h"
#include "platform/fs.h"
#include "platform/utf.h"

namespace {

// "the temporary folder /tmp" and what stands in its way (ASCII).
std::u16string TempFolderReason(std::string_view what)
{
    std::u16string folder = plat::GetTempDir();
    // Trailing slashes go, so "/tmp//" reads "/tmp"; the size test keeps a lone "/" from becoming
    // empty.
    while (folder.size() > 1 && folder.back() == u'/')
        folder.pop_back();
    // Widening char by char gives one UTF-16 unit per byte, which is right only while what is
    // ASCII.
    return u"the temporary folder " + folder + std::u16string(what.begin(), what.end());
}

// Why no work folder could be made in the temporary folder.
std::string_view WorkFolderTrouble(plat::FsError error) noexcept
{
    switch (error) {
    case plat::FsError::AccessDenied: return " cannot be written (access denied), so it cannot be unpacked";
    case plat::FsError::NotFound: return " does not exist, so it cannot be unpacked";
    default: return " cannot hold a work folder to unpack it";
    }
}

}  // namespace

ZipExtractOptions NestedExtractOptions(const CancelFlag* cancel, bool requireEveryEntry) noexcept
{
    ZipExtractOptions options;
    options.cancel = cancel;
    options.requireEveryEntry = requireEveryEntry;
    options.nestingDepth = CurrentArchiveNesting();
    // Only the address is kept: every archive of the nest draws on the same budget, which must
    // outlive these options.
    options.budget = &BudgetForNextArchive();
    return options;
}

HRESULT UnpackIntoWorkFolder(std::u16string_view archivePath, const CancelFlag* cancel, plat::TempFolder& folder,
                             ZipExtractSummary* summary, ZipLayout* layout, const ZipLayoutCheck& checkLayout) noexcept
{
    return GuardedCall([&] {
        plat::TempFolder work;
        if (const plat::FsError error = work.Create(plat::GetTempDir()); error != plat::FsError::Ok) {
            if (summary)
                plat::ToFsBytes(TempFolderReason(WorkFolderTrouble(error)), summary->refusal);
            return ResultOfFsError(error);
        }
        ZipExtractOptions options = NestedExtractOptions(cancel, true);
        options.layout = layout;
        options.checkLayout = checkLayout;
        options.entryTimes = false;  // the run's files are new: age-based clean-ups leave them alone
        const HRESULT extracted = ExtractZip(archivePath, work.Path(), options, summary);
        // S_FALSE, an archive without entries, is no failure and still hands its folder over.
        if (FAILED(extracted))
            return extracted;  // the partial folder goes with work
        folder = std::move(work);
        return extracted;
    });
}

std::u16string UnpackRoomReason(const ZipExtractSummary& summary)
{
    // roomNeeded already includes the margin: with 1000 needed and a margin of 200, the text says
    // 1000 bytes, of which the files take 800.
    return TempFolderReason(" has no room to unpack it: it needs " + std::to_string(summary.roomNeeded) + " bytes, " +
                            std::to_string(summary.roomFree) + " are free (the unpacked files take " +
                            std::to_string(summary.roomNeeded - summary.roomMargin) + ", and " +
                            std::to_string(summary.roomMargin) + " more are kept free)");
}

HRESULT PackIntoTemporary(std::u16string_view outputPath, const ZipWriteOptions& options,
                          const std::function<HRESULT(ZipWriter&)>& addEntries, plat::TempFile& packed) noexcept
{
    return GuardedCall([&] {
        plat::TempFile temp;
        const std::u16string folder = plat::FolderOf(outputPath);
        // Made before any packing, so a folder that cannot be written is noted and reported before
        // work is spent on it.
        plat::FsError error = temp.Create(folder);
        NoteWriteFailure(folder, error);
        // The writer is given the path and not the descriptor, so the descriptor is closed first.
        if (error == plat::FsError::Ok)
            error = temp.CloseDescriptor();
        if (error != plat::FsError::Ok)
            return ResultOfFsError(error);
        // Declared after temp and so destroyed before it: on failure the writer is gone by the
        // time the temporary is.
        ZipWriter writer(options);
        HRESULT hr = writer.Begin(temp.Path());
        if (SUCCEEDED(hr))
            hr = addEntries(writer);
        if (SUCCEEDED(hr))
            hr = writer.Finish();
        if (FAILED(hr))
            return hr;
        packed = std::move(temp);
        return S_OK;
    });
}

HRESULT MissingIfGone(HRESULT result, std::u16string_view path)
{
    plat::FileInfo info;
    // Anything but a plain file at path, a folder for example, counts as gone. Only E_FAIL is
    // translated below; a cancel's E_ABORT passes unchanged.
    const bool there = plat::Stat(path, info, false) == plat::FsError::Ok && info.kind == plat::FileKind::File;
    return result == E_FAIL && !there ? TRIMORA_E_NOT_FOUND : result;
}

HRESULT PackUserArchive(std::u16string_view archive, std::u16string_view folder, const ZipLayout& layout,
                        const std::vector<ReplacedFile>& replaced, std::u16string_view outputPath,
                        const CancelFlag* cancel, plat::TempFile& packed, std::string* missing) noexcept
{
    ZipWriteOptions options;
    // Folder entries come from the layout, only where the archive had them, so the writer adds
    // none of its own.
    options.folderEntries = false;
    options.fileTimes = true;
    options.cancel = cancel;
    // The lambda may capture by reference because the writing is over when this call returns.
    return PackIntoTemporary(
        outputPath, options,
        [&](ZipWriter& writer) { return AddEntriesAsOriginal(writer, archive, layout, folder, replaced, missing); },
        packed);
}
