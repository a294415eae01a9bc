/*
 * Builds a zip archive in memory by appending to one string. Each Add writes a local header and
 * the entry's data at once and remembers the sizes, checksum and offset; Finish replays those
 * records as the central directory and closes with the end record. Limits are checked before
 * values are narrowed to the 16-bit and 32-bit fields of the format. Finish must therefore come
 * after the last Add and before the bytes are used as an archive.
 */
#include "tools/make_examples/zip_package.h"

#include <limits>

#include <zlib.h>

namespace examples {

namespace {

constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr uint32_t kEndRecordSignature = 0x06054b50;
constexpr uint16_t kVersion = 20;  // 2.0: deflate, folders; made on MS-DOS (host 0)
constexpr uint16_t kDosTime = 0;  // 00:00:00
constexpr uint16_t kDosDate = 0x0021;  // 1980-01-01, as Office writes its packages
// Sizes must stay below this value, not just reach it, because zip64 reserves 0xffffffff as a
// marker.
constexpr uint64_t kLimit = std::numeric_limits<uint32_t>::max();

// Zip fields are little-endian: 0x0021 is written as 21 00, whatever the byte order of the
// machine.
void Put16(std::string& out, uint16_t value)
{
    out.push_back(static_cast<char>(value & 0xff));
    out.push_back(static_cast<char>(value >> 8));
}

void Put32(std::string& out, uint32_t value)
{
    Put16(out, static_cast<uint16_t>(value & 0xffff));
    Put16(out, static_cast<uint16_t>(value >> 16));
}

// Raw deflate (no zlib header), as zip entries hold it.
bool Deflate(std::span<const uint8_t> data, std::vector<uint8_t>& out)
{
    z_stream stream{};
    // Negative window bits ask zlib for raw deflate, without its header and checksum.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    // The bound is large enough for a single deflate call with Z_FINISH to complete; anything but
    // Z_STREAM_END counts as failure.
    out.resize(deflateBound(&stream, static_cast<uLong>(data.size())));
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return status == Z_STREAM_END;
}

}  // namespace

bool ZipPackage::Add(std::string_view name, std::string_view text, Method method)
{
    return Add(name, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, method);
}

bool ZipPackage::Add(std::string_view name, std::span<const uint8_t> data, Method method)
{
    // The last entry is accepted when 65,533 are present, so the count never reaches 0xffff,
    // another zip64 marker. The size test also makes the casts to uInt in Deflate and crc32
    // lossless.
    if (m_finished || name.empty() || name.size() > 0xffff || data.size() >= kLimit || m_entries.size() >= 0xfffe)
        return false;
    std::vector<uint8_t> deflated;
    if (method == Method::Deflated && !Deflate(data, deflated))
        return false;
    const std::span<const uint8_t> stored = method == Method::Deflated ? std::span<const uint8_t>(deflated) : data;
    // The fixed part of a local header is 30 bytes. Testing before anything is appended means a
    // refused entry leaves the archive unchanged.
    if (m_bytes.size() + 30 + name.size() + stored.size() >= kLimit)
        return false;

    // The checksum covers the original data, not the deflated bytes. The offset is taken before
    // the header is appended, so it points at the header's first byte.
    Entry entry{std::string(name),
                method,
                static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), data.data(), static_cast<uInt>(data.size()))),
                static_cast<uint32_t>(stored.size()),
                static_cast<uint32_t>(data.size()),
                static_cast<uint32_t>(m_bytes.size())};
    Put32(m_bytes, kLocalHeaderSignature);
    Put16(m_bytes, kVersion);
    Put16(m_bytes, 0);  // flags: sizes known, names ASCII
    Put16(m_bytes, static_cast<uint16_t>(entry.method));
    Put16(m_bytes, kDosTime);
    Put16(m_bytes, kDosDate);
    Put32(m_bytes, entry.crc);
    Put32(m_bytes, entry.compressedSize);
    Put32(m_bytes, entry.size);
    Put16(m_bytes, static_cast<uint16_t>(entry.name.size()));
    Put16(m_bytes, 0);  // extra field
    m_bytes += entry.name;
    m_bytes.append(reinterpret_cast<const char*>(stored.data()), stored.size());
    m_entries.push_back(std::move(entry));
    return true;
}

bool ZipPackage::Finish()
{
    if (m_finished)
        return false;
    // Set before the size check, so even a failed call blocks further calls to Add and Finish.
    m_finished = true;
    const uint64_t directoryOffset = m_bytes.size();
    for (const Entry& entry : m_entries) {
        // The fields shared with the local header come from the same Entry, so the two agree.
        Put32(m_bytes, kCentralHeaderSignature);
        Put16(m_bytes, kVersion);  // made by
        Put16(m_bytes, kVersion);  // needed
        Put16(m_bytes, 0);
        Put16(m_bytes, static_cast<uint16_t>(entry.method));
        Put16(m_bytes, kDosTime);
        Put16(m_bytes, kDosDate);
        Put32(m_bytes, entry.crc);
        Put32(m_bytes, entry.compressedSize);
        Put32(m_bytes, entry.size);
        Put16(m_bytes, static_cast<uint16_t>(entry.name.size()));
        Put16(m_bytes, 0);  // extra field
        Put16(m_bytes, 0);  // comment
        Put16(m_bytes, 0);  // disk
        Put16(m_bytes, 0);  // internal attributes
        Put32(m_bytes, 0);  // external attributes
        Put32(m_bytes, entry.offset);
        m_bytes += entry.name;
    }
    const uint64_t directorySize = m_bytes.size() - directoryOffset;
    // The end record is 22 bytes without a comment. Passing this test also proves that the
    // directory's size and offset fit their 32-bit fields.
    if (m_bytes.size() + 22 >= kLimit)
        return false;
    Put32(m_bytes, kEndRecordSignature);
    Put16(m_bytes, 0);  // this disk
    Put16(m_bytes, 0);  // the directory's disk
    Put16(m_bytes, static_cast<uint16_t>(m_entries.size()));
    Put16(m_bytes, static_cast<uint16_t>(m_entries.size()));
    Put32(m_bytes, static_cast<uint32_t>(directorySize));
    Put32(m_bytes, static_cast<uint32_t>(directoryOffset));
    Put16(m_bytes, 0);  // comment
    return true;
}

}  // namespace examples
