// What a repacked user's archive keeps of the archive it was unpacked from: each entry's stored
// name and flags, method, host and attributes, DOS time, extra fields and comment, in directory
// order, the archive comment and the bytes before the first entry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/slimming/archives/zip/dos_date_time.h"
#include "engine/slimming/archives/zip/zip_format.h"

// How one entry is written: its central and local header fields beside sizes and CRC.
struct ZipEntryLook {
    std::string storedName;  // the name's bytes, written as they are
    bool utf8Flag = false;  // general-purpose bit 11
    uint16_t method = zipformat::kMethodDeflate;  // a file's: stored or deflate
    // A deflated file's CRC and sizes follow its data; else its local header, written again once
    // they are known, holds them (a stored file's always does).
    bool dataDescriptor = true;
    uint16_t versionNeeded = zipformat::kVersionNeeded;  // raised to what the method needs
    uint16_t versionMadeBy = zipformat::kVersionMadeBy;  // the host in the high byte
    uint16_t internalAttributes = 0;
    uint32_t externalAttributes = zipformat::kExternalFile;
    std::optional<DosDateTime> stamp;  // none: the source file's time
    // The extra field of each header, written as it is (whole blocks, none that holds Zip64 values).
    std::string localExtra;
    std::string centralExtra;
    std::string comment;  // the entry's comment in the central header
};

// One entry of the original archive and where its unpacking put it in the work folder.
struct ZipKeptEntry {
    ZipEntryLook look;
    std::string place;  // relative, "/"-joined components of the file system's bytes; empty: the root
    bool folder = false;
    uint64_t size = 0;  // a file's declared size
};

struct ZipLayout {
    std::vector<ZipKeptEntry> entries;
    std::string comment;  // the end record's comment bytes
    // The bytes before the first entry (a self-extractor's program), which a repack copies in
    // front again from the archive, and their CRC-32 when they were read.
    uint64_t leadingBytes = 0;
    uint32_t leadingCrc = 0;
};
