// The fixed parts of the zip format the writer fills and the reader checks: signatures, record
// sizes, flags, versions, and the little-endian fields they are made of.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zipformat {

inline constexpr uint32_t kLocalHeaderSignature = 0x04034B50;
inline constexpr uint32_t kCentralHeaderSignature = 0x02014B50;
inline constexpr uint32_t kEndRecordSignature = 0x06054B50;

inline constexpr size_t kLocalHeaderSize = 30;
inline constexpr size_t kDataDescriptorSize = 12;  // without the optional signature
inline constexpr size_t kCentralHeaderSize = 46;
inline constexpr size_t kEndRecordSize = 22;

inline constexpr uint16_t kFlagEncrypted = 0x0001;
inline constexpr uint16_t kFlagDataDescriptor = 0x0008;
inline constexpr uint16_t kFlagUtf8Name = 0x0800;

inline constexpr uint16_t kMethodStored = 0;
inline constexpr uint16_t kMethodDeflate = 8;

inline constexpr uint16_t kVersionNeeded = 20;
inline constexpr uint16_t kVersionNeededStored = 10;  // stored data and folders
inline constexpr uint16_t kVersionMadeBy = 0x0A14;  // 2.0 as written on NTFS hosts
inline constexpr uint32_t kExternalFile = 0x20;
inline constexpr uint32_t kExternalFolder = 0x10;

inline constexpr uint16_t kExtraZip64 = 0x0001;
inline constexpr uint16_t kExtraUnicodeComment = 0x6375;
inline constexpr uint16_t kExtraUnicodePath = 0x7075;
inline constexpr uint16_t kExtraUnixOwner = 0x7875;
inline constexpr size_t kMostCommentBytes = 0xFFFF;

// What the classic 16- and 32-bit fields hold; the all-ones values announce Zip64.
inline constexpr uint32_t kMostEntries = 0xFFFE;
inline constexpr uint64_t kMostField32 = 0xFFFFFFFE;
inline constexpr size_t kMostNameBytes = 0xFFFF;

// The little-endian number of width bytes at bytes[at] (the caller checks the bounds).
inline uint64_t ReadLittleEndian(std::string_view bytes, size_t at, size_t width) noexcept
{
    uint64_t value = 0;
    for (size_t i = width; i-- > 0;)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

inline void PutU16(std::string& out, uint16_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

inline void PutU32(std::string& out, uint32_t value)
{
    PutU16(out, static_cast<uint16_t>(value & 0xFFFF));
    PutU16(out, static_cast<uint16_t>(value >> 16));
}

}  // namespace zipformat
