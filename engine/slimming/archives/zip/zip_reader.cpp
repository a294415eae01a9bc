#include "engine/slimming/archives/zip/zip_reader.h"

#include <limits.h>
#include <stdint.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <zlib.h>

#include "engine/foundation/file_helpers.h"
#include "engine/foundation/guarded_call.h"
#include "engine/slimming/archives/zip/archive_limits.h"
#include "engine/slimming/archives/zip/dos_date_time.h"
#include "engine/slimming/archives/zip/raw_inflater.h"
#include "engine/slimming/archives/zip/zip_archive_file.h"
#include "engine/slimming/archives/zip/zip_directory.h"
#include "engine/slimming/archives/zip/zip_directory_limits.h"
#include "engine/slimming/archives/zip/zip_end_record.h"
#include "engine/slimming/archives/zip/zip_entry_data.h"
#include "engine/slimming/archives/zip/zip_entry_look.h"
#include "engine/slimming/archives/zip/zip_entry_name.h"
#include "engine/slimming/archives/zip/zip_entry_path.h"
#include "engine/slimming/archives/zip/zip_entry_places.h"
#include "engine/slimming/archives/zip/zip_extra_field.h"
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

// "entry NAME" of the stored bytes alone, for a refusal of the stored name itself.
std::string StoredEntryText(const ZipDirectoryEntry& entry)
{
    return "entry " + ShownZipEntryName(entry.storedName, (entry.flags & zipformat::kFlagUtf8Name) != 0);
}

// Why a name cannot be placed, and the code that says so; named is "entry NAME".
std::pair<HRESULT, std::string> PathRefusalOf(ZipPathRefusal why, const std::string& named)
{
    switch (why) {
    case ZipPathRefusal::Absolute: return {TRIMORA_E_UNSAFE_ENTRY, named + " is an absolute path"};
    case ZipPathRefusal::Drive: return {TRIMORA_E_UNSAFE_ENTRY, named + " names a drive"};
    case ZipPathRefusal::Control: return {TRIMORA_E_UNSAFE_ENTRY, named + " holds a control character"};
    case ZipPathRefusal::Climbs: return {TRIMORA_E_UNSAFE_ENTRY, named + " climbs out of the archive"};
    case ZipPathRefusal::TooLong: return {E_FAIL, named + " is too long for the temporary folder's file system"};
    case ZipPathRefusal::NoFile:
    case ZipPathRefusal::None: break;
    }
    return {E_FAIL, named + " names no file"};
}

// A reader that takes another of the entry's Unicode path fields (other's name) would place it elsewhere.
std::pair<HRESULT, std::string> DisagreementOf(const ZipDirectoryEntry& entry, const std::string& other)
{
    return {TRIMORA_E_UNSAFE_ENTRY, ZipEntryText(entry) + " has Unicode path fields that disagree (one names it " +
                                        ShownZipEntryName(other, true) + ")"};
}

// An empty entry whose MS-DOS attributes (kept in the low byte by FAT, HPFS, NTFS and VFAT hosts)
// say directory is a folder, with or without a trailing separator.
bool IsFolderByAttributes(const ZipDirectoryEntry& entry) noexcept
{
    constexpr uint32_t kDosDirectory = 0x10;
    const unsigned host = entry.versionMadeBy >> 8;
    const bool dosAttributes = host == 0 || host == 6 || host == 10 || host == 14;
    return dosAttributes && (entry.externalAttributes & kDosDirectory) != 0 && entry.uncompressedSize == 0;
}

// A link entry cannot be written back as a link (none is ever made here), so a caller that
// repacks refuses it; others get a regular file holding the link's text. A refused entry says
// why in code and reason.
PlannedEntry PlanEntry(const ZipDirectoryEntry& entry, const ZipPathRoom& room, bool requireEveryEntry, HRESULT& code,
                       std::string& reason)
{
    PlannedEntry planned;
    planned.refused = true;
    code = E_FAIL;
    std::string stored;
    std::string unicode;
    const bool named = UnicodeZipEntryName(NameSourceOf(entry), unicode);
    // Where a Unicode path names the entry, its stored name only has to be safe: readers that
    // ignore the field place the entry by it.
    const ZipPathRoom storedRoom = named ? ZipPathRoom{SIZE_MAX, SIZE_MAX} : room;
    ZipPathRefusal why = ZipPathRefusal::None;
    if (entry.nameTooLong)
        reason = "an entry's name is longer than " + std::to_string(kMostStoredNameBytes) + " bytes";
    else if (entry.storedName.empty())
        reason = "an entry has an empty name";
    else if (entry.isLink && requireEveryEntry)
        reason = ZipEntryText(entry) + " is a symbolic link";
    else if (!DecodeZipEntryName(entry.storedName, (entry.flags & zipformat::kFlagUtf8Name) != 0, stored))
        reason = StoredEntryText(entry) + " is flagged UTF-8 but is not";
    else if (!ConfineZipEntryPath(stored, storedRoom, planned.path, &why))
        std::tie(code, reason) = PathRefusalOf(why, StoredEntryText(entry));
    else if (named && !ConfineZipEntryPath(unicode, room, planned.path, &why))
        std::tie(code, reason) = PathRefusalOf(why, ZipEntryText(entry));
    else if (std::string other; !ZipUnicodePathsAgree(NameSourceOf(entry), named ? unicode : stored, other))
        std::tie(code, reason) = DisagreementOf(entry, other);
    else
        planned.refused = false;
    planned.path.folder = planned.path.folder || IsFolderByAttributes(entry);
    return planned;
}

ZipKeptEntry KeptEntryOf(const ZipDirectoryEntry& entry, const ZipEntryPath& path)
{
    ZipKeptEntry kept;
    kept.look.storedName = entry.storedName;
    kept.look.utf8Flag = (entry.flags & zipformat::kFlagUtf8Name) != 0;
    kept.look.method = entry.method;
    kept.look.dataDescriptor = (entry.flags & zipformat::kFlagDataDescriptor) != 0;
    kept.look.versionNeeded = entry.versionNeeded;
    kept.look.versionMadeBy = entry.versionMadeBy;
    kept.look.internalAttributes = entry.internalAttributes;
    kept.look.externalAttributes = entry.externalAttributes;
    kept.look.stamp = entry.stamp;
    // The writer sets no Zip64 field: the classic ones hold every size and offset it writes.
    kept.look.localExtra = SelectZipExtraBlocks(entry.localExtra, {zipformat::kExtraZip64}, false);
    kept.look.centralExtra = SelectZipExtraBlocks(entry.centralExtra, {zipformat::kExtraZip64}, false);
    kept.look.comment = entry.comment;
    kept.place = JoinedZipPath(path);
    kept.folder = path.folder;
    kept.size = entry.uncompressedSize;
    return kept;
}

// The folders an entry's path puts below the destination.
size_t FolderDepthOf(const ZipEntryPath& path) noexcept
{
    return path.folder || path.components.empty() ? path.components.size() : path.components.size() - 1;
}

class ZipExtraction {
public:
    ZipExtraction(const ZipExtractOptions& options, ZipExtractSummary& summary)
        : m_options(options), m_summary(summary), m_limits(CurrentArchiveLimits())
    {}

    HRESULT Run(std::u16string_view zipPath, std::u16string_view destination);

private:
    HRESULT Read(std::u16string_view zipPath, std::u16string_view destination);
    HRESULT Open(std::u16string_view zipPath);
    HRESULT Plan(std::u16string_view destination);
    HRESULT CheckRoom(std::u16string_view destination, uint64_t total);
    // What a repack keeps, the CRC-32 of the bytes before the first entry included.
    HRESULT FillLayout(ZipLayout& layout);
    HRESULT WriteAll();
    HRESULT WriteEntry(uint32_t index);
    HRESULT WriteFile(const ZipDirectoryEntry& entry, const ZipEntryPath& path);
    // A refused or unwritable entry: the whole extraction fails when every entry is needed.
    HRESULT Skip(const ZipDirectoryEntry& entry);
    HRESULT DateFolders();
    // The first refusal's reason is the one kept.
    HRESULT Refuse(HRESULT code, std::string reason)
    {
        if (m_summary.refusal.empty())
            m_summary.refusal = std::move(reason);
        return code;
    }

    const ZipExtractOptions& m_options;
    ZipExtractSummary& m_summary;
    const ArchiveLimits& m_limits;
    ZipArchiveFile m_archive;
    ZipEndRecord m_end;
    std::vector<ZipDirectoryEntry> m_entries;
    std::vector<PlannedEntry> m_plan;
    plat::ConfinedFolder m_destination;
    std::vector<std::pair<std::vector<std::string>, DosDateTime>> m_folderTimes;
    RawInflater m_inflater;
    std::vector<char> m_buffer;
};

// Once an archive of a nest is over a limit, the nest is refused as a whole: every archive after
// it is refused at once.
HRESULT ZipExtraction::Run(std::u16string_view zipPath, std::u16string_view destination)
{
    ArchiveBudget* const budget = m_options.budget;
    if (budget && budget->spent)
        return Refuse(TRIMORA_E_ARCHIVE_LIMIT, "the archive exceeds the limits: an archive of its nest did");
    const HRESULT result = Read(zipPath, destination);
    if (result == TRIMORA_E_ARCHIVE_LIMIT && budget)
        budget->spent = true;
    return result;
}

HRESULT ZipExtraction::Read(std::u16string_view zipPath, std::u16string_view destination)
{
    if (m_options.nestingDepth >= m_limits.maxNesting)
        return Refuse(TRIMORA_E_ARCHIVE_LIMIT, "the archive exceeds the limits: it lies inside " +
                                                   std::to_string(m_limits.maxNesting) + " archives or more");
    if (IsCancelled(m_options.cancel))
        return E_ABORT;
    if (const HRESULT result = Open(zipPath); FAILED(result))
        return result;
    std::string reason;
    if (const HRESULT result =
            ScanZipDirectory(m_archive, m_end, m_limits.maxEntries, m_options.cancel, m_entries, reason);
        FAILED(result))
        return Refuse(result, std::move(reason));
    if (m_entries.empty())
        return S_FALSE;
    if (const HRESULT result = Plan(destination); FAILED(result))
        return result;
    return WriteAll();
}

HRESULT ZipExtraction::Open(std::u16string_view zipPath)
{
    std::string path;
    if (const plat::FsError error = plat::PathToFs(zipPath, path); error != plat::FsError::Ok)
        return ResultOfFsError(error);
    if (!m_archive.Open(zipPath)) {
        if (plat::IsGone(zipPath))
            return Refuse(TRIMORA_E_SOURCE_GONE,
                          "the file is gone (removed or renamed before its turn); nothing was written");
        return Refuse(E_FAIL, "the archive cannot be opened as a regular file");
    }
    std::string damage;
    switch (FindZipEndRecord(m_archive, m_end, &damage)) {
    case ZipEndRecordFound::Found: return S_OK;
    case ZipEndRecordFound::Damaged: return Refuse(TRIMORA_E_ARCHIVE_DAMAGED, "the archive is damaged: " + damage);
    case ZipEndRecordFound::Missing: break;
    }
    // An archive's first entry, with no end record after it: the file was cut short.
    std::string start(4, '\0');
    if (m_archive.ReadAt(0, start.data(), start.size()) && start == std::string_view("PK\x03\x04", 4))
        return Refuse(TRIMORA_E_ARCHIVE_DAMAGED, "the archive's central directory is missing");
    return Refuse(TRIMORA_E_UNKNOWN_FORMAT, "the file is no zip archive");
}

// The limits, of the archive and of its nest, then the names and places of the entries, then
// the room: an archive over a limit is that whatever the room.
HRESULT ZipExtraction::Plan(std::u16string_view destination)
{
    uint64_t total = 0;
    if (const HRESULT result = CheckZipDirectoryLimits(m_entries, m_limits, m_archive.Size(), total); FAILED(result))
        return Refuse(result, "the archive exceeds the limits of entry sizes, compression ratio or overlap");
    if (m_options.budget) {
        if (const HRESULT result =
                SpendArchiveBudget(*m_options.budget, m_limits, m_archive.Size(), m_entries.size(), total);
            FAILED(result))
            return Refuse(result, "the archive exceeds the limits: its nest together does");
    }

    std::string destinationBytes;
    if (const plat::FsError error = plat::PathToFs(destination, destinationBytes); error != plat::FsError::Ok)
        return ResultOfFsError(error);
    if (const plat::FsError error = m_destination.Open(destination); error != plat::FsError::Ok)
        return ResultOfFsError(error);
    const ZipPathRoom room{m_destination.NameMax(), RelativePathRoom(destinationBytes)};
    ZipEntryPlaces places;
    bool refused = false;
    HRESULT refusedCode = S_OK;
    std::string refusedReason;
    m_plan.reserve(m_entries.size());
    for (const ZipDirectoryEntry& entry : m_entries) {
        HRESULT code = S_OK;
        std::string reason;
        PlannedEntry planned = PlanEntry(entry, room, m_options.requireEveryEntry, code, reason);
        if (!planned.refused && FolderDepthOf(planned.path) > m_limits.maxFolderDepth)
            return Refuse(TRIMORA_E_ARCHIVE_LIMIT, "the archive exceeds the limits: " + ZipEntryText(entry) +
                                                       " lies more than " + std::to_string(m_limits.maxFolderDepth) +
                                                       " folders deep");
        // The first of two entries at one place keeps it.
        if (!planned.refused && !places.Take(planned.path)) {
            planned.refused = true;
            code = E_FAIL;
            reason = ZipEntryText(entry) + " lands where an earlier entry does";
        }
        if (planned.refused && !refused) {
            refusedCode = code;
            refusedReason = std::move(reason);
        }
        refused = refused || planned.refused;
        m_plan.push_back(std::move(planned));
    }
    m_buffer.resize(kCopyBlock);
    // Whether the repack could be written is a limit too, and comes before the room.
    if (m_options.layout && !(refused && m_options.requireEveryEntry)) {
        if (const HRESULT result = FillLayout(*m_options.layout); FAILED(result))
            return result;
        if (std::string reason; m_options.checkLayout) {
            if (const HRESULT result = m_options.checkLayout(*m_options.layout, reason); FAILED(result))
                return Refuse(result, std::move(reason));
        }
    }
    if (const HRESULT result = CheckRoom(destination, total); FAILED(result))
        return result;
    if (refused && m_options.requireEveryEntry)
        return Refuse(refusedCode, std::move(refusedReason));  // before anything is written
    if (!m_inflater.Init())
        return E_OUTOFMEMORY;
    return S_OK;
}

HRESULT ZipExtraction::FillLayout(ZipLayout& layout)
{
    layout.entries.clear();
    layout.comment = m_end.comment;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (!m_plan[i].refused)
            layout.entries.push_back(KeptEntryOf(m_entries[i], m_plan[i].path));
    }
    layout.leadingBytes = m_entries.front().rangeStart;
    for (const ZipDirectoryEntry& entry : m_entries)
        layout.leadingBytes = std::min(layout.leadingBytes, entry.rangeStart);
    uLong crc = crc32(0, nullptr, 0);
    for (uint64_t at = 0; at < layout.leadingBytes;) {
        if (IsCancelled(m_options.cancel))
            return E_ABORT;
        const size_t count = static_cast<size_t>(std::min<uint64_t>(layout.leadingBytes - at, m_buffer.size()));
        if (!m_archive.ReadAt(at, m_buffer.data(), count))
            return Refuse(E_FAIL, "the archive cannot be read before its first entry");
        crc = crc32(crc, reinterpret_cast<const Bytef*>(m_buffer.data()), static_cast<uInt>(count));
        at += count;
    }
    layout.leadingCrc = static_cast<uint32_t>(crc);
    return S_OK;
}

HRESULT ZipExtraction::CheckRoom(std::u16string_view destination, uint64_t total)
{
    uint64_t freeSpace = 0;
    if (const plat::FsError error = plat::FreeSpaceOf(destination, freeSpace); error != plat::FsError::Ok)
        return ResultOfFsError(error);
    const uint64_t needed = SaturatingAdd(total, m_limits.freeSpaceMargin);
    if (needed <= freeSpace)
        return S_OK;
    m_summary.roomNeeded = needed;
    m_summary.roomFree = freeSpace;
    m_summary.roomMargin = needed - total;
    return TRIMORA_E_UNPACK_NO_ROOM;
}

HRESULT ZipExtraction::WriteAll()
{
    for (uint32_t index = 0; index < m_entries.size(); ++index) {
        RunZipReaderEntryHook(index);
        if (IsCancelled(m_options.cancel))
            return E_ABORT;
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
        return Skip(entry);
    if (!planned.path.folder)
        return WriteFile(entry, planned.path);
    if (planned.path.components.empty())
        return S_OK;  // the archive's own root ("./"): the destination itself
    if (m_destination.CreateFolders(planned.path.components) != plat::FsError::Ok)
        return Skip(entry);
    ++m_summary.folders;
    m_folderTimes.emplace_back(planned.path.components, entry.stamp);
    return S_OK;
}

// A link entry that is written at all is a regular file: its data, the link's text, becomes the
// file's content, and no link is ever made. A file that is there already (another entry's, by
// a rule of the file system such as ignoring case) is never replaced.
HRESULT ZipExtraction::WriteFile(const ZipDirectoryEntry& entry, const ZipEntryPath& path)
{
    plat::ConfinedFile file;
    if (m_destination.CreateFile(path.components, false, file) != plat::FsError::Ok)
        return Skip(entry);
    uint64_t written = 0;
    if (const HRESULT result =
            CopyZipEntryData(m_archive, entry, m_inflater, m_buffer, m_options.cancel, file, written);
        FAILED(result))
        return result == E_FAIL
                   ? Refuse(result, ZipEntryText(entry) + " does not inflate to its stated size and CRC-32")
                   : result;
    if (const plat::FsError error = file.Close(); error != plat::FsError::Ok)
        return ResultOfFsError(error, TRIMORA_E_FILE_WRITE);
    if (m_options.entryTimes) {
        if (const plat::FsError error =
                m_destination.SetModifiedTime(path.components, UnixTimeOfDosDateTime(entry.stamp));
            error != plat::FsError::Ok)
            return ResultOfFsError(error);
    }
    ++m_summary.files;
    m_summary.bytes += written;
    return S_OK;
}

HRESULT ZipExtraction::Skip(const ZipDirectoryEntry& entry)
{
    if (m_options.requireEveryEntry)
        return Refuse(E_FAIL, ZipEntryText(entry) + " cannot be written in the temporary folder");
    ++m_summary.skipped;
    return S_OK;
}

// Last, since every file written into a folder changes its time.
HRESULT ZipExtraction::DateFolders()
{
    if (!m_options.entryTimes)
        return S_OK;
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
