// BMP files and the DIBs inside them: OS/2 1.x core headers, OS/2 2.x headers, the info header
// and its V2 to V5 extensions; 1, 2, 4, 8, 16, 24 and 32 bits; uncompressed, RLE4, RLE8 and
// bit-field pixels. Every size comes from the file, so every one is checked before use.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/imaging/byte_source.h"
#include "platform/imaging/dib.h"

namespace img {

namespace {

constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiRle8 = 1;
constexpr uint32_t kBiRle4 = 2;
constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kBiAlphaBitfields = 6;

constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr double kMetresPerInch = 0.0254;

bool IsInfoFamily(uint32_t headerSize) noexcept
{
    return headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 108 || headerSize == 124;
}

// One channel of a bit-field pixel: where it sits and how wide it is.
struct Channel {
    uint32_t mask = 0;
    uint32_t shift = 0;
    uint32_t bits = 0;

    uint8_t Extract(uint32_t pixel) const noexcept
    {
        if (bits == 0)
            return 0;
        const uint32_t value = (pixel & mask) >> shift;
        if (bits >= 8)
            return static_cast<uint8_t>(value >> (bits - 8));
        const uint32_t most = (uint32_t{1} << bits) - 1;
        return static_cast<uint8_t>((value * 255 + most / 2) / most);
    }
};

bool MakeChannel(uint32_t mask, Channel& out) noexcept
{
    out = {};
    if (mask == 0)
        return true;
    out.mask = mask;
    out.shift = static_cast<uint32_t>(std::countr_zero(mask));
    const uint32_t run = mask >> out.shift;
    if ((run & (run + 1)) != 0)  // the bits of a channel must be contiguous
        return false;
    out.bits = static_cast<uint32_t>(std::popcount(run));
    return true;
}

struct DibHeader {
    uint32_t headerSize = 0;
    uint64_t width = 0;
    uint64_t height = 0;
    bool topDown = false;
    uint32_t bitCount = 0;
    uint32_t compression = kBiRgb;
    uint32_t colorsUsed = 0;
    Resolution resolution;
    bool core = false;
    std::array<uint32_t, 4> masks{};  // red, green, blue, alpha
    bool hasMasks = false;
    bool alphaCandidate = false;  // the fourth mask may carry alpha (judged from the pixels)
    size_t paletteOffset = 0;
};

double DpiFromPixelsPerMetre(uint32_t pixelsPerMetre) noexcept
{
    // Fields beyond any real device (over ~250 000 dpi) are treated as missing too.
    if (pixelsPerMetre == 0 || pixelsPerMetre > 10'000'000)
        return 96;
    return pixelsPerMetre * kMetresPerInch;
}

Status ParseHeader(std::span<const uint8_t> info, const Limits& limits, DibHeader& h)
{
    if (info.size() < 4)
        return Status::Corrupt;
    h.headerSize = ReadLe32(info, 0);
    if (h.headerSize < kCoreHeaderSize || h.headerSize > info.size())
        return Status::Corrupt;
    if (h.headerSize == kCoreHeaderSize) {
        h.core = true;
        h.width = ReadLe16(info, 4);
        h.height = ReadLe16(info, 6);
        h.bitCount = ReadLe16(info, 10);
    } else {
        if (h.headerSize < 16)
            return Status::Corrupt;
        const auto width = static_cast<int32_t>(ReadLe32(info, 4));
        const auto height = static_cast<int32_t>(ReadLe32(info, 8));
        if (width <= 0 || height == 0)
            return Status::Corrupt;
        h.width = static_cast<uint64_t>(width);
        h.topDown = height < 0;
        h.height = h.topDown ? static_cast<uint64_t>(-int64_t{height}) : static_cast<uint64_t>(height);
        h.bitCount = ReadLe16(info, 14);
        const auto field = [&](size_t offset) { return offset + 4 <= h.headerSize ? ReadLe32(info, offset) : 0; };
        h.compression = field(16);
        h.resolution = {DpiFromPixelsPerMetre(field(24)), DpiFromPixelsPerMetre(field(28))};
        h.colorsUsed = field(32);
        // OS/2 2.x headers number their compressions differently (3 is Huffman, 4 is RLE24).
        if (!IsInfoFamily(h.headerSize) && h.compression > kBiRle4)
            return Status::Unsupported;
    }
    if (h.width == 0 || h.height == 0)
        return Status::Corrupt;
    if (const Status status = CheckDimensions(h.width, h.height, limits); status != Status::Ok)
        return status;

    h.paletteOffset = h.headerSize;
    switch (h.compression) {
    case kBiRgb:
        if (h.bitCount != 1 && h.bitCount != 2 && h.bitCount != 4 && h.bitCount != 8 && h.bitCount != 16 &&
            h.bitCount != 24 && h.bitCount != 32)
            return Status::Corrupt;
        if (h.bitCount == 16) {
            h.masks = {0x7C00, 0x03E0, 0x001F, 0};
            h.hasMasks = true;
        } else if (h.bitCount == 32) {
            h.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
            h.hasMasks = true;
            h.alphaCandidate = true;
        }
        break;
    case kBiRle8:
    case kBiRle4:
        if (h.bitCount != (h.compression == kBiRle8 ? 8u : 4u))
            return Status::Corrupt;
        if (h.topDown)  // compressed bitmaps are always stored bottom-up
            return Status::Corrupt;
        break;
    case kBiBitfields:
    case kBiAlphaBitfields: {
        if (h.bitCount != 16 && h.bitCount != 32)
            return Status::Corrupt;
        const bool withAlpha = h.compression == kBiAlphaBitfields || h.headerSize >= 56;
        const size_t maskCount = withAlpha ? 4 : 3;
        size_t maskOffset = kInfoHeaderSize;
        if (h.headerSize == kInfoHeaderSize)
            h.paletteOffset += maskCount * 4;  // the masks follow a plain info header
        else if (!IsInfoFamily(h.headerSize))
            return Status::Corrupt;
        if (maskOffset + maskCount * 4 > info.size())
            return Status::Corrupt;
        for (size_t i = 0; i < maskCount; ++i)
            h.masks[i] = ReadLe32(info, maskOffset + 4 * i);
        h.hasMasks = true;
        h.alphaCandidate = withAlpha && h.masks[3] != 0;
        break;
    }
    default: return Status::Unsupported;  // embedded JPEG or PNG, or an unknown scheme
    }
    if (h.hasMasks) {
        const uint32_t reach = h.bitCount == 16 ? 0xFFFFu : 0xFFFFFFFFu;
        uint32_t seen = 0;
        for (const uint32_t mask : h.masks) {
            if ((mask & ~reach) != 0 || (mask & seen) != 0)
                return Status::Corrupt;
            seen |= mask;
        }
    }
    return Status::Ok;
}

Status ReadPalette(std::span<const uint8_t> info, const DibHeader& h, std::vector<uint32_t>& palette)
{
    const size_t most = size_t{1} << h.bitCount;
    const size_t entrySize = h.core ? 3 : 4;
    const size_t available = info.size() > h.paletteOffset ? (info.size() - h.paletteOffset) / entrySize : 0;
    size_t count = most;
    if (h.colorsUsed != 0) {
        if (h.colorsUsed > available)
            return Status::Corrupt;
        count = std::min<size_t>(h.colorsUsed, most);
    } else {
        count = std::min(count, available);  // short palettes of core headers are common
    }
    if (count == 0)
        return Status::Corrupt;
    palette.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* entry = info.data() + h.paletteOffset + i * entrySize;
        palette[i] = 0xFF000000u | uint32_t{entry[2]} << 16 | uint32_t{entry[1]} << 8 | entry[0];
    }
    return Status::Ok;
}

void PutIndexed(uint8_t* pixel, std::span<const uint32_t> palette, uint32_t index) noexcept
{
    const uint32_t colour = index < palette.size() ? palette[index] : 0xFF000000u;
    pixel[0] = static_cast<uint8_t>(colour);
    pixel[1] = static_cast<uint8_t>(colour >> 8);
    pixel[2] = static_cast<uint8_t>(colour >> 16);
}

// Palette indices of a compressed bitmap, one byte per pixel, bottom row first. Pixels the data
// skips (delta moves, early ends of line) keep index 0.
Status DecodeRle(std::span<const uint8_t> bits, const DibHeader& h, std::vector<uint8_t>& indices)
{
    const bool four = h.compression == kBiRle4;
    const size_t width = h.width;
    const size_t height = h.height;
    indices.assign(width * height, 0);
    size_t x = 0;
    size_t y = 0;
    size_t pos = 0;
    const auto put = [&](size_t count, auto&& indexAt) {
        for (size_t i = 0; i < count && x < width; ++i, ++x)
            indices[y * width + x] = indexAt(i);
    };
    while (pos + 2 <= bits.size()) {
        const uint8_t count = bits[pos];
        const uint8_t value = bits[pos + 1];
        pos += 2;
        if (count > 0) {
            if (y >= height)
                return Status::Corrupt;
            put(count, [&](size_t i) -> uint8_t {
                return four ? static_cast<uint8_t>(i % 2 == 0 ? value >> 4 : value & 0x0F) : value;
            });
            continue;
        }
        switch (value) {
        case 0:  // end of line
            x = 0;
            if (++y > height)
                return Status::Corrupt;
            break;
        case 1:  // end of bitmap
            return Status::Ok;
        case 2:  // delta move
            if (pos + 2 > bits.size())
                return Status::Corrupt;
            x = std::min(x + bits[pos], width);
            y += bits[pos + 1];
            pos += 2;
            if (y > height)
                return Status::Corrupt;
            break;
        default: {  // a literal run, padded to a 16-bit boundary
            const size_t bytes = four ? (size_t{value} + 1) / 2 : value;
            const size_t padded = (bytes + 1) & ~size_t{1};
            if (y >= height || pos + padded > bits.size())
                return Status::Corrupt;
            const uint8_t* literal = bits.data() + pos;
            put(value, [&](size_t i) -> uint8_t {
                return four ? static_cast<uint8_t>(i % 2 == 0 ? literal[i / 2] >> 4 : literal[i / 2] & 0x0F)
                            : literal[i];
            });
            pos += padded;
            break;
        }
        }
    }
    // Data that stops before its end-of-bitmap marker is complete only when every row was reached.
    return y >= height ? Status::Ok : Status::Corrupt;
}

uint32_t ReadPixel(const uint8_t* row, size_t x, uint32_t bitCount) noexcept
{
    switch (bitCount) {
    case 1: return (row[x / 8] >> (7 - x % 8)) & 1;
    case 2: return (row[x / 4] >> (6 - 2 * (x % 4))) & 3;
    case 4: return (row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0x0F;
    case 8: return row[x];
    case 16: return uint32_t{row[2 * x]} | uint32_t{row[2 * x + 1]} << 8;
    case 24: return uint32_t{row[3 * x]} | uint32_t{row[3 * x + 1]} << 8 | uint32_t{row[3 * x + 2]} << 16;
    default:
        return uint32_t{row[4 * x]} | uint32_t{row[4 * x + 1]} << 8 | uint32_t{row[4 * x + 2]} << 16 |
               uint32_t{row[4 * x + 3]} << 24;
    }
}

// A DIB's header, palette and pixel layout, read and checked once; rows converted on demand.
// The pixel rows lie in memory, or in a file from which each row is read when it is converted.
class DibReader {
public:
    Status Open(std::span<const uint8_t> info, std::span<const uint8_t> bits, const DecodeOptions& options)
    {
        m_bits = bits;
        return Open(info, bits.size(), options);
    }

    // The rows at bitsOffset of file, which must outlive the reader. Compressed rows are read whole.
    Status Open(std::span<const uint8_t> info, ByteSource& file, uint64_t bitsOffset, const DecodeOptions& options)
    {
        m_file = &file;
        m_bitsOffset = bitsOffset;
        return Open(info, file.Size() - bitsOffset, options);
    }

    Size GetSize() const noexcept { return {static_cast<uint32_t>(m_h.width), static_cast<uint32_t>(m_h.height)}; }
    Layout GetLayout() const noexcept { return m_hasAlpha ? Layout::Bgra32 : Layout::Bgr24; }
    Resolution GetResolution() const noexcept { return m_h.resolution; }

    // Output row y (top down) into target, in GetLayout's pixels; false when the file could not
    // give the row.
    bool ConvertRow(size_t y, uint8_t* target) noexcept
    {
        const size_t width = m_h.width;
        const size_t stored = m_h.topDown ? y : m_h.height - 1 - y;
        if (!m_rleIndices.empty()) {
            const uint8_t* row = m_rleIndices.data() + stored * width;
            for (size_t x = 0; x < width; ++x)
                PutIndexed(target + 3 * x, m_palette, row[x]);
            return true;
        }
        const uint8_t* row = StoredRow(stored);
        if (!row)
            return false;
        if (m_indexed) {
            for (size_t x = 0; x < width; ++x)
                PutIndexed(target + 3 * x, m_palette, ReadPixel(row, x, m_h.bitCount));
        } else if (!m_h.hasMasks) {  // 24-bit: stored as blue, green, red already
            std::memcpy(target, row, width * 3);
        } else {
            const size_t pixelBytes = BytesPerPixel(GetLayout());
            for (size_t x = 0; x < width; ++x) {
                const uint32_t pixel = ReadPixel(row, x, m_h.bitCount);
                uint8_t* p = target + pixelBytes * x;
                p[0] = m_channels[2].Extract(pixel);
                p[1] = m_channels[1].Extract(pixel);
                p[2] = m_channels[0].Extract(pixel);
                if (m_hasAlpha)
                    p[3] = m_channels[3].Extract(pixel);
            }
        }
        return true;
    }

    // Everything but the pixels.
    void DescribeInto(DecodedImage& image) const
    {
        image.indexed = m_indexed;
        image.lowBitDepth = m_h.bitCount < 8 || m_h.bitCount == 16;
        image.palette = m_palette;
        image.transparent = m_hasAlpha;
    }

    // A read of the file failed for another reason than its end.
    bool FileFailed() const noexcept { return m_file && m_file->Failed(); }

private:
    Status Open(std::span<const uint8_t> info, uint64_t bitsSize, const DecodeOptions& options)
    {
        if (const Status status = ParseHeader(info, options.limits, m_h); status != Status::Ok)
            return status;
        m_indexed = m_h.bitCount <= 8;
        if (m_indexed) {
            if (const Status status = ReadPalette(info, m_h, m_palette); status != Status::Ok)
                return status;
        }
        if (m_h.compression == kBiRle4 || m_h.compression == kBiRle8) {
            if (m_file) {
                m_ownedBits.resize(static_cast<size_t>(bitsSize));
                if (!m_file->ReadAt(m_bitsOffset, m_ownedBits))
                    return m_file->Failed() ? Status::Failed : Status::Corrupt;
                m_bits = m_ownedBits;
            }
            const Status status = DecodeRle(m_bits, m_h, m_rleIndices);
            if (m_file) {
                m_bits = {};
                m_ownedBits = {};
            }
            if (status != Status::Ok)
                return status;
        } else {
            m_rowBytes = (uint64_t{m_h.width} * m_h.bitCount + 31) / 32 * 4;
            if (uint64_t{m_rowBytes} * m_h.height > bitsSize)  // every row, padding included
                return Status::Corrupt;
            if (m_file)
                m_row.resize(m_rowBytes);
        }
        if (m_h.hasMasks) {
            for (size_t i = 0; i < 4; ++i)
                if (!MakeChannel(m_h.masks[i], m_channels[i]))
                    return Status::Corrupt;
        }
        m_hasAlpha = FourthChannelIsAlpha();
        return Status::Ok;
    }

    // Stored row number stored (bottom up unless topDown): in memory, or read from the file.
    const uint8_t* StoredRow(size_t stored) noexcept
    {
        if (!m_file)
            return m_bits.data() + stored * m_rowBytes;
        if (!m_file->ReadAt(m_bitsOffset + uint64_t{stored} * m_rowBytes, m_row))
            return nullptr;
        return m_row.data();
    }

    // A fourth channel holds alpha only when it varies the picture: all 0 (unused, the common
    // case of 32-bit files) and all opaque both mean an opaque image.
    // A row the file cannot give counts as opaque here; reading it as a pixel row fails later.
    bool FourthChannelIsAlpha() noexcept
    {
        if (!m_h.alphaCandidate || m_channels[3].bits == 0)
            return false;
        bool anyVisible = false;
        bool anyBelowOpaque = false;
        for (size_t y = 0; y < m_h.height && !(anyVisible && anyBelowOpaque); ++y) {
            const uint8_t* row = StoredRow(y);
            if (!row)
                return false;
            for (size_t x = 0; x < m_h.width; ++x) {
                const uint8_t alpha = m_channels[3].Extract(ReadPixel(row, x, m_h.bitCount));
                anyVisible |= alpha != 0;
                anyBelowOpaque |= alpha != 255;
            }
        }
        return anyVisible && anyBelowOpaque;
    }

    DibHeader m_h;
    std::span<const uint8_t> m_bits;
    ByteSource* m_file = nullptr;
    uint64_t m_bitsOffset = 0;
    std::vector<uint8_t> m_ownedBits;  // compressed rows read from the file, until decoded
    std::vector<uint8_t> m_row;  // the last row read from the file
    bool m_indexed = false;
    std::vector<uint32_t> m_palette;
    std::vector<uint8_t> m_rleIndices;
    size_t m_rowBytes = 0;
    Channel m_channels[4];
    bool m_hasAlpha = false;
};

Status DecodeDibUnchecked(std::span<const uint8_t> info, std::span<const uint8_t> bits, const DecodeOptions& options,
                          DecodedImage& out)
{
    DibReader reader;
    if (const Status status = reader.Open(info, bits, options); status != Status::Ok)
        return status;
    Raster raster;
    if (const Status status = Raster::Allocate(reader.GetSize(), reader.GetLayout(), raster, options.limits);
        status != Status::Ok)
        return status;
    for (uint32_t y = 0; y < raster.Height(); ++y)
        reader.ConvertRow(y, raster.Row(y));
    raster.SetResolution(reader.GetResolution());

    DecodedImage image;
    image.raster = std::move(raster);
    reader.DescribeInto(image);
    out = std::move(image);
    return Status::Ok;
}

// The profile a V5 header embeds, located from the header's start.
bool ReadEmbeddedProfile(ByteSource& file, std::vector<uint8_t>& icc)
{
    constexpr uint32_t kProfileEmbedded = 0x4D424544;  // 'MBED'
    constexpr size_t kV5HeaderSize = 124;
    if (file.Size() < kFileHeaderSize + kV5HeaderSize)
        return true;
    const uint64_t dibSize = file.Size() - kFileHeaderSize;
    std::array<uint8_t, kV5HeaderSize> header;
    if (!file.ReadAt(kFileHeaderSize, header))
        return false;
    if (ReadLe32(header, 0) < kV5HeaderSize || ReadLe32(header, 56) != kProfileEmbedded)
        return true;
    const uint64_t offset = ReadLe32(header, 112);
    const uint64_t size = ReadLe32(header, 116);
    if (size == 0 || offset + size > dibSize)
        return true;
    icc.resize(static_cast<size_t>(size));
    if (file.ReadAt(kFileHeaderSize + offset, icc))
        return true;
    icc.clear();
    return false;
}

// Where the header (with masks and palette) and the pixel rows of a BMP file lie.
Status SplitBmpFile(ByteSource& file, uint64_t& bitsOffset)
{
    uint8_t head[kFileHeaderSize + 4];
    if (file.Size() < sizeof head)
        return Status::UnknownFormat;
    if (!file.ReadAt(0, head))
        return Status::Failed;
    const std::span<const uint8_t> start(head);
    if (head[0] != 'B' || head[1] != 'M')
        return Status::UnknownFormat;
    bitsOffset = ReadLe32(start, 10);
    const uint64_t headerSize = ReadLe32(start, kFileHeaderSize);
    // The header, masks and palette lie between the file header and the pixel rows.
    if (bitsOffset < kFileHeaderSize + headerSize || bitsOffset > file.Size())
        return Status::Corrupt;
    return Status::Ok;
}

// The header (with masks and palette) and the pixel rows of a BMP file in memory.
Status SplitBmpFile(std::span<const uint8_t> file, std::span<const uint8_t>& info, std::span<const uint8_t>& bits)
{
    MemoryBytes bytes(file);
    uint64_t bitsOffset = 0;
    if (const Status status = SplitBmpFile(bytes, bitsOffset); status != Status::Ok)
        return status;
    info = file.subspan(kFileHeaderSize, bitsOffset - kFileHeaderSize);
    bits = file.subspan(bitsOffset);
    return Status::Ok;
}

// The reader as a row source over a file's bytes, which must outlive it unless it owns them.
class BmpRows final : public DecodedRows {
public:
    Status Open(ByteSource& file, const DecodeOptions& options, std::unique_ptr<MemoryBytes> owned = {})
    {
        m_owned = std::move(owned);
        uint64_t bitsOffset = 0;
        if (const Status status = SplitBmpFile(file, bitsOffset); status != Status::Ok)
            return status;
        Status status = Status::Ok;
        if (m_owned) {
            const std::span<const uint8_t> bytes = m_owned->Bytes();
            status = m_reader.Open(bytes.subspan(kFileHeaderSize, bitsOffset - kFileHeaderSize),
                                   bytes.subspan(bitsOffset), options);
        } else {
            m_info.resize(static_cast<size_t>(bitsOffset - kFileHeaderSize));
            if (!file.ReadAt(kFileHeaderSize, m_info))
                return file.Failed() ? Status::Failed : Status::Corrupt;
            status = m_reader.Open(m_info, file, bitsOffset, options);
            m_info = {};
        }
        if (status != Status::Ok)
            return status;
        m_reader.DescribeInto(m_facts);
        if (!ReadEmbeddedProfile(file, m_facts.icc))
            return file.Failed() ? Status::Failed : Status::Corrupt;
        m_facts.codec = Codec::Bmp;
        m_resolution = m_reader.GetResolution();
        return Status::Ok;
    }

    Size GetSize() const noexcept override { return m_reader.GetSize(); }
    Layout GetLayout() const noexcept override { return m_reader.GetLayout(); }

    Status Read(std::span<uint8_t* const> rows) noexcept override
    {
        if (m_status != Status::Ok)
            return m_status;
        if (rows.size() > GetSize().height - m_next)
            return m_status = Status::InvalidArgument;
        for (uint8_t* row : rows) {
            if (!m_reader.ConvertRow(m_next++, row))
                return m_status = m_reader.FileFailed() ? Status::Failed : Status::Corrupt;
        }
        return Status::Ok;
    }

    Status Finish() noexcept override
    {
        if (m_status != Status::Ok)
            return m_status;
        return m_next == GetSize().height ? Status::Ok : Status::InvalidArgument;
    }

private:
    std::unique_ptr<MemoryBytes> m_owned;
    std::vector<uint8_t> m_info;  // the header and palette read from a file, until parsed
    DibReader m_reader;
    uint32_t m_next = 0;
    Status m_status = Status::Ok;
};

Status OpenBmpRowsOf(ByteSource& file, const DecodeOptions& options, std::unique_ptr<MemoryBytes> owned,
                     std::unique_ptr<DecodedRows>& out)
{
    out.reset();
    try {
        auto rows = std::make_unique<BmpRows>();
        if (const Status status = rows->Open(file, options, std::move(owned)); status != Status::Ok)
            return status;
        out = std::move(rows);
        return Status::Ok;
    } catch (const std::bad_alloc&) {
        return Status::OutOfMemory;
    }
}

}  // namespace

Status DecodeDib(std::span<const uint8_t> info, std::span<const uint8_t> bits, const DecodeOptions& options,
                 DecodedImage& out)
{
    try {
        return DecodeDibUnchecked(info, bits, options, out);
    } catch (const std::bad_alloc&) {
        return Status::OutOfMemory;
    }
}

Status DecodeBmp(std::span<const uint8_t> file, const DecodeOptions& options, DecodedImage& out)
{
    std::span<const uint8_t> info, bits;
    if (const Status status = SplitBmpFile(file, info, bits); status != Status::Ok)
        return status;
    DecodedImage image;
    if (const Status status = DecodeDib(info, bits, options, image); status != Status::Ok)
        return status;
    try {
        MemoryBytes bytes(file);
        ReadEmbeddedProfile(bytes, image.icc);
    } catch (const std::bad_alloc&) {
        return Status::OutOfMemory;
    }
    image.codec = Codec::Bmp;
    out = std::move(image);
    return Status::Ok;
}

Status OpenBmpRows(std::span<const uint8_t> file, const DecodeOptions& options, std::unique_ptr<DecodedRows>& out)
{
    out.reset();
    try {
        auto bytes = std::make_unique<MemoryBytes>(file);
        ByteSource& source = *bytes;
        return OpenBmpRowsOf(source, options, std::move(bytes), out);
    } catch (const std::bad_alloc&) {
        return Status::OutOfMemory;
    }
}

Status OpenBmpRows(ByteSource& file, const DecodeOptions& options, std::unique_ptr<DecodedRows>& out)
{
    return OpenBmpRowsOf(file, options, nullptr, out);
}

}  // namespace img
