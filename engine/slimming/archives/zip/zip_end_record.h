// The archive's end records: the classic end record, found as minizip and unzip find it (the
// last signature in the file's final 22 + 65,535 bytes), and the Zip64 end record its locator
// names, also when the archive has bytes before it (a self-extractor's program) that its
// offsets do not count. What they state of the central directory, and where it lies in the file.
#pragma once

#include <cstdint>
#include <string>

class ZipArchiveFile;

struct ZipEndRecord {
    uint64_t offset = 0;  // of the classic end record in the file
    bool zip64 = false;  // the values below come from a Zip64 end record
    uint64_t declaredEntries = 0;  // what the record says; the directory itself decides
    uint64_t centralSize = 0;
    uint64_t centralOffset = 0;  // from the archive's start
    // Bytes before the archive's start: the directory ends where the record after it begins, so
    // this is that record's position less the stated offset and size. Every offset an archive
    // states is this much lower than the file position it names.
    uint64_t prefix = 0;
    std::string comment;  // the classic record's

    uint64_t DirectoryStart() const noexcept { return prefix + centralOffset; }
    uint64_t DirectoryEnd() const noexcept { return prefix + centralOffset + centralSize; }
};

enum class ZipEndRecordFound {
    Found,
    Missing,  // no end record at all: not a zip archive
    Damaged,  // cut short, a Zip64 record announced but not there, more than one disk, or a
    // directory said to reach past the record that follows it
};

// For Damaged, why says which of these it is, when given.
ZipEndRecordFound FindZipEndRecord(ZipArchiveFile& file, ZipEndRecord& record, std::string* why = nullptr);
