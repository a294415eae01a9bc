// Zip archives built byte by byte for the reader's tests, with any field as a test wants it:
// raw name bytes, flags, methods, wrong CRCs and sizes, link entries, central entries that
// share a local header. Also the raw deflate and inflate the tests compare with.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

namespace zipfixture {

inline void PutU16(std::string& out, uint32_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

inline void PutU32(std::string& out, uint32_t value)
{
    PutU16(out, value & 0xFFFF);
    PutU16(out, value >> 16);
}

inline uint16_t U16(std::string_view bytes, size_t at)
{
    return static_cast<uint16_t>(static_cast<unsigned char>(bytes.at(at)) | static_cast<unsigned char>(bytes.at(at + 1))
                                                                                << 8);
}

inline uint32_t U32(std::string_view bytes, size_t at)
{
    return static_cast<uint32_t>(U16(bytes, at)) | static_cast<uint32_t>(U16(bytes, at + 2)) << 16;
}

inline uint32_t Crc32(std::string_view bytes)
{
    return static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// One complete raw deflate stream (no wrapper) of bytes.
inline std::string RawDeflate(std::string_view bytes, int level = Z_DEFAULT_COMPRESSION)
{
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())) + 16, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("deflate");
    return out;
}

// What a raw deflate stream inflates to; nullopt when it is not one complete stream.
inline std::optional<std::string> RawInflate(std::string_view bytes)
{
    z_stream stream{};
    if (inflateInit2(&stream, -15) != Z_OK)
        return std::nullopt;
    std::string out;
    char chunk[65536];
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        result = inflate(&stream, Z_NO_FLUSH);
        out.append(chunk, sizeof chunk - stream.avail_out);
    }
    const bool complete = result == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    return complete ? std::optional<std::string>(out) : std::nullopt;
}

// A Unix mode in the high half of the external attributes, as Info-ZIP writes it.
inline constexpr uint32_t kUnixLinkAttributes = 0120777u << 16;
inline constexpr uint16_t kMadeByUnix = 0x031E;

struct Entry {
    std::string name{};  // the stored bytes
    std::string data{};  // what the entry inflates to
    uint16_t method = 8;
    uint16_t flags = 0;
    std::optional<std::string> stored{};  // the data bytes as written (default: from method)
    std::optional<uint32_t> crc{};  // default: the CRC of data
    std::optional<uint32_t> declaredSize{};  // default: data's size
    uint16_t madeBy = 20;
    uint32_t external = 0;
    uint16_t time = 0;
    uint16_t date = 0x0021;
    // Both headers keep both sizes only in a Zip64 extended-information field, their classic
    // fields holding all ones.
    bool zip64Sizes = false;
};

inline std::string StoredBytes(const Entry& entry)
{
    if (entry.stored)
        return *entry.stored;
    return entry.method == 8 ? RawDeflate(entry.data) : entry.data;
}

inline uint32_t DeclaredSize(const Entry& entry)
{
    return entry.declaredSize.value_or(static_cast<uint32_t>(entry.data.size()));
}

// The extra field of both headers: with zip64Sizes, the Zip64 field holding both sizes.
inline std::string ExtraField(const Entry& entry, uint32_t compressedSize)
{
    std::string extra;
    if (!entry.zip64Sizes)
        return extra;
    PutU16(extra, 0x0001);
    PutU16(extra, 16);
    PutU32(extra, DeclaredSize(entry));
    PutU32(extra, 0);
    PutU32(extra, compressedSize);
    PutU32(extra, 0);
    return extra;
}

// The shared part of both headers, from "version needed" to the extra length.
inline void PutEntryFields(std::string& out, const Entry& entry, uint32_t compressedSize)
{
    PutU16(out, 20);
    PutU16(out, entry.flags);
    PutU16(out, entry.method);
    PutU16(out, entry.time);
    PutU16(out, entry.date);
    PutU32(out, entry.crc.value_or(Crc32(entry.data)));
    PutU32(out, entry.zip64Sizes ? 0xFFFFFFFF : compressedSize);
    PutU32(out, entry.zip64Sizes ? 0xFFFFFFFF : DeclaredSize(entry));
    PutU16(out, static_cast<uint32_t>(entry.name.size()));
    PutU16(out, static_cast<uint32_t>(ExtraField(entry, compressedSize).size()));
}

inline std::string LocalHeader(const Entry& entry, uint32_t compressedSize)
{
    std::string out;
    PutU32(out, 0x04034B50);
    PutEntryFields(out, entry, compressedSize);
    out += entry.name;
    out += ExtraField(entry, compressedSize);
    return out;
}

inline void PutCentralHeader(std::string& out, const Entry& entry, uint32_t compressedSize, uint32_t offset)
{
    PutU32(out, 0x02014B50);
    PutU16(out, entry.madeBy);
    PutEntryFields(out, entry, compressedSize);
    PutU16(out, 0);
    PutU16(out, 0);
    PutU16(out, 0);
    PutU32(out, entry.external);
    PutU32(out, offset);
    out += entry.name;
    out += ExtraField(entry, compressedSize);
}

inline void PutEndRecord(std::string& out, uint32_t entries, uint32_t centralSize, uint32_t centralOffset)
{
    PutU32(out, 0x06054B50);
    PutU16(out, 0);
    PutU16(out, 0);
    PutU16(out, entries);
    PutU16(out, entries);
    PutU32(out, centralSize);
    PutU32(out, centralOffset);
    PutU16(out, 0);
}

// The entries one after another, then a central directory naming the entries of central (by
// index, so one local header may be named twice; all of them once when empty).
inline std::string BuildZip(const std::vector<Entry>& entries, std::vector<size_t> central = {})
{
    std::string zip;
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> compressedSizes;
    for (const Entry& entry : entries) {
        const std::string data = StoredBytes(entry);
        offsets.push_back(static_cast<uint32_t>(zip.size()));
        compressedSizes.push_back(static_cast<uint32_t>(data.size()));
        zip += LocalHeader(entry, static_cast<uint32_t>(data.size()));
        zip += data;
    }
    if (central.empty()) {
        for (size_t i = 0; i < entries.size(); ++i)
            central.push_back(i);
    }
    const uint32_t centralOffset = static_cast<uint32_t>(zip.size());
    for (const size_t i : central)
        PutCentralHeader(zip, entries.at(i), compressedSizes.at(i), offsets.at(i));
    PutEndRecord(zip, static_cast<uint32_t>(central.size()), static_cast<uint32_t>(zip.size() - centralOffset),
                 centralOffset);
    return zip;
}

// The end record of zip (as BuildZip writes it) with count in both of its count fields.
inline std::string WithCount(std::string zip, uint32_t count)
{
    std::string field;
    PutU16(field, count);
    zip.replace(zip.size() - 22 + 8, 2, field);
    zip.replace(zip.size() - 22 + 10, 2, field);
    return zip;
}

inline void PutU64(std::string& out, uint64_t value)
{
    PutU32(out, static_cast<uint32_t>(value & 0xFFFFFFFF));
    PutU32(out, static_cast<uint32_t>(value >> 32));
}

// zip (as BuildZip writes it) ended as a Zip64 writer ends it: a Zip64 end record declaring
// count entries, its locator, and a classic end record whose fields all hold their Zip64
// markers (with classicDirectory, as some writers leave it, only its counts; its disks are 0,
// its size and offset the directory's).
inline std::string WithZip64End(std::string zip, uint64_t count, bool classicDirectory = false)
{
    const uint32_t centralSize = U32(zip, zip.size() - 22 + 12);
    const uint32_t centralOffset = U32(zip, zip.size() - 22 + 16);
    zip.resize(zip.size() - 22);
    const uint64_t recordAt = zip.size();
    PutU32(zip, 0x06064B50);
    PutU64(zip, 44);
    PutU16(zip, 45);
    PutU16(zip, 45);
    PutU32(zip, 0);
    PutU32(zip, 0);
    PutU64(zip, count);
    PutU64(zip, count);
    PutU64(zip, centralSize);
    PutU64(zip, centralOffset);
    PutU32(zip, 0x07064B50);
    PutU32(zip, 0);
    PutU64(zip, recordAt);
    PutU32(zip, 1);
    PutU32(zip, 0x06054B50);
    PutU32(zip, classicDirectory ? 0 : 0xFFFFFFFF);  // both disk numbers
    PutU32(zip, 0xFFFFFFFF);  // both counts
    PutU32(zip, classicDirectory ? centralSize : 0xFFFFFFFF);
    PutU32(zip, classicDirectory ? centralOffset : 0xFFFFFFFF);
    PutU16(zip, 0);
    return zip;
}

// The overlapping-entry bomb: every entry's deflate data opens with a stored block that quotes
// the next entry's local header and goes on into that entry's data, and the last entry holds
// the kernel, so all of them inflate to the kernel (behind the quoted headers) without any
// being damaged.
inline std::string BuildOverlapBomb(size_t entryCount, const std::string& kernel)
{
    std::vector<Entry> entries(entryCount);
    std::vector<uint32_t> compressed(entryCount);
    std::string suffix;  // from entry k's local header to the end of the kernel's data
    std::string nextHeader;
    for (size_t k = entryCount; k-- > 0;) {
        Entry& entry = entries[k];
        entry.name = "bomb" + std::to_string(k);
        std::string lead;
        if (k + 1 == entryCount) {
            entry.data = kernel;
            lead = RawDeflate(kernel);
        } else {
            entry.data = nextHeader + entries[k + 1].data;
            lead.push_back('\0');  // a stored block, not the last one
            PutU16(lead, static_cast<uint32_t>(nextHeader.size()));
            PutU16(lead, static_cast<uint32_t>(~nextHeader.size() & 0xFFFF));
        }
        compressed[k] = static_cast<uint32_t>(lead.size() + suffix.size());
        nextHeader = LocalHeader(entry, compressed[k]);
        suffix = nextHeader + lead + suffix;
    }
    std::string zip = suffix;
    const uint32_t centralOffset = static_cast<uint32_t>(zip.size());
    uint32_t offset = 0;
    for (size_t k = 0; k < entryCount; ++k) {
        PutCentralHeader(zip, entries[k], compressed[k], offset);
        offset += static_cast<uint32_t>(30 + entries[k].name.size() + 5);
    }
    PutEndRecord(zip, static_cast<uint32_t>(entryCount), static_cast<uint32_t>(zip.size() - centralOffset),
                 centralOffset);
    return zip;
}

}  // namespace zipfixture
