// The byte records of the archives the writer makes: local header, data descriptor, central
// header, end record, each appended to a buffer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/slimming/archives/zip/dos_date_time.h"

// The fields the local and central headers of one entry share.
struct ZipEntryFields {
    std::string_view name;
    uint16_t versionNeeded = 0;
    uint16_t flags = 0;
    uint16_t method = 0;
    DosDateTime stamp;
    uint32_t crc = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    std::string_view localExtra;
};

// What only the central header holds.
struct ZipCentralFields {
    uint16_t versionMadeBy = 0;
    uint16_t internalAttributes = 0;
    uint32_t externalAttributes = 0;
    uint32_t localHeaderOffset = 0;
    std::string_view extra;
    std::string_view comment;
};

void AppendLocalHeader(std::string& out, const ZipEntryFields& fields);
void AppendDataDescriptor(std::string& out, uint32_t crc, uint32_t compressedSize, uint32_t uncompressedSize);
void AppendCentralHeader(std::string& out, const ZipEntryFields& fields, const ZipCentralFields& central);
void AppendEndRecord(std::string& out, uint16_t entries, uint32_t centralSize, uint32_t centralOffset,
                     std::string_view comment);
