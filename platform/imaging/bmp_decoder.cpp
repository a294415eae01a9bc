// BMP files and the DIBs inside them: OS/2 1.x core headers, OS/2 2.x headers, the info header
// and its V2 to V5 extensions; 1, 2, 4, 8, 16, 24 and 32 bits; uncompressed, RLE4, RLE8 and
// bit-field pixels. Every size comes from the file, so every one is checked before use.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>
#include <vector>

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

Status DecodeDibUnchecked(std::span<const uint8_t> info, std::span<const uint8_t> bits, const DecodeOptions& options,
                          DecodedImage& out)
{
    DibHeader h;
    if (const Status status = ParseHeader(info, options.limits, h); status != Status::Ok)
        return status;
    std::vector<uint32_t> palette;
    const bool indexed = h.bitCount <= 8;
    if (indexed) {
        if (const Status status = ReadPalette(info, h, palette); status != Status::Ok)
            return status;
    }

    const size_t width = h.width;
    const size_t height = h.height;
    std::vector<uint8_t> rleIndices;
    size_t rowBytes = 0;
    if (h.compression == kBiRle4 || h.compression == kBiRle8) {
        if (const Status status = DecodeRle(bits, h, rleIndices); status != Status::Ok)
            return status;
    } else {
        rowBytes = (uint64_t{h.width} * h.bitCount + 31) / 32 * 4;
        if (uint64_t{rowBytes} * height > bits.size())  // every row, padding included
            return Status::Corrupt;
    }
    // Stored row of the output row y.
    const auto sourceRow = [&](size_t y) { return h.topDown ? y : height - 1 - y; };

    Channel channels[4];
    if (h.hasMasks) {
        for (size_t i = 0; i < 4; ++i)
            if (!MakeChannel(h.masks[i], channels[i]))
                return Status::Corrupt;
    }
    // A fourth channel holds alpha only when it varies the picture: all 0 (unused, the common
    // case of 32-bit files) and all opaque both mean an opaque image.
    bool hasAlpha = false;
    if (h.alphaCandidate && channels[3].bits != 0) {
        bool anyVisible = false;
        bool anyBelowOpaque = false;
        for (size_t y = 0; y < height && !(anyVisible && anyBelowOpaque); ++y) {
            const uint8_t* row = bits.data() + y * rowBytes;
            for (size_t x = 0; x < width; ++x) {
                const uint8_t alpha = channels[3].Extract(ReadPixel(row, x, h.bitCount));
                anyVisible |= alpha != 0;
                anyBelowOpaque |= alpha != 255;
            }
        }
        hasAlpha = anyVisible && anyBelowOpaque;
    }

    Raster raster;
    const Layout layout = hasAlpha ? Layout::Bgra32 : Layout::Bgr24;
    if (const Status status = Raster::Allocate({static_cast<uint32_t>(width), static_cast<uint32_t>(height)}, layout,
                                               raster, options.limits);
        status != Status::Ok)
        return status;
    const size_t pixelBytes = BytesPerPixel(layout);
    for (size_t y = 0; y < height; ++y) {
        uint8_t* target = raster.Row(static_cast<uint32_t>(y));
        const size_t stored = sourceRow(y);
        if (!rleIndices.empty()) {
            const uint8_t* row = rleIndices.data() + stored * width;
            for (size_t x = 0; x < width; ++x)
                PutIndexed(target + 3 * x, palette, row[x]);
            continue;
        }
        const uint8_t* row = bits.data() + stored * rowBytes;
        if (indexed) {
            for (size_t x = 0; x < width; ++x)
                PutIndexed(target + 3 * x, palette, ReadPixel(row, x, h.bitCount));
        } else if (!h.hasMasks) {  // 24-bit: stored as blue, green, red already
            std::memcpy(target, row, width * 3);
        } else {
            for (size_t x = 0; x < width; ++x) {
                const uint32_t pixel = ReadPixel(row, x, h.bitCount);
                uint8_t* p = target + pixelBytes * x;
                p[0] = channels[2].Extract(pixel);
                p[1] = channels[1].Extract(pixel);
                p[2] = channels[0].Extract(pixel);
                if (hasAlpha)
                    p[3] = channels[3].Extract(pixel);
            }
        }
    }
    raster.SetResolution(h.resolution);

    DecodedImage image;
    image.raster = std::move(raster);
    image.indexed = indexed;
    image.lowBitDepth = h.bitCount < 8 || h.bitCount == 16;
    image.palette = std::move(palette);
    image.transparent = hasAlpha;
    out = std::move(image);
    return Status::Ok;
}

// The profile a V5 header embeds, located from the header's start.
void ReadEmbeddedProfile(std::span<const uint8_t> dib, std::vector<uint8_t>& icc)
{
    constexpr uint32_t kProfileEmbedded = 0x4D424544;  // 'MBED'
    if (dib.size() < 124 || ReadLe32(dib, 0) < 124 || ReadLe32(dib, 56) != kProfileEmbedded)
        return;
    const uint64_t offset = ReadLe32(dib, 112);
    const uint64_t size = ReadLe32(dib, 116);
    if (size == 0 || offset + size > dib.size())
        return;
    icc.assign(dib.begin() + static_cast<ptrdiff_t>(offset), dib.begin() + static_cast<ptrdiff_t>(offset + size));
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
    if (file.size() < kFileHeaderSize + 4 || file[0] != 'B' || file[1] != 'M')
        return Status::UnknownFormat;
    const uint64_t bitsOffset = ReadLe32(file, 10);
    const uint64_t headerSize = ReadLe32(file, kFileHeaderSize);
    if (bitsOffset < kFileHeaderSize + headerSize || bitsOffset > file.size())
        return Status::Corrupt;
    // The header, masks and palette lie between the file header and the pixel rows.
    const auto info = file.subspan(kFileHeaderSize, bitsOffset - kFileHeaderSize);
    const auto bits = file.subspan(bitsOffset);
    DecodedImage image;
    if (const Status status = DecodeDib(info, bits, options, image); status != Status::Ok)
        return status;
    try {
        ReadEmbeddedProfile(file.subspan(kFileHeaderSize), image.icc);
    } catch (const std::bad_alloc&) {
        return Status::OutOfMemory;
    }
    image.codec = Codec::Bmp;
    out = std::move(image);
    return Status::Ok;
}

}  // namespace img
