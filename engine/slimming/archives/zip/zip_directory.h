// The first pass over an archive: its central directory, walked header by header from the
// offset its end record states to the size it states (never to the count it states, which a
// writer without Zip64 lets wrap), every entry read and its local header checked before
// anything is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/slimming/archives/zip/dos_date_time.h"
#include "engine/slimming/archives/zip/zip_entry_name.h"
#include "trimora/data_types.h"

class ZipArchiveFile;
struct ZipEndRecord;

struct ZipDirectoryEntry {
    std::string storedName;  // the name's bytes as stored; empty when nameTooLong
    uint32_t nameLength = 0;
    bool nameTooLong = false;  // longer than any name the reader takes; never read
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t crc = 0;
    uint64_t compressedSize = 0;
    uint64_t uncompressedSize = 0;  // declared
    DosDateTime stamp;
    uint16_t versionMadeBy = 0;
    uint16_t versionNeeded = 0;
    uint16_t internalAttributes = 0;
    uint32_t externalAttributes = 0;
    // The extra fields of the central and the local header and the entry's comment, as stored.
    std::string centralExtra;
    std::string localExtra;
    std::string comment;
    bool isLink = false;  // a symbolic link, by the Unix mode of an entry made on a Unix host
    // File positions: the bytes the entry occupies, from its local header to the end of its
    // data, and where its data begins.
    uint64_t rangeStart = 0;
    uint64_t rangeEnd = 0;
    uint64_t dataStart = 0;
};

// What names the entry (its views stay valid while entry does), and "entry NAME" as a reason shows it.
ZipEntryNameSource NameSourceOf(const ZipDirectoryEntry& entry) noexcept;
std::string ZipEntryText(const ZipDirectoryEntry& entry);

// Names longer than this are refused unread.
inline constexpr uint32_t kMostStoredNameBytes = 4096;
// The extra fields and comments of all entries together; an archive with more is refused (a real
// one holds a few dozen bytes an entry).
inline constexpr uint64_t kMostEntryFieldBytes = uint64_t{64} << 20;

// Every entry of the directory that end describes, in order, however many its end record
// declares. TRIMORA_E_ARCHIVE_DAMAGED when the headers do not fill the stated size exactly
// (one cut short, or a signature missing), or a local header is missing, disagrees with its
// central one or has data reaching into the directory; TRIMORA_E_ARCHIVE_LIMIT for more than
// maxEntries entries or more than kMostEntryFieldBytes of extra fields and comments;
// TRIMORA_E_PASSWORD_PROTECTED for an encrypted entry; E_FAIL for a method
// other than stored and deflate; E_ABORT once cancel is set. On a refusal, reason says why,
// naming the entry when there is one.
HRESULT ScanZipDirectory(ZipArchiveFile& file, const ZipEndRecord& end, uint64_t maxEntries, const CancelFlag* cancel,
                         std::vector<ZipDirectoryEntry>& entries, std::string& reason);
