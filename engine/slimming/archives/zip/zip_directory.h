// The first pass over an archive: every entry of its central directory, read and checked
// before anything is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/slimming/archives/zip/dos_date_time.h"
#include "engine/slimming/archives/zip/unzip_handle.h"
#include "trimora/data_types.h"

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
    bool isLink = false;  // a symbolic link, by the Unix mode of an entry made on a Unix host
    // The bytes of the archive the entry occupies, from its local header to the end of its data.
    uint64_t rangeStart = 0;
    uint64_t rangeEnd = 0;
};

// Names longer than this are refused unread.
inline constexpr uint32_t kMostStoredNameBytes = 4096;

// Reads every entry of archive's directory in order, opening each to learn where its data lies:
// all of it before entriesEnd, where the central directory starts. E_FAIL for a directory or
// local header that cannot be read, an entry past entriesEnd and a method other than stored and
// deflate;
// TRIMORA_E_PASSWORD_PROTECTED for an encrypted entry; TRIMORA_E_ARCHIVE_LIMIT for more than
// maxEntries entries; E_ABORT once cancel is set.
HRESULT ScanZipDirectory(unzFile archive, uint64_t entriesEnd, uint64_t maxEntries, const CancelFlag* cancel,
                         std::vector<ZipDirectoryEntry>& entries);
