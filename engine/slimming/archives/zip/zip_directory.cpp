/*
 * Turns a zip archive's central directory into a list of entries whose local headers have been
 * found and compared. ScanZipDirectory drives the walk: a cursor hands out the fixed part of a
 * header and then its variable part, ReadCentralHeader decodes both, and LocateEntry reads the
 * local header and works out file positions. An entry joins the list once it has passed these
 * steps and the checks on encryption, method and field size. The end record must have been found
 * beforehand, since its prefix turns the archive's offsets into file positions.
 */
#include "engine/slimming/archives/zip/zip_directory.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "engine/slimming/archives/zip/zip64_extra.h"
#include "engine/slimming/archives/zip/zip_archive_file.h"
#include "engine/slimming/archives/zip/zip_end_record.h"
#include "engine/slimming/archives/zip/zip_entry_name.h"
#include "engine/slimming/archives/zip/zip_format.h"
#include "trimora/result_codes.h"

namespace {

constexpr size_t kDirectoryBlock = size_t{1} << 20;  // more than the largest header (46 + 3 x 65,535)
constexpr uint32_t kAllOnes32 = 0xFFFFFFFF;

bool IsCancelled(const CancelFlag* cancel) noexcept { return cancel && cancel->load(std::memory_order_relaxed) != 0; }

uint64_t Little(std::string_view bytes, size_t at, size_t width) noexcept
{
    return zipformat::ReadLittleEndian(bytes, at, width);
}

// The directory's bytes, handed out header by header through a block read ahead.
class DirectoryCursor {
public:
    DirectoryCursor(ZipArchiveFile& file, uint64_t start, uint64_t end) : m_file(file), m_next(start), m_end(end) {}

    // Both halves are needed: a used-up block may have more bytes to come from the file, and a
    // directory read to its end may still have headers waiting in the block.
    bool AtEnd() const noexcept { return m_used == m_block.size() && m_next == m_end; }

    // The next count bytes; false when fewer are left before the directory's end.
    bool Take(size_t count, std::string_view& bytes)
    {
        if (m_block.size() - m_used < count && !Refill(count))
            return false;
        // The view points into m_block, so it holds only until the next Take, which may erase or
        // resize the block.
        bytes = std::string_view(m_block).substr(m_used, count);
        m_used += count;
        return true;
    }

private:
    bool Refill(size_t count)
    {
        // The bytes not yet used move to the front, so a header that straddles two reads still
        // comes out in one piece.
        m_block.erase(0, m_used);
        m_used = 0;
        // Reads ahead a full block even for a small count, but not past m_end, so bytes behind the
        // directory are not taken for headers. With 300 bytes left and a count of 46, wanted is
        // 300.
        const size_t wanted = static_cast<size_t>(std::min<uint64_t>(std::max(count, kDirectoryBlock), m_end - m_next));
        if (m_block.size() + wanted < count)
            return false;
        const size_t kept = m_block.size();
        m_block.resize(kept + wanted);
        if (!m_file.ReadAt(m_next, m_block.data() + kept, wanted))
            return false;
        m_next += wanted;
        return true;
    }

    ZipArchiveFile& m_file;
    uint64_t m_next;
    uint64_t m_end;
    std::string m_block;
    size_t m_used = 0;
};

// One central header (its fixed part and what follows it) into entry; its local header offset
// is returned from the archive's start.
bool ReadCentralHeader(std::string_view fixed, std::string_view rest, ZipDirectoryEntry& entry, uint64_t& localOffset)
{
    // rest must hold the name, extra field and comment back to back. ScanZipDirectory takes
    // exactly the sum of these three lengths, so the substr calls below stay in range.
    const size_t nameLength = static_cast<size_t>(Little(fixed, 28, 2));
    const size_t extraLength = static_cast<size_t>(Little(fixed, 30, 2));
    const size_t commentLength = static_cast<size_t>(Little(fixed, 32, 2));
    entry.nameLength = static_cast<uint32_t>(nameLength);
    entry.nameTooLong = nameLength > kMostStoredNameBytes;
    if (!entry.nameTooLong)
        entry.storedName.assign(rest.substr(0, nameLength));
    entry.flags = static_cast<uint16_t>(Little(fixed, 8, 2));
    entry.method = static_cast<uint16_t>(Little(fixed, 10, 2));
    entry.stamp = DosDateTime{static_cast<uint16_t>(Little(fixed, 12, 2)), static_cast<uint16_t>(Little(fixed, 14, 2))};
    entry.crc = static_cast<uint32_t>(Little(fixed, 16, 4));
    entry.versionMadeBy = static_cast<uint16_t>(Little(fixed, 4, 2));
    entry.versionNeeded = static_cast<uint16_t>(Little(fixed, 6, 2));
    entry.internalAttributes = static_cast<uint16_t>(Little(fixed, 36, 2));
    entry.externalAttributes = static_cast<uint32_t>(Little(fixed, 38, 4));
    const std::string_view extra = rest.substr(nameLength, extraLength);
    entry.centralExtra.assign(extra);
    entry.comment.assign(rest.substr(nameLength + extraLength, commentLength));
    // The 32-bit values go in first, and the entry takes its sizes and offset from values after
    // the call, so that a Zip64 field can replace them.
    Zip64Values values{Little(fixed, 24, 4), Little(fixed, 20, 4), Little(fixed, 42, 4)};
    if (!ApplyZip64Extra(extra, values))
        return false;
    entry.compressedSize = values.compressedSize;
    entry.uncompressedSize = values.uncompressedSize;
    localOffset = values.localHeaderOffset;
    // A Unix host keeps the file's mode in the high half of the external attributes.
    constexpr uint64_t kUnixHost = 3;
    constexpr uint64_t kTypeMask = 0170000;
    constexpr uint64_t kLinkType = 0120000;
    // Byte 5 is the high byte of versionMadeBy, the host. Attributes of 0xA1FF0000 give mode
    // 0120777, whose type bits are 0120000, a link; mode 0100644 masks to 0100000 and is not one.
    entry.isLink = Little(fixed, 5, 1) == kUnixHost && ((Little(fixed, 38, 4) >> 16) & kTypeMask) == kLinkType;
    return true;
}

// A field of the local header that must agree with the central one; sizes and CRC may be left
// to a data descriptor, and sizes to a Zip64 field.
bool Agrees(uint64_t local, uint64_t central, bool mayBeLater, bool mayBeZip64) noexcept
{
    return local == central || mayBeLater || (mayBeZip64 && local == kAllOnes32);
}

// Where the entry lies: its local header, at the offset the directory gives, must be there and
// name the same method, name length, CRC and sizes; all its data lies before the directory.
HRESULT LocateEntry(ZipArchiveFile& file, const ZipEndRecord& end, uint64_t localOffset, ZipDirectoryEntry& entry)
{
    // Both offsets count from the archive's start, so prefix plays no part yet. Comparing before
    // subtracting keeps the unsigned difference from wrapping, and a whole fixed header must fit
    // ahead of the directory.
    if (localOffset > end.centralOffset || end.centralOffset - localOffset < zipformat::kLocalHeaderSize)
        return TRIMORA_E_ARCHIVE_DAMAGED;
    const uint64_t directoryStart = end.DirectoryStart();
    const uint64_t local = end.prefix + localOffset;
    std::string header(zipformat::kLocalHeaderSize, '\0');
    if (!file.ReadAt(local, header.data(), header.size()) || Little(header, 0, 4) != zipformat::kLocalHeaderSignature)
        return TRIMORA_E_ARCHIVE_DAMAGED;
    const bool later = (Little(header, 6, 2) & zipformat::kFlagDataDescriptor) != 0;
    // The CRC gets no Zip64 allowance: all ones is an ordinary CRC, while in a size field it marks
    // a value kept in the extra field.
    if (Little(header, 8, 2) != entry.method || Little(header, 26, 2) != entry.nameLength ||
        !Agrees(Little(header, 14, 4), entry.crc, later, false) ||
        !Agrees(Little(header, 18, 4), entry.compressedSize, later, true) ||
        !Agrees(Little(header, 22, 4), entry.uncompressedSize, later, true))
        return TRIMORA_E_ARCHIVE_DAMAGED;
    const uint64_t extraStart = local + zipformat::kLocalHeaderSize + entry.nameLength;
    const size_t extraLength = static_cast<size_t>(Little(header, 28, 2));
    const uint64_t dataStart = extraStart + extraLength;
    // Compared with the room left, because dataStart plus a 64-bit size could wrap and look small.
    // With the directory at 1,000 and the data at 940, a compressed size of 60 passes and 61 is
    // refused.
    if (dataStart > directoryStart || entry.compressedSize > directoryStart - dataStart)
        return TRIMORA_E_ARCHIVE_DAMAGED;
    if (extraLength > 0) {
        std::string extra(extraLength, '\0');
        if (!file.ReadAt(extraStart, extra.data(), extra.size()))
            return TRIMORA_E_ARCHIVE_DAMAGED;
        entry.localExtra = std::move(extra);
    }
    entry.rangeStart = local;
    entry.dataStart = dataStart;
    // One past the last data byte; a data descriptor behind the data is not counted.
    entry.rangeEnd = dataStart + entry.compressedSize;
    return S_OK;
}

}  // namespace

ZipEntryNameSource NameSourceOf(const ZipDirectoryEntry& entry) noexcept
{
    return {entry.storedName, (entry.flags & zipformat::kFlagUtf8Name) != 0, entry.centralExtra, entry.localExtra};
}

std::string ZipEntryText(const ZipDirectoryEntry& entry) { return "entry " + ShownZipEntryName(NameSourceOf(entry)); }

// On a refusal entries keeps what was read before it, so go by the result. E_ABORT and S_OK leave
// reason as it was.
HRESULT ScanZipDirectory(ZipArchiveFile& file, const ZipEndRecord& end, uint64_t maxEntries, const CancelFlag* cancel,
                         std::vector<ZipDirectoryEntry>& entries, std::string& reason)
{
    entries.clear();
    const auto refuse = [&reason](HRESULT code, std::string why) {
        reason = std::move(why);
        return code;
    };
    const std::string cutShort =
        "the archive is damaged: its central directory does not hold what its end record states";
    DirectoryCursor cursor(file, end.DirectoryStart(), end.DirectoryEnd());
    uint64_t fieldBytes = 0;
    while (!cursor.AtEnd()) {
        if (IsCancelled(cancel))
            return E_ABORT;
        // Tested while another header is still to come, so a directory of exactly maxEntries
        // entries passes and one more is refused before it is read.
        if (entries.size() >= maxEntries)
            return refuse(TRIMORA_E_ARCHIVE_LIMIT,
                          "the archive exceeds the limits: more than " + std::to_string(maxEntries) + " entries");
        std::string_view fixed;
        if (!cursor.Take(zipformat::kCentralHeaderSize, fixed) ||
            Little(fixed, 0, 4) != zipformat::kCentralHeaderSignature)
            return refuse(TRIMORA_E_ARCHIVE_DAMAGED, cutShort);
        const size_t variable = static_cast<size_t>(Little(fixed, 28, 2) + Little(fixed, 30, 2) + Little(fixed, 32, 2));
        std::string_view rest;
        // Made anew for each header: LocateEntry sets localExtra only when there is one, so a
        // reused entry would keep the previous one's.
        ZipDirectoryEntry entry;
        uint64_t localOffset = 0;
        const std::string fixedCopy(fixed);  // the next Take may move the block
        if (!cursor.Take(variable, rest) || !ReadCentralHeader(fixedCopy, rest, entry, localOffset))
            return refuse(TRIMORA_E_ARCHIVE_DAMAGED, cutShort);
        // Tested before LocateEntry, so an encrypted entry gets its own code even when its local
        // header is wrong as well.
        if (entry.flags & zipformat::kFlagEncrypted)
            return refuse(TRIMORA_E_PASSWORD_PROTECTED, ZipEntryText(entry) + " is encrypted");
        if (entry.method != zipformat::kMethodStored && entry.method != zipformat::kMethodDeflate)
            return refuse(E_FAIL, ZipEntryText(entry) + " is compressed by method " + std::to_string(entry.method) +
                                      ", not read here");
        if (const HRESULT result = LocateEntry(file, end, localOffset, entry); FAILED(result))
            return refuse(result, "the archive is damaged: the local header of " + ZipEntryText(entry) +
                                      " is missing, disagrees with the directory or reaches into it");
        // Tested after each entry, so the total passes the limit by at most one entry's fields, 3
        // x 65,535 bytes, before the walk stops. Names are not counted; kMostStoredNameBytes
        // bounds each one.
        fieldBytes += entry.centralExtra.size() + entry.localExtra.size() + entry.comment.size();
        if (fieldBytes > kMostEntryFieldBytes)
            return refuse(TRIMORA_E_ARCHIVE_LIMIT,
                          "the archive exceeds the limits: its entries' extra fields and "
                          "comments hold more than " +
                              std::to_string(kMostEntryFieldBytes) + " bytes");
        entries.push_back(std::move(entry));
    }
    return S_OK;
}
