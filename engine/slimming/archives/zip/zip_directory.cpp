#include "engine/slimming/archives/zip/zip_directory.h"

#include "engine/slimming/archives/zip/zip64_extra.h"
#include "engine/slimming/archives/zip/zip_format.h"
#include "trimora/result_codes.h"

namespace {

bool IsCancelled(const CancelFlag* cancel) noexcept { return cancel && cancel->load(std::memory_order_relaxed) != 0; }

// The current entry's fields, stored name and extra field, asked for in two steps: the lengths
// first, then the name into a buffer one byte longer (minizip terminates only a name that leaves
// room). minizip does not take the 64-bit sizes of every Zip64 field, so they are read here.
HRESULT ReadEntryHeader(unzFile archive, ZipDirectoryEntry& entry)
{
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return E_FAIL;
    entry.nameLength = static_cast<uint32_t>(info.size_filename);
    std::string extra(info.size_file_extra, '\0');
    if (info.size_filename > kMostStoredNameBytes) {
        entry.nameTooLong = true;
        if (unzGetCurrentFileInfo64(archive, &info, nullptr, 0, extra.data(), static_cast<uLong>(extra.size()), nullptr,
                                    0) != UNZ_OK)
            return E_FAIL;
    } else {
        std::string name(info.size_filename + 1, '\0');
        if (unzGetCurrentFileInfo64(archive, &info, name.data(), static_cast<uLong>(name.size()), extra.data(),
                                    static_cast<uLong>(extra.size()), nullptr, 0) != UNZ_OK)
            return E_FAIL;
        name.resize(info.size_filename);
        entry.storedName = std::move(name);
    }
    entry.flags = static_cast<uint16_t>(info.flag);
    entry.method = static_cast<uint16_t>(info.compression_method);
    entry.crc = static_cast<uint32_t>(info.crc);
    Zip64Values sizes{info.uncompressed_size, info.compressed_size};
    if (!ApplyZip64Extra(extra, sizes))
        return E_FAIL;
    entry.compressedSize = sizes.compressedSize;
    entry.uncompressedSize = sizes.uncompressedSize;
    entry.stamp = DosDateTime{static_cast<uint16_t>(info.dosDate & 0xFFFF), static_cast<uint16_t>(info.dosDate >> 16)};
    // A Unix host keeps the file's mode in the high half of the external attributes.
    constexpr uint32_t kUnixHost = 3;
    constexpr uint32_t kTypeMask = 0170000;
    constexpr uint32_t kLinkType = 0120000;
    entry.isLink = (info.version >> 8) == kUnixHost && ((info.external_fa >> 16) & kTypeMask) == kLinkType;
    return S_OK;
}

// Where the entry lies: its data position comes from opening it, its local header lies a fixed
// header and the name before that (minizip checks that both headers name the same length).
HRESULT LocateEntry(unzFile archive, uint64_t entriesEnd, ZipDirectoryEntry& entry)
{
    OpenZipEntry current(archive);
    if (!current.Open())
        return E_FAIL;
    const uint64_t dataStart = unzGetCurrentFileZStreamPos64(archive);
    current.Close();  // nothing was read, so there is no CRC to check
    const uint64_t headerBytes = zipformat::kLocalHeaderSize + entry.nameLength;
    if (dataStart < headerBytes || dataStart > entriesEnd || entry.compressedSize > entriesEnd - dataStart)
        return E_FAIL;
    entry.rangeStart = dataStart - headerBytes;
    entry.rangeEnd = dataStart + entry.compressedSize;
    return S_OK;
}

}  // namespace

HRESULT ScanZipDirectory(unzFile archive, uint64_t entriesEnd, uint64_t maxEntries, const CancelFlag* cancel,
                         std::vector<ZipDirectoryEntry>& entries)
{
    entries.clear();
    for (int step = unzGoToFirstFile(archive); step != UNZ_END_OF_LIST_OF_FILE; step = unzGoToNextFile(archive)) {
        if (step != UNZ_OK)
            return E_FAIL;
        if (IsCancelled(cancel))
            return E_ABORT;
        if (entries.size() >= maxEntries)
            return TRIMORA_E_ARCHIVE_LIMIT;
        ZipDirectoryEntry entry;
        if (const HRESULT result = ReadEntryHeader(archive, entry); FAILED(result))
            return result;
        if (entry.flags & zipformat::kFlagEncrypted)
            return TRIMORA_E_PASSWORD_PROTECTED;
        if (entry.method != zipformat::kMethodStored && entry.method != zipformat::kMethodDeflate)
            return E_FAIL;
        if (const HRESULT result = LocateEntry(archive, entriesEnd, entry); FAILED(result))
            return result;
        entries.push_back(std::move(entry));
    }
    return S_OK;
}
