// What a repacked user's archive keeps of the archive it was unpacked from: each entry's stored
// name and flags, host and attributes, DOS time and extended-timestamp field, in directory order,
// and the archive comment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/slimming/archives/zip/dos_date_time.h"
#include "engine/slimming/archives/zip/zip_format.h"

// How one entry is written: its central and local header fields beside sizes, method and CRC.
struct ZipEntryLook {
    std::string storedName;  // the name's bytes, written as they are
    bool utf8Flag = false;  // general-purpose bit 11
    uint16_t versionMadeBy = zipformat::kVersionMadeBy;  // the host in the high byte
    uint16_t internalAttributes = 0;
    uint32_t externalAttributes = zipformat::kExternalFile;
    std::optional<DosDateTime> stamp;  // none: the source file's time
    // The extended-timestamp field (0x5455) of each header, whole (id and size included), or empty.
    std::string localTimes;
    std::string centralTimes;
};

// One entry of the original archive and where its unpacking put it in the work folder.
struct ZipKeptEntry {
    ZipEntryLook look;
    std::string place;  // relative, "/"-joined components of the file system's bytes; empty: the root
    bool folder = false;
};

struct ZipLayout {
    std::vector<ZipKeptEntry> entries;
    std::string comment;  // the end record's comment bytes
};
