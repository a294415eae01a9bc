// The archive's end record, found as minizip finds it (the last signature in the file's final
// 22 + 65,535 bytes) and read only when all of it is there. minizip takes a record cut short
// by a truncation, reading what lies past the end as zeros, and cannot open an archive whose
// record starts at offset 0 (an archive with no entries); this look settles both.
#pragma once

#include <cstdint>
#include <string_view>

struct ZipEndRecord {
    uint64_t offset = 0;
    uint16_t entries = 0;  // on this disk; 0xFFFF when a Zip64 record holds the count
    uint32_t centralSize = 0;
    uint32_t centralOffset = 0;
};

// False when the file cannot be read, holds no signature, or its last one is not followed by a
// whole record.
bool FindZipEndRecord(std::u16string_view path, uint64_t fileSize, ZipEndRecord& record);
