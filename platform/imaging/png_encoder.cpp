// PNG encoding on libpng: BGR as RGB, BGRA as RGBA, or an indexed file over a given palette.
//
// As in the decoder, every libpng call is made from one C-style function that owns the setjmp and
// keeps no C++ object alive across it; the rows, the palette and the output are prepared around it.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/imaging/encoders.h"
#include "platform/imaging/png_hooks.h"

namespace img {

namespace {

constexpr int kCompressionLevel = 6;
constexpr size_t kMostPaletteEntries = 256;
// An ICC header is 128 bytes followed by a 4-byte tag count.
constexpr size_t kLeastIccBytes = 132;

// Everything the C-style writer shares with libpng's callbacks: plain data only.
struct PngWriteJob : png::MemoryFlag {
    std::vector<uint8_t>* output = nullptr;  // appended to by the write callback

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 8;
    int colorType = PNG_COLOR_TYPE_RGB;
    png_bytepp rows = nullptr;  // every row, or null for rows asked of nextRow one at a time
    png_bytep (*nextRow)(void* context, png_uint_32 y) = nullptr;  // null ends the encoding
    void* rowContext = nullptr;
    bool bgrOrder = false;

    const png_color* palette = nullptr;
    int paletteCount = 0;
    const png_byte* paletteAlpha = nullptr;
    int paletteAlphaCount = 0;

    const png_byte* icc = nullptr;
    png_uint_32 iccLength = 0;

    bool hasPhysicalSize = false;
    png_uint_32 pixelsPerMetreX = 0;
    png_uint_32 pixelsPerMetreY = 0;
};

bool Append(PngWriteJob* job, png_const_bytep data, size_t length) noexcept
{
    try {
        job->output->insert(job->output->end(), data, data + length);
        return true;
    } catch (const std::bad_alloc&) {
        job->outOfMemory = true;
        return false;
    }
}

// No exception may unwind through libpng: the append catches its own, then libpng is told.
void OnWrite(png_structp png, png_bytep data, size_t length)
{
    if (!Append(static_cast<PngWriteJob*>(png_get_io_ptr(png)), data, length))
        png_error(png, "out of memory");
}

void OnFlush(png_structp /*png*/) {}

bool WritePng(png_structp png, png_infop info, PngWriteJob* job)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, job, OnWrite, OnFlush);
    // A profile libpng finds inconsistent is left out with a warning rather than failing the file.
    png_set_benign_errors(png, 1);
    png_set_compression_level(png, kCompressionLevel);
    // Filters help truecolour rows; indexed rows compress best unfiltered.
    png_set_filter(png, PNG_FILTER_TYPE_BASE,
                   job->colorType == PNG_COLOR_TYPE_PALETTE ? PNG_FILTER_NONE : PNG_ALL_FILTERS);
    png_set_IHDR(png, info, job->width, job->height, job->bitDepth, job->colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    if (job->colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, job->palette, job->paletteCount);
        if (job->paletteAlphaCount > 0)
            png_set_tRNS(png, info, job->paletteAlpha, job->paletteAlphaCount, nullptr);
    }
    if (job->icc)
        png_set_iCCP(png, info, "ICC profile", PNG_COMPRESSION_TYPE_BASE, job->icc, job->iccLength);
    if (job->hasPhysicalSize)
        png_set_pHYs(png, info, job->pixelsPerMetreX, job->pixelsPerMetreY, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    if (job->bgrOrder)
        png_set_bgr(png);
    if (job->bitDepth < 8)
        png_set_packing(png);
    if (job->rows) {
        png_write_image(png, job->rows);
    } else {
        for (png_uint_32 y = 0; y < job->height; ++y) {
            const png_bytep row = job->nextRow(job->rowContext, y);
            if (!row)
                return false;
            png_write_row(png, row);
        }
    }
    png_write_end(png, info);
    return true;
}

class PngWriteGuard {
public:
    PngWriteGuard() = default;
    PngWriteGuard(const PngWriteGuard&) = delete;
    PngWriteGuard& operator=(const PngWriteGuard&) = delete;
    ~PngWriteGuard()
    {
        if (png)
            png_destroy_write_struct(&png, &info);
    }

    png_structp png = nullptr;
    png_infop info = nullptr;
};

uint32_t ReadBigEndian32(const uint8_t* bytes) noexcept
{
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

// A profile is carried only when its header is whole and it describes RGB data: a gray or CMYK
// profile does not fit RGB output.
bool IsRgbProfile(std::span<const uint8_t> icc) noexcept
{
    if (icc.size() < kLeastIccBytes || icc.size() > PNG_UINT_31_MAX)
        return false;
    return ReadBigEndian32(icc.data()) == icc.size() && std::memcmp(icc.data() + 16, "RGB ", 4) == 0 &&
           std::memcmp(icc.data() + 36, "acsp", 4) == 0;
}

// Dots per inch to pixels per metre; false for a resolution that cannot be written.
bool PixelsPerMetre(double dotsPerInch, png_uint_32& out) noexcept
{
    if (!std::isfinite(dotsPerInch) || dotsPerInch <= 0)
        return false;
    const double perMetre = std::round(dotsPerInch / 0.0254);
    if (perMetre < 1 || perMetre > PNG_UINT_31_MAX)
        return false;
    out = static_cast<png_uint_32>(perMetre);
    return true;
}

uint32_t PixelArgb(const uint8_t* pixel, Layout layout) noexcept
{
    const uint32_t alpha = layout == Layout::Bgra32 ? pixel[3] : 0xFFu;
    return alpha << 24 | uint32_t{pixel[2]} << 16 | uint32_t{pixel[1]} << 8 | pixel[0];
}

// Pixels to palette indices, one byte per pixel, a row at a time.
class PaletteIndex {
public:
    explicit PaletteIndex(std::span<const uint32_t> palette)
    {
        for (size_t i = palette.size(); i-- > 0;)
            m_indexOf[palette[i]] = static_cast<uint8_t>(i);  // the first of equal entries wins
    }

    // False when a pixel is no entry of the palette.
    bool IndexRow(const uint8_t* pixel, uint32_t width, Layout layout, uint8_t* indices)
    {
        const uint32_t bytesPerPixel = BytesPerPixel(layout);
        for (uint32_t x = 0; x < width; ++x, pixel += bytesPerPixel) {
            const uint32_t colour = PixelArgb(pixel, layout);
            if (!m_haveLast || colour != m_lastColour) {
                const auto found = m_indexOf.find(colour);
                if (found == m_indexOf.end())
                    return false;
                m_lastColour = colour;
                m_lastIndex = found->second;
                m_haveLast = true;
            }
            *indices++ = m_lastIndex;
        }
        return true;
    }

private:
    std::unordered_map<uint32_t, uint8_t> m_indexOf;
    uint32_t m_lastColour = 0;
    uint8_t m_lastIndex = 0;
    bool m_haveLast = false;
};

// Palette indices, one byte per pixel, when every pixel is an entry of the palette; empty when not.
std::vector<uint8_t> IndexPixels(const Raster& raster, std::span<const uint32_t> palette)
{
    PaletteIndex index(palette);
    std::vector<uint8_t> indices(size_t{raster.Width()} * raster.Height());
    for (uint32_t y = 0; y < raster.Height(); ++y) {
        if (!index.IndexRow(raster.Row(y), raster.Width(), raster.GetLayout(),
                            indices.data() + size_t{y} * raster.Width()))
            return {};
    }
    return indices;
}

int IndexBitDepth(size_t entries) noexcept
{
    if (entries <= 2)
        return 1;
    if (entries <= 4)
        return 2;
    return entries <= 16 ? 4 : 8;
}

// For a large image, room for the raw rows and then some, which deflate never much exceeds: such a
// block is mapped apart, its pages touched only as the file is written, and the file is never copied
// into a larger buffer as it grows (which held both). Without that room the buffer grows on demand.
void ReserveOutput(const PngWriteJob& job, uint32_t bytesPerPixel, std::vector<uint8_t>& out) noexcept
{
    constexpr uint64_t kLeastReserved = 64u << 20;
    const uint64_t raw = (uint64_t{job.width} * bytesPerPixel + 1) * job.height;
    if (raw < kLeastReserved)
        return;
    try {
        out.reserve(static_cast<size_t>(raw + raw / 64 + 65536));
    } catch (const std::exception&) {
    }
}

bool UsesPalette(const PngEncodeOptions& options) noexcept
{
    return !options.palette.empty() && options.palette.size() <= kMostPaletteEntries;
}

// Writes job, whose rows are set, with the options' palette (when indexed), profile and resolution.
Status WriteJob(PngWriteJob& job, bool indexed, Layout layout, Resolution resolution, const PngEncodeOptions& options,
                std::vector<uint8_t>& out)
{
    std::vector<png_color> palette;
    std::vector<png_byte> paletteAlpha;
    if (indexed) {
        for (const uint32_t entry : options.palette) {
            palette.push_back(
                {static_cast<png_byte>(entry >> 16), static_cast<png_byte>(entry >> 8), static_cast<png_byte>(entry)});
            paletteAlpha.push_back(static_cast<png_byte>(entry >> 24));
        }
        // tRNS lists alphas up to the last entry that is not opaque.
        while (!paletteAlpha.empty() && paletteAlpha.back() == 0xFF)
            paletteAlpha.pop_back();
        job.colorType = PNG_COLOR_TYPE_PALETTE;
        job.bitDepth = IndexBitDepth(palette.size());
        job.palette = palette.data();
        job.paletteCount = static_cast<int>(palette.size());
        job.paletteAlpha = paletteAlpha.data();
        job.paletteAlphaCount = static_cast<int>(paletteAlpha.size());
    } else {
        job.colorType = layout == Layout::Bgra32 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
        job.bgrOrder = true;
    }
    if (IsRgbProfile(options.icc)) {
        job.icc = options.icc.data();
        job.iccLength = static_cast<png_uint_32>(options.icc.size());
    }
    job.hasPhysicalSize =
        PixelsPerMetre(resolution.x, job.pixelsPerMetreX) && PixelsPerMetre(resolution.y, job.pixelsPerMetreY);

    std::vector<uint8_t> encoded;
    ReserveOutput(job, indexed ? 1 : BytesPerPixel(layout), encoded);
    job.output = &encoded;
    PngWriteGuard guard;
    guard.png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, &job, png::OnError, png::OnWarning,
                                          static_cast<png::MemoryFlag*>(&job), png::OnAllocate, png::OnFree);
    if (!guard.png)
        return Status::OutOfMemory;
    guard.info = png_create_info_struct(guard.png);
    if (!guard.info)
        return Status::OutOfMemory;
    if (!WritePng(guard.png, guard.info, &job))
        return job.outOfMemory ? Status::OutOfMemory : Status::Failed;
    out = std::move(encoded);
    return Status::Ok;
}

Status CheckedSize(Size size, Layout layout) noexcept
{
    if (size.width == 0 || size.height == 0 || (layout != Layout::Bgr24 && layout != Layout::Bgra32))
        return Status::InvalidArgument;
    if (size.width > PNG_UINT_31_MAX || size.height > PNG_UINT_31_MAX)
        return Status::TooLarge;
    return Status::Ok;
}

Status EncodePngChecked(const Raster& raster, const PngEncodeOptions& options, std::vector<uint8_t>& out)
{
    if (raster.Empty())
        return Status::InvalidArgument;
    const Size size = raster.GetSize();
    if (const Status status = CheckedSize(size, raster.GetLayout()); status != Status::Ok)
        return status;
    PngWriteJob job;
    job.width = size.width;
    job.height = size.height;
    std::vector<uint8_t> indices;
    if (UsesPalette(options))
        indices = IndexPixels(raster, options.palette);
    std::vector<png_bytep> rows(size.height);
    if (!indices.empty()) {
        for (uint32_t y = 0; y < size.height; ++y)
            rows[y] = indices.data() + size_t{y} * size.width;
    } else {
        // libpng copies each row before transforming it, so the raster's rows are only read.
        for (uint32_t y = 0; y < size.height; ++y)
            rows[y] = const_cast<png_bytep>(raster.Row(y));
    }
    job.rows = rows.data();
    return WriteJob(job, !indices.empty(), raster.GetLayout(), raster.GetResolution(), options, out);
}

// One pass of rows handed to libpng: as they come, or as palette indices.
struct RowPass {
    JpegRowSource rows;
    PaletteIndex* index = nullptr;
    uint32_t width = 0;
    Layout layout = Layout::Bgr24;
    std::vector<uint8_t> indices;  // one row's

    static png_bytep Next(void* context, png_uint_32 y)
    {
        auto* pass = static_cast<RowPass*>(context);
        const uint8_t* row = pass->rows(y);
        if (!row || !pass->index)
            return const_cast<png_bytep>(row);  // only read, as above
        // Every pixel was in the palette in the first pass; rows that changed since end the encoding.
        if (!pass->index->IndexRow(row, pass->width, pass->layout, pass->indices.data()))
            return nullptr;
        return pass->indices.data();
    }
};

Status EncodePngRowsChecked(Size size, Layout layout, Resolution resolution, const PngEncodeOptions& options,
                            const RowPassOpener& open, std::vector<uint8_t>& out)
{
    if (const Status status = CheckedSize(size, layout); status != Status::Ok)
        return status;
    RowPass pass;
    pass.width = size.width;
    pass.layout = layout;
    std::optional<PaletteIndex> index;
    if (UsesPalette(options)) {
        // A first pass tells whether every pixel is an entry of the palette.
        index.emplace(options.palette);
        if (const Status status = open(pass.rows); status != Status::Ok)
            return status;
        pass.indices.resize(size.width);
        bool inPalette = true;
        for (uint32_t y = 0; y < size.height && inPalette; ++y) {
            const uint8_t* row = pass.rows(y);
            if (!row)
                return Status::Failed;
            inPalette = index->IndexRow(row, size.width, layout, pass.indices.data());
        }
        if (inPalette)
            pass.index = &*index;
    }
    if (const Status status = open(pass.rows); status != Status::Ok)
        return status;
    PngWriteJob job;
    job.width = size.width;
    job.height = size.height;
    job.nextRow = &RowPass::Next;
    job.rowContext = &pass;
    return WriteJob(job, pass.index != nullptr, layout, resolution, options, out);
}

}  // namespace

Status EncodePng(const Raster& raster, const PngEncodeOptions& options, std::vector<uint8_t>& out)
{
    Status status = Status::Failed;
    try {
        status = EncodePngChecked(raster, options, out);
    } catch (const std::bad_alloc&) {
        status = Status::OutOfMemory;
    }
    if (status != Status::Ok)
        out.clear();
    return status;
}

Status EncodePngRows(Size size, Layout layout, Resolution resolution, const PngEncodeOptions& options,
                     const RowPassOpener& open, std::vector<uint8_t>& out)
{
    Status status = Status::Failed;
    try {
        status = EncodePngRowsChecked(size, layout, resolution, options, open, out);
    } catch (const std::bad_alloc&) {
        status = Status::OutOfMemory;
    }
    if (status != Status::Ok)
        out.clear();
    return status;
}

}  // namespace img
