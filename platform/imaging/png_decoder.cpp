// PNG decoding on libpng: every colour type and bit depth to 8-bit BGR or BGRA, no gamma applied.
//
// libpng reports errors by longjmp. Every libpng call is made from a small C-style function that
// owns its setjmp and keeps no C++ object alive across it; the C++ code around them only holds
// the libpng structures (released by a guard) and plain data.
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "platform/imaging/png_hooks.h"
#include "platform/imaging/decoded_image.h"

namespace img {

namespace {

// libpng's main chunk-size allowance (iCCP, zTXt and the like are decompressed within it).
constexpr png_alloc_size_t kMostChunkBytes = 16u << 20;
// Ancillary chunks kept (text, sPLT, unknown) before the rest are dropped.
constexpr png_uint_32 kMostCachedChunks = 1000;

// Everything the C-style functions share with libpng's callbacks: plain data only.
struct PngReadState : png::MemoryFlag {
    png_structp png = nullptr;
    png_infop info = nullptr;
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t position = 0;
};

struct PngHeader {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    bool hasTransparency = false;  // a tRNS chunk
    png_colorp palette = nullptr;  // libpng's memory, valid while the read structures live
    int paletteCount = 0;
    png_bytep paletteAlpha = nullptr;
    int paletteAlphaCount = 0;
    png_bytep icc = nullptr;
    png_uint_32 iccLength = 0;
    bool hasPhysicalSize = false;
    png_uint_32 pixelsPerMetreX = 0;
    png_uint_32 pixelsPerMetreY = 0;
};

// Reads from the caller's bytes; asking for more than is left is truncated data.
void OnRead(png_structp png, png_bytep target, size_t length)
{
    auto* state = static_cast<PngReadState*>(png_get_io_ptr(png));
    if (length > state->size - state->position)
        png_error(png, "truncated data");
    std::memcpy(target, state->data + state->position, length);
    state->position += length;
}

bool ReadHeader(PngReadState* state, png_uint_32 mostSide, PngHeader* header)
{
    png_structp png = state->png;
    png_infop info = state->info;
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, state, OnRead);
    png_set_user_limits(png, mostSide, mostSide);
    png_set_chunk_cache_max(png, kMostCachedChunks);
    png_set_chunk_malloc_max(png, kMostChunkBytes);
    // A checksum error in any chunk, ancillary ones included, is damage.
    png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    // Only the chunks the image needs are read: text, gamma and the like are skipped unparsed, so
    // no compressed text is ever inflated and kept.
    static const png_byte kKeptAncillary[] = {'i', 'C', 'C', 'P', '\0', 'p', 'H', 'Y', 's', '\0'};
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_AS_DEFAULT, kKeptAncillary, 2);
    png_read_info(png, info);

    header->width = png_get_image_width(png, info);
    header->height = png_get_image_height(png, info);
    header->bitDepth = png_get_bit_depth(png, info);
    header->colorType = png_get_color_type(png, info);
    header->hasTransparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (header->colorType == PNG_COLOR_TYPE_PALETTE) {
        if (png_get_PLTE(png, info, &header->palette, &header->paletteCount) == 0)
            return false;
        if (header->hasTransparency)
            png_get_tRNS(png, info, &header->paletteAlpha, &header->paletteAlphaCount, nullptr);
    }
    png_charp iccName = nullptr;
    int iccCompression = 0;
    if (png_get_iCCP(png, info, &iccName, &iccCompression, &header->icc, &header->iccLength) == 0) {
        header->icc = nullptr;
        header->iccLength = 0;
    }
    int unit = 0;
    if (png_get_pHYs(png, info, &header->pixelsPerMetreX, &header->pixelsPerMetreY, &unit) != 0)
        header->hasPhysicalSize = unit == PNG_RESOLUTION_METER;
    return true;
}

// Asks for 8-bit samples, palette and gray expanded to RGB, tRNS turned into alpha, BGR order
// and the interlace passes combined. Reports the bytes of one transformed row.
bool SetTransforms(PngReadState* state, size_t* rowBytes, int* channels)
{
    png_structp png = state->png;
    png_infop info = state->info;
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_expand(png);
    // The high byte of each 16-bit sample, the reduction the reference decodings use.
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    *rowBytes = png_get_rowbytes(png, info);
    *channels = png_get_channels(png, info);
    return true;
}

// Reads every row, then the chunks up to IEND so that damage after the pixels is noticed too.
bool ReadRows(PngReadState* state, png_bytepp rows)
{
    png_structp png = state->png;
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    return true;
}

class PngReadGuard {
public:
    explicit PngReadGuard(PngReadState& state) : m_state(state) {}
    PngReadGuard(const PngReadGuard&) = delete;
    PngReadGuard& operator=(const PngReadGuard&) = delete;
    ~PngReadGuard()
    {
        if (m_state.png)
            png_destroy_read_struct(&m_state.png, &m_state.info, nullptr);
    }

private:
    PngReadState& m_state;
};

uint32_t ReadBigEndian32(const uint8_t* bytes) noexcept
{
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

// The IHDR dimensions checked against the cap before libpng sees the file, so that a hostile size
// is refused as too large rather than as damage.
Status PrecheckDimensions(std::span<const uint8_t> file, const Limits& limits) noexcept
{
    constexpr size_t kIhdrEnd = 8 + 8 + 8;  // signature, chunk length and type, width and height
    if (file.size() < kIhdrEnd || std::memcmp(file.data() + 12, "IHDR", 4) != 0)
        return Status::Corrupt;
    const Status status = CheckDimensions(ReadBigEndian32(file.data() + 16), ReadBigEndian32(file.data() + 20), limits);
    return status == Status::InvalidArgument ? Status::Corrupt : status;
}

double DotsPerInch(png_uint_32 pixelsPerMetre) noexcept { return pixelsPerMetre * 0.0254; }

Status Failure(const PngReadState& state) noexcept { return state.outOfMemory ? Status::OutOfMemory : Status::Corrupt; }

bool AnyAlphaBelowOpaque(const Raster& raster) noexcept
{
    for (uint32_t y = 0; y < raster.Height(); ++y) {
        const std::span<const uint8_t> row = raster.RowPixels(y);
        for (size_t i = 3; i < row.size(); i += 4) {
            if (row[i] != 0xFF)
                return true;
        }
    }
    return false;
}

std::vector<uint32_t> PaletteOf(const PngHeader& header)
{
    std::vector<uint32_t> palette;
    palette.reserve(static_cast<size_t>(header.paletteCount));
    for (int i = 0; i < header.paletteCount; ++i) {
        const png_color& entry = header.palette[i];
        const uint32_t alpha = i < header.paletteAlphaCount ? header.paletteAlpha[i] : 0xFFu;
        palette.push_back(alpha << 24 | uint32_t{entry.red} << 16 | uint32_t{entry.green} << 8 | entry.blue);
    }
    return palette;
}

Status DecodePngChecked(std::span<const uint8_t> file, const DecodeOptions& options, DecodedImage& out)
{
    constexpr size_t kSignatureBytes = 8;
    if (file.size() < kSignatureBytes || png_sig_cmp(file.data(), 0, kSignatureBytes) != 0)
        return Status::UnknownFormat;
    if (const Status status = PrecheckDimensions(file, options.limits); status != Status::Ok)
        return status;

    PngReadState state;
    state.data = file.data();
    state.size = file.size();
    PngReadGuard guard(state);
    state.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &state, png::OnError, png::OnWarning,
                                         static_cast<png::MemoryFlag*>(&state), png::OnAllocate, png::OnFree);
    if (!state.png)
        return Status::OutOfMemory;
    state.info = png_create_info_struct(state.png);
    if (!state.info)
        return Status::OutOfMemory;

    const png_uint_32 mostSide =
        static_cast<png_uint_32>(std::min<uint64_t>(options.limits.maxPixels, PNG_UINT_31_MAX));
    PngHeader header;
    if (!ReadHeader(&state, mostSide, &header))
        return Failure(state);
    if (const Status status = CheckDimensions(header.width, header.height, options.limits); status != Status::Ok)
        return status == Status::InvalidArgument ? Status::Corrupt : status;

    size_t rowBytes = 0;
    int channels = 0;
    if (!SetTransforms(&state, &rowBytes, &channels))
        return Failure(state);
    const bool hasAlpha = (header.colorType & PNG_COLOR_MASK_ALPHA) != 0 || header.hasTransparency;
    const Layout layout = hasAlpha ? Layout::Bgra32 : Layout::Bgr24;
    if (static_cast<uint32_t>(channels) != BytesPerPixel(layout) ||
        rowBytes != size_t{header.width} * BytesPerPixel(layout))
        return Status::Failed;

    DecodedImage image;
    if (const Status status = Raster::Allocate({header.width, header.height}, layout, image.raster, options.limits);
        status != Status::Ok)
        return status;
    std::vector<png_bytep> rows(header.height);
    for (uint32_t y = 0; y < header.height; ++y)
        rows[y] = image.raster.Row(y);
    if (!ReadRows(&state, rows.data()))
        return Failure(state);

    image.codec = Codec::Png;
    image.indexed = header.colorType == PNG_COLOR_TYPE_PALETTE;
    image.lowBitDepth = header.bitDepth < 8;
    if (image.indexed)
        image.palette = PaletteOf(header);
    if (header.icc && header.iccLength > 0)
        image.icc.assign(header.icc, header.icc + header.iccLength);
    if (header.hasPhysicalSize && header.pixelsPerMetreX > 0 && header.pixelsPerMetreY > 0)
        image.raster.SetResolution({DotsPerInch(header.pixelsPerMetreX), DotsPerInch(header.pixelsPerMetreY)});
    image.transparent = hasAlpha && AnyAlphaBelowOpaque(image.raster);
    out = std::move(image);
    return Status::Ok;
}

}  // namespace

Status DecodePng(std::span<const uint8_t> file, const DecodeOptions& options, DecodedImage& out)
{
    out = DecodedImage{};
    try {
        return DecodePngChecked(file, options, out);
    } catch (const std::bad_alloc&) {
        out = DecodedImage{};
        return Status::OutOfMemory;
    }
}

}  // namespace img
