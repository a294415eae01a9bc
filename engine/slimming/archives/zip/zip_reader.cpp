#include "engine/slimming/archives/zip/zip_reader.h"

#include <limits.h>

#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/foundation/file_helpers.h"
#include "engine/foundation/guarded_call.h"
#include "engine/slimming/archives/zip/archive_limits.h"
#include "engine/slimming/archives/zip/dos_date_time.h"
#include "engine/slimming/archives/zip/unzip_handle.h"
#include "engine/slimming/archives/zip/zip_directory.h"
#include "engine/slimming/archives/zip/zip_directory_limits.h"
#include "engine/slimming/archives/zip/zip_end_record.h"
#include "engine/slimming/archives/zip/zip_entry_data.h"
#include "engine/slimming/archives/zip/zip_entry_name.h"
#include "engine/slimming/archives/zip/zip_entry_path.h"
#include "engine/slimming/archives/zip/zip_format.h"
#include "engine/slimming/archives/zip/zip_reader_hooks_internal.h"
#include "platform/confined_folder.h"
#include "platform/free_space.h"
#include "platform/fs.h"

namespace {

constexpr size_t kCopyBlock = size_t{1} << 20;

bool IsCancelled(const CancelFlag* cancel) noexcept { return cancel && cancel->load(std::memory_order_relaxed) != 0; }

// An entry of the directory with the place its name gives it; refused entries have none.
struct PlannedEntry {
    bool refused = false;
    ZipEntryPath path;
};

// How long a relative path below destination may be: the whole must stay below PATH_MAX.
size_t RelativePathRoom(const std::string& destination) noexcept
{
    const size_t used = destination.size() + (destination.empty() || destination.back() != '/' ? 1 : 0);
    return used + 1 < PATH_MAX ? PATH_MAX - 1 - used : 0;
}

// A link entry cannot be written back as a link (none is ever made here), so a caller that
// repacks refuses it; others get a regular file holding the link's text.
PlannedEntry PlanEntry(const ZipDirectoryEntry& entry, const ZipPathRoom& room, bool requireEveryEntry)
{
    PlannedEntry planned;
    std::string text;
    planned.refused = entry.nameTooLong || (entry.isLink && requireEveryEntry) ||
                      !DecodeZipEntryName(entry.storedName, (entry.flags & zipformat::kFlagUtf8Name) != 0, text) ||
                      !ConfineZipEntryPath(text, room, planned.path);
    return planned;
}

class ZipExtraction {
public:
    ZipExtraction(const ZipExtractOptions& options, ZipExtractSummary& summary)
        : m_options(options), m_summary(summary), m_limits(CurrentArchiveLimits())
    {}

    HRESULT Run(std::u16string_view zipPath, std::u16string_view destination);

private:
    HRESULT Open(std::u16string_view zipPath);
    HRESULT Plan(std::u16string_view destination);
    HRESULT WriteAll();
    HRESULT WriteEntry(uint32_t index);
    HRESULT WriteFile(const ZipDirectoryEntry& entry, const ZipEntryPath& path);
    // A refused or unwritable entry: the whole extraction fails when every entry is needed.
    HRESULT Skip();
    HRESULT DateFolders();

    const ZipExtractOptions& m_options;
    ZipExtractSummary& m_summary;
    const ArchiveLimits& m_limits;
    UnzipHandle m_archive;
    uint64_t m_archiveSize = 0;
    uint64_t m_entriesEnd = 0;
    uint64_t m_declaredEntries = 0;
    std::vector<ZipDirectoryEntry> m_entries;
    std::vector<PlannedEntry> m_plan;
    plat::ConfinedFolder m_destination;
    std::unordered_set<std::string> m_writtenFiles;
    std::vector<std::pair<std::vector<std::string>, DosDateTime>> m_folderTimes;
    std::vector<char> m_buffer;
};

HRESULT ZipExtraction::Run(std::u16string_view zipPath, std::u16string_view destination)
{
    if (m_options.nestingDepth >= m_limits.maxNesting)
        return TRIMORA_E_ARCHIVE_LIMIT;
    if (IsCancelled(m_options.cancel))
        return E_ABORT;
    if (const HRESULT result = Open(zipPath); FAILED(result) || result == S_FALSE)
        return result;
    if (const HRESULT result =
            ScanZipDirectory(m_archive.get(), m_entriesEnd, m_limits.maxEntries, m_options.cancel, m_entries);
        FAILED(result))
        return result;
    if (m_entries.size() != m_declaredEntries && m_declaredEntries != 0xFFFF)
        return E_FAIL;
    if (const HRESULT result = Plan(destination); FAILED(result))
        return result;
    return WriteAll();
}

HRESULT ZipExtraction::Open(std::u16string_view zipPath)
{
    std::string path;
    if (const plat::FsError error = plat::PathToFs(zipPath, path); error != plat::FsError::Ok)
        return ResultOfFsError(error);
    plat::FileInfo info;
    if (plat::Stat(zipPath, info, true) != plat::FsError::Ok || info.kind != plat::FileKind::File)
        return E_FAIL;
    m_archiveSize = static_cast<uint64_t>(info.size);
    ZipEndRecord end;
    if (!FindZipEndRecord(zipPath, m_archiveSize, end))
        return E_FAIL;
    // Entries lie before the central directory (before the Zip64 records, when there are some).
    const bool zip64 = end.entries == 0xFFFF || end.centralSize == 0xFFFFFFFF || end.centralOffset == 0xFFFFFFFF;
    if (!zip64 && end.offset < end.centralSize)
        return E_FAIL;
    m_entriesEnd = zip64 ? end.offset : end.offset - end.centralSize;
    m_archive.reset(unzOpen64(path.c_str()));
    if (!m_archive)
        return end.offset == 0 && end.entries == 0 ? S_FALSE : E_FAIL;
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(m_archive.get(), &global) != UNZ_OK)
        return E_FAIL;
    // minizip read another record than the one found (or a Zip64 count over the classic one).
    if (end.entries != 0xFFFF && global.number_entry != end.entries)
        return E_FAIL;
    if (global.number_entry > m_limits.maxEntries)
        return TRIMORA_E_ARCHIVE_LIMIT;
    if (global.number_entry == 0)
        return S_FALSE;
    m_declaredEntries = global.number_entry;
    return S_OK;
}

HRESULT ZipExtraction::Plan(std::u16string_view destination)
{
    std::string destinationBytes;
    if (const plat::FsError error = plat::PathToFs(destination, destinationBytes); error != plat::FsError::Ok)
        return ResultOfFsError(error);
    if (const plat::FsError error = m_destination.Open(destination); error != plat::FsError::Ok)
        return ResultOfFsError(error);
    uint64_t freeSpace = 0;
    if (const plat::FsError error = plat::FreeSpaceOf(destination, freeSpace); error != plat::FsError::Ok)
        return ResultOfFsError(error);
    if (const HRESULT result = CheckZipDirectoryLimits(m_entries, m_limits, m_archiveSize, freeSpace); FAILED(result))
        return result;

    const ZipPathRoom room{m_destination.NameMax(), RelativePathRoom(destinationBytes)};
    m_plan.reserve(m_entries.size());
    for (const ZipDirectoryEntry& entry : m_entries) {
        m_plan.push_back(PlanEntry(entry, room, m_options.requireEveryEntry));
        if (m_plan.back().refused && m_options.requireEveryEntry)
            return E_FAIL;  // before anything is written
    }
    m_buffer.resize(kCopyBlock);
    return S_OK;
}

HRESULT ZipExtraction::WriteAll()
{
    for (uint32_t index = 0; index < m_entries.size(); ++index) {
        RunZipReaderEntryHook(index);
        if (IsCancelled(m_options.cancel))
            return E_ABORT;
        const int step = index == 0 ? unzGoToFirstFile(m_archive.get()) : unzGoToNextFile(m_archive.get());
        if (step != UNZ_OK)
            return E_FAIL;
        if (const HRESULT result = WriteEntry(index); FAILED(result))
            return result;
    }
    return DateFolders();
}

HRESULT ZipExtraction::WriteEntry(uint32_t index)
{
    const ZipDirectoryEntry& entry = m_entries[index];
    const PlannedEntry& planned = m_plan[index];
    if (planned.refused)
        return Skip();
    if (!planned.path.folder)
        return WriteFile(entry, planned.path);
    if (planned.path.components.empty())
        return S_OK;  // the archive's own root ("./"): the destination itself
    if (m_destination.CreateFolders(planned.path.components) != plat::FsError::Ok)
        return Skip();
    ++m_summary.folders;
    m_folderTimes.emplace_back(planned.path.components, entry.stamp);
    return S_OK;
}

// A link entry that is written at all is a regular file: its data, the link's text, becomes the
// file's content, and no link is ever made.
HRESULT ZipExtraction::WriteFile(const ZipDirectoryEntry& entry, const ZipEntryPath& path)
{
    std::string joined = JoinedZipPath(path);
    // A later entry of the same name replaces the file an earlier one wrote.
    const bool replace = m_writtenFiles.count(joined) != 0;
    plat::ConfinedFile file;
    if (m_destination.CreateFile(path.components, replace, file) != plat::FsError::Ok)
        return Skip();
    uint64_t written = 0;
    if (const HRESULT result = CopyZipEntryData(m_archive.get(), entry.uncompressedSize, entry.crc, m_buffer,
                                                m_options.cancel, file, written);
        FAILED(result))
        return result;
    if (const plat::FsError error = file.Close(); error != plat::FsError::Ok)
        return ResultOfFsError(error, TRIMORA_E_FILE_WRITE);
    if (const plat::FsError error = m_destination.SetModifiedTime(path.components, UnixTimeOfDosDateTime(entry.stamp));
        error != plat::FsError::Ok)
        return ResultOfFsError(error);
    if (!replace) {
        ++m_summary.files;
        m_writtenFiles.insert(std::move(joined));
    }
    m_summary.bytes += written;
    return S_OK;
}

HRESULT ZipExtraction::Skip()
{
    if (m_options.requireEveryEntry)
        return E_FAIL;
    ++m_summary.skipped;
    return S_OK;
}

// Last, since every file written into a folder changes its time.
HRESULT ZipExtraction::DateFolders()
{
    for (const auto& [components, stamp] : m_folderTimes) {
        if (const plat::FsError error = m_destination.SetModifiedTime(components, UnixTimeOfDosDateTime(stamp));
            error != plat::FsError::Ok)
            return ResultOfFsError(error);
    }
    return S_OK;
}

}  // namespace

HRESULT ExtractZip(std::u16string_view zipPath, std::u16string_view destination, const ZipExtractOptions& options,
                   ZipExtractSummary* summary) noexcept
{
    ZipExtractSummary counted;
    const HRESULT result = GuardedCall([&] { return ZipExtraction(options, counted).Run(zipPath, destination); });
    if (summary)
        *summary = counted;
    return result;
}
