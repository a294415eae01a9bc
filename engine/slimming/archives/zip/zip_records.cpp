/*
 * Serialises zip records into a string the caller owns, appending at its end without clearing it.
 * The fixed fields go out in the order and width the format demands, with the variable-length
 * name, extra field and comment behind them. Nothing is checked here: lengths are narrowed to 16
 * bits, so callers must have bounded them before.
 */
#include "engine/slimming/archives/zip/zip_records.h"

#include "engine/slimming/archives/zip/zip_format.h"

using zipformat::PutU16;
using zipformat::PutU32;

namespace {

// From "version needed" to the extra field's length: the same in both headers but for the extra.
void AppendSharedFields(std::string& out, const ZipEntryFields& fields, std::string_view extra)
{
    PutU16(out, fields.versionNeeded);
    PutU16(out, fields.flags);
    PutU16(out, fields.method);
    PutU16(out, fields.stamp.time);
    PutU16(out, fields.stamp.date);
    PutU32(out, fields.crc);
    PutU32(out, fields.compressedSize);
    PutU32(out, fields.uncompressedSize);
    // A length of 65,536 would be written as 0 and readers would lose their place in the archive.
    PutU16(out, static_cast<uint16_t>(fields.name.size()));
    PutU16(out, static_cast<uint16_t>(extra.size()));
}

}  // namespace

void AppendLocalHeader(std::string& out, const ZipEntryFields& fields)
{
    // The fixed part takes 30 bytes whatever the values, so a header with the same name and extra
    // can be written over an earlier one.
    PutU32(out, zipformat::kLocalHeaderSignature);
    AppendSharedFields(out, fields, fields.localExtra);
    out.append(fields.name);
    out.append(fields.localExtra);
}

void AppendDataDescriptor(std::string& out, uint32_t crc, uint32_t compressedSize, uint32_t uncompressedSize)
{
    // Twelve bytes, without a signature ahead of them.
    PutU32(out, crc);
    PutU32(out, compressedSize);
    PutU32(out, uncompressedSize);
}

void AppendCentralHeader(std::string& out, const ZipEntryFields& fields, const ZipCentralFields& central)
{
    PutU32(out, zipformat::kCentralHeaderSignature);
    PutU16(out, central.versionMadeBy);
    // The central extra field stands in for the local one, and its length is what gets written.
    AppendSharedFields(out, fields, central.extra);
    PutU16(out, static_cast<uint16_t>(central.comment.size()));
    PutU16(out, 0);  // disk 0
    PutU16(out, central.internalAttributes);
    PutU32(out, central.externalAttributes);
    PutU32(out, central.localHeaderOffset);
    out.append(fields.name);
    out.append(central.extra);
    out.append(central.comment);
}

void AppendEndRecord(std::string& out, uint16_t entries, uint32_t centralSize, uint32_t centralOffset,
                     std::string_view comment)
{
    PutU32(out, zipformat::kEndRecordSignature);
    PutU16(out, 0);  // this disk
    PutU16(out, 0);  // the disk of the central directory
    // The count goes in twice: entries on this disk, then entries in total, equal as there is one
    // disk.
    PutU16(out, entries);
    PutU16(out, entries);
    PutU32(out, centralSize);
    PutU32(out, centralOffset);
    PutU16(out, static_cast<uint16_t>(comment.size()));
    out.append(comment);
}
