#include "engine/slimming/archives/zip/zip_records.h"

#include "engine/slimming/archives/zip/zip_format.h"

using zipformat::PutU16;
using zipformat::PutU32;

namespace {

// From "version needed" to the extra field's length: the same in both headers.
void AppendSharedFields(std::string& out, const ZipEntryFields& fields)
{
    PutU16(out, zipformat::kVersionNeeded);
    PutU16(out, fields.flags);
    PutU16(out, fields.method);
    PutU16(out, fields.stamp.time);
    PutU16(out, fields.stamp.date);
    PutU32(out, fields.crc);
    PutU32(out, fields.compressedSize);
    PutU32(out, fields.uncompressedSize);
    PutU16(out, static_cast<uint16_t>(fields.name.size()));
    PutU16(out, 0);  // no extra field
}

}  // namespace

void AppendLocalHeader(std::string& out, const ZipEntryFields& fields)
{
    PutU32(out, zipformat::kLocalHeaderSignature);
    AppendSharedFields(out, fields);
    out.append(fields.name);
}

void AppendDataDescriptor(std::string& out, uint32_t crc, uint32_t compressedSize, uint32_t uncompressedSize)
{
    PutU32(out, crc);
    PutU32(out, compressedSize);
    PutU32(out, uncompressedSize);
}

void AppendCentralHeader(std::string& out, const ZipEntryFields& fields, uint32_t externalAttributes,
                         uint32_t localHeaderOffset)
{
    PutU32(out, zipformat::kCentralHeaderSignature);
    PutU16(out, zipformat::kVersionMadeBy);
    AppendSharedFields(out, fields);
    PutU16(out, 0);  // no comment
    PutU16(out, 0);  // disk 0
    PutU16(out, 0);  // internal attributes
    PutU32(out, externalAttributes);
    PutU32(out, localHeaderOffset);
    out.append(fields.name);
}

void AppendEndRecord(std::string& out, uint16_t entries, uint32_t centralSize, uint32_t centralOffset)
{
    PutU32(out, zipformat::kEndRecordSignature);
    PutU16(out, 0);  // this disk
    PutU16(out, 0);  // the disk of the central directory
    PutU16(out, entries);
    PutU16(out, entries);
    PutU32(out, centralSize);
    PutU32(out, centralOffset);
    PutU16(out, 0);  // no comment
}
