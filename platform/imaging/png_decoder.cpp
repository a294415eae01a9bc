// PNG decoding on libpng: every colour type and bit depth to 8-bit BGR or BGRA, no gamma applied.
//
// libpng reports errors by longjmp. Every libpng call is made from a small C-style function that
// owns its setjmp and keeps no C++ object alive across it; the C++ code around them only holds
// the libpng structures (released by a guard) and plain data.
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/imaging/byte_source.h"
#include "platform/imaging/decoded_image.h"
#include "platform/imaging/png_hooks.h"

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
    ByteSource* source = nullptr;
    uint64_t position = 0;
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

// Reads from the caller's bytes in order; asking for more than is left is truncated data.
void OnRead(png_structp png, png_bytep target, size_t length)
{
    auto* state = static_cast<PngReadState*>(png_get_io_ptr(png));
    if (!state->source->ReadAt(state->position, {target, length}))
        png_error(png, "truncated data");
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

// The next count rows, interlacing off.
bool ReadSomeRows(PngReadState* state, png_bytepp rows, png_uint_32 count)
{
    png_structp png = state->png;
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_rows(png, rows, nullptr, count);
    return true;
}

// The chunks after the last row, up to IEND.
bool ReadEnd(PngReadState* state)
{
    png_structp png = state->png;
    if (setjmp(png_jmpbuf(png)))
        return false;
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

Status Failure(const PngReadState& state) noexcept
{
    if (state.outOfMemory)
        return Status::OutOfMemory;
    return state.source->Failed() ? Status::Failed : Status::Corrupt;
}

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

// The libpng structures over a file, its header read and the transforms set.
class PngReader {
public:
    PngReader() = default;
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    Status Open(ByteSource& file, const DecodeOptions& options)
    {
        constexpr size_t kSignatureBytes = 8;
        uint8_t head[24] = {};
        const std::span<uint8_t> start(head, static_cast<size_t>(std::min<uint64_t>(sizeof head, file.Size())));
        if (!file.ReadAt(0, start))
            return Status::Failed;
        if (start.size() < kSignatureBytes || png_sig_cmp(head, 0, kSignatureBytes) != 0)
            return Status::UnknownFormat;
        if (const Status status = PrecheckDimensions(start, options.limits); status != Status::Ok)
            return status;

        m_state.source = &file;
        m_state.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &m_state, png::OnError, png::OnWarning,
                                               static_cast<png::MemoryFlag*>(&m_state), png::OnAllocate, png::OnFree);
        if (!m_state.png)
            return Status::OutOfMemory;
        m_state.info = png_create_info_struct(m_state.png);
        if (!m_state.info)
            return Status::OutOfMemory;

        const png_uint_32 mostSide =
            static_cast<png_uint_32>(std::min<uint64_t>(options.limits.maxPixels, PNG_UINT_31_MAX));
        if (!ReadHeader(&m_state, mostSide, &m_header))
            return Failure(m_state);
        if (const Status status = CheckDimensions(m_header.width, m_header.height, options.limits);
            status != Status::Ok)
            return status == Status::InvalidArgument ? Status::Corrupt : status;

        size_t rowBytes = 0;
        int channels = 0;
        if (!SetTransforms(&m_state, &rowBytes, &channels))
            return Failure(m_state);
        m_hasAlpha = (m_header.colorType & PNG_COLOR_MASK_ALPHA) != 0 || m_header.hasTransparency;
        m_layout = m_hasAlpha ? Layout::Bgra32 : Layout::Bgr24;
        if (static_cast<uint32_t>(channels) != BytesPerPixel(m_layout) ||
            rowBytes != size_t{m_header.width} * BytesPerPixel(m_layout))
            return Status::Failed;
        return Status::Ok;
    }

    // Everything but the pixels and the transparency, which only the pixels tell.
    void DescribeInto(DecodedImage& image, Resolution& resolution) const
    {
        image.codec = Codec::Png;
        image.indexed = m_header.colorType == PNG_COLOR_TYPE_PALETTE;
        image.lowBitDepth = m_header.bitDepth < 8;
        if (image.indexed)
            image.palette = PaletteOf(m_header);
        if (m_header.icc && m_header.iccLength > 0)
            image.icc.assign(m_header.icc, m_header.icc + m_header.iccLength);
        if (m_header.hasPhysicalSize && m_header.pixelsPerMetreX > 0 && m_header.pixelsPerMetreY > 0)
            resolution = {DotsPerInch(m_header.pixelsPerMetreX), DotsPerInch(m_header.pixelsPerMetreY)};
    }

    Size GetSize() const noexcept { return {m_header.width, m_header.height}; }
    Layout GetLayout() const noexcept { return m_layout; }
    bool HasAlpha() const noexcept { return m_hasAlpha; }
    bool Interlaced() const noexcept { return png_get_interlace_type(m_state.png, m_state.info) != PNG_INTERLACE_NONE; }
    PngReadState& State() noexcept { return m_state; }

private:
    PngReadState m_state;
    PngReadGuard m_guard{m_state};
    PngHeader m_header;
    bool m_hasAlpha = false;
    Layout m_layout = Layout::Bgr24;
};

Status DecodePngChecked(std::span<const uint8_t> file, const DecodeOptions& options, DecodedImage& out)
{
    MemoryBytes bytes(file);
    PngReader reader;
    if (const Status status = reader.Open(bytes, options); status != Status::Ok)
        return status;
    DecodedImage image;
    if (const Status status = Raster::Allocate(reader.GetSize(), reader.GetLayout(), image.raster, options.limits);
        status != Status::Ok)
        return status;
    std::vector<png_bytep> rows(image.raster.Height());
    for (uint32_t y = 0; y < image.raster.Height(); ++y)
        rows[y] = image.raster.Row(y);
    if (!ReadRows(&reader.State(), rows.data()))
        return Failure(reader.State());

    Resolution resolution = image.raster.GetResolution();
    reader.DescribeInto(image, resolution);
    image.raster.SetResolution(resolution);
    image.transparent = reader.HasAlpha() && AnyAlphaBelowOpaque(image.raster);
    out = std::move(image);
    return Status::Ok;
}

// The reader as a row source, for files whose rows come in order and tell no transparency.
class PngRows final : public DecodedRows {
public:
    // Reads file, which must outlive it, unless it keeps its own copy of the source.
    Status Open(ByteSource& file, const DecodeOptions& options, std::unique_ptr<ByteSource> owned = {})
    {
        m_owned = std::move(owned);
        if (const Status status = m_reader.Open(file, options); status != Status::Ok)
            return status;
        if (m_reader.HasAlpha() || m_reader.Interlaced())
            return Status::Unsupported;
        m_reader.DescribeInto(m_facts, m_resolution);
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
        // libpng reads the row pointers only.
        if (!ReadSomeRows(&m_reader.State(), const_cast<png_bytepp>(rows.data()),
                          static_cast<png_uint_32>(rows.size())))
            return m_status = Failure(m_reader.State());
        m_next += static_cast<uint32_t>(rows.size());
        return Status::Ok;
    }

    Status Finish() noexcept override
    {
        if (m_status != Status::Ok)
            return m_status;
        if (m_next != GetSize().height)
            return m_status = Status::InvalidArgument;
        if (!ReadEnd(&m_reader.State()))
            return m_status = Failure(m_reader.State());
        return Status::Ok;
    }

private:
    std::unique_ptr<ByteSource> m_owned;
    PngReader m_reader;
    uint32_t m_next = 0;
    Status m_status = Status::Ok;
};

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

Status OpenPngRows(std::span<const uint8_t> file, const DecodeOptions& options, std::unique_ptr<DecodedRows>& out)
{
    out.reset();
    try {
        auto bytes = std::make_unique<MemoryBytes>(file);
        ByteSource& source = *bytes;
        auto rows = std::make_unique<PngRows>();
        if (const Status status = rows->Open(source, options, std::move(bytes)); status != Status::Ok)
            return status;
        out = std::move(rows);
        return Status::Ok;
    } catch (const std::bad_alloc&) {
        return Status::OutOfMemory;
    }
}

Status OpenPngRows(ByteSource& file, const DecodeOptions& options, std::unique_ptr<DecodedRows>& out)
{
    out.reset();
    try {
        auto rows = std::make_unique<PngRows>();
        if (const Status status = rows->Open(file, options); status != Status::Ok)
            return status;
        out = std::move(rows);
        return Status::Ok;
    } catch (const std::bad_alloc&) {
        return Status::OutOfMemory;
    }
}

}  // namespace img
