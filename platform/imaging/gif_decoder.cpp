// GIF files through giflib, read record by record: the first image is decoded and composed on
// the logical screen, the others are only counted (their code blocks skipped, never inflated),
// so a file cannot make giflib allocate more than one frame.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/imaging/decoded_image.h"

namespace img {

namespace {

// Tracks how far giflib has read into the file. ReadFromMemory is the only code that moves
// position, and never past data.size(), so the subtraction there cannot wrap.
struct MemorySource {
    std::span<const uint8_t> data;
    size_t position = 0;
};

// The read callback given to DGifOpen. Near the end of the data it returns fewer bytes than asked:
// with 10 left and 255 wanted it copies 10, and the next call returns 0. giflib takes a short read
// as an error, which is how a truncated file comes out as Corrupt.
int ReadFromMemory(GifFileType* gif, GifByteType* buffer, int wanted)
{
    auto* source = static_cast<MemorySource*>(gif->UserData);
    if (wanted <= 0)
        return 0;
    const size_t count = std::min(static_cast<size_t>(wanted), source->data.size() - source->position);
    std::memcpy(buffer, source->data.data() + source->position, count);
    source->position += count;
    return static_cast<int>(count);
}

struct GifCloser {
    void operator()(GifFileType* gif) const noexcept
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

// Lies outside the index range 0 to 255, so it matches no entry when the palette is built.
constexpr int kNoTransparency = -1;

// The transparent index of a graphic control extension, or kNoTransparency.
int TransparentIndex(const GifByteType* block)
{
    // block[0] is the length (4), then packed flags, delay (2 bytes) and the index.
    if (block == nullptr || block[0] < 4 || (block[1] & 0x01) == 0)
        return kNoTransparency;
    // The bytes 04 01 0A 00 05 have the flag set and a delay of 10, and give index 5.
    return block[4];
}

// Reads the remaining sub-blocks of an extension until giflib sets next to null at the terminator.
// The stream is sequential, so stopping earlier would leave the next record read in the middle of
// this one.
Status SkipExtension(GifFileType* gif, GifByteType* next)
{
    while (next != nullptr) {
        if (DGifGetExtensionNext(gif, &next) == GIF_ERROR)
            return Status::Corrupt;
    }
    return Status::Ok;
}

// Steps over an image's compressed data block by block. It has to reach the null block for the
// same reason as SkipExtension: the next record starts right after it.
Status SkipImageData(GifFileType* gif)
{
    int codeSize = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR)
        return Status::Corrupt;
    while (block != nullptr) {
        if (DGifGetCodeNext(gif, &block) == GIF_ERROR)
            return Status::Corrupt;
    }
    return Status::Ok;
}

// The raster has the size of the screen, not of the frame, and the palette entries are 0xAARRGGBB.
struct FirstFrame {
    Raster raster;
    std::vector<uint32_t> palette;
    bool transparent = false;
};

// Reads the first image's rows and draws them, clipped, on a screen whose uncovered pixels
// (and the transparent index) are transparent.
Status ReadFirstFrame(GifFileType* gif, Size screen, int transparentIndex, const Limits& limits, FirstFrame& out)
{
    const GifImageDesc& desc = gif->Image;
    if (desc.Width <= 0 || desc.Height <= 0 || desc.Left < 0 || desc.Top < 0)
        return Status::Corrupt;
    // The frame is checked apart from the screen because the line buffer takes its width and the
    // row loop its height, even where the drawing is clipped.
    if (const Status status = CheckDimensions(uint64_t(desc.Width), uint64_t(desc.Height), limits);
        status != Status::Ok)
        return status;
    // The image's own colour map takes precedence over the global one.
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (map == nullptr || map->Colors == nullptr || map->ColorCount <= 0)
        return Status::Corrupt;

    std::vector<uint32_t> palette(static_cast<size_t>(std::min(map->ColorCount, 256)));
    for (size_t i = 0; i < palette.size(); ++i) {
        const GifColorType& c = map->Colors[i];
        const uint32_t alpha = static_cast<int>(i) == transparentIndex ? 0 : 0xFF;
        // Red 0x12, green 0x34, blue 0x56 become 0xFF123456, or 0x00123456 for the transparent
        // index, which keeps its colour.
        palette[i] = alpha << 24 | uint32_t{c.Red} << 16 | uint32_t{c.Green} << 8 | c.Blue;
    }
    const uint64_t right = uint64_t(desc.Left) + uint64_t(desc.Width);
    const uint64_t bottom = uint64_t(desc.Top) + uint64_t(desc.Height);
    // On a 100×100 screen, a 90×100 frame at left 10 leaves ten columns uncovered, so the raster
    // needs alpha even without a transparent index.
    const bool coversScreen = desc.Left == 0 && desc.Top == 0 && right >= screen.width && bottom >= screen.height;
    const bool usesTransparency = transparentIndex >= 0 && static_cast<size_t>(transparentIndex) < palette.size();
    const bool transparent = usesTransparency || !coversScreen;

    Raster raster;
    const Layout layout = transparent ? Layout::Bgra32 : Layout::Bgr24;
    if (const Status status = Raster::Allocate(screen, layout, raster, limits); status != Status::Ok)
        return status;
    const uint32_t pixelBytes = BytesPerPixel(layout);
    // Four zero bytes are a transparent pixel, so whatever the frame does not reach stays
    // transparent.
    for (uint32_t y = 0; y < screen.height; ++y)
        std::memset(raster.Row(y), 0, raster.RowPixels(y).size());

    // Interlaced images store rows in four passes: every 8th from 0, every 8th from 4, every 4th
    // from 2, every 2nd from 1.
    static constexpr int kPassStart[] = {0, 4, 2, 1};
    // Ten rows arrive as 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9. In a short image a pass can
    // be empty: with three rows the second pass, starting at 4, reads nothing.
    static constexpr int kPassStep[] = {8, 8, 4, 2};
    std::vector<GifPixelType> line(static_cast<size_t>(desc.Width));
    const auto drawLine = [&](int rowInFrame) {
        const uint64_t y = uint64_t(desc.Top) + uint64_t(rowInFrame);
        // A row below the screen has already been decoded by now, since later rows follow it in
        // the same stream; only its drawing is dropped.
        if (y >= screen.height)
            return;
        uint8_t* target = raster.Row(static_cast<uint32_t>(y));
        for (size_t x = 0; x < line.size(); ++x) {
            const uint64_t sx = uint64_t(desc.Left) + x;
            if (sx >= screen.width)
                break;
            // A pixel index beyond the colour map is drawn opaque black instead of reading past
            // the palette.
            const uint32_t colour = line[x] < palette.size() ? palette[line[x]] : 0xFF000000u;
            uint8_t* p = target + pixelBytes * sx;
            // Blue goes first: 0xFF112233 is stored as 33 22 11, then FF when there is an alpha
            // byte.
            p[0] = static_cast<uint8_t>(colour);
            p[1] = static_cast<uint8_t>(colour >> 8);
            p[2] = static_cast<uint8_t>(colour >> 16);
            if (transparent)
                p[3] = static_cast<uint8_t>(colour >> 24);
        }
    };
    const int passes = desc.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int start = desc.Interlace ? kPassStart[pass] : 0;
        const int step = desc.Interlace ? kPassStep[pass] : 1;
        for (int row = start; row < desc.Height; row += step) {
            if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR)
                return Status::Corrupt;
            drawLine(row);
        }
    }
    // The layout allows alpha; the image is transparent only when some pixel uses it.
    bool anyTransparent = false;
    // The transparent test comes first because only the four-byte layout has alpha at 4 * x + 3.
    // An index that is declared but used by no pixel of a covering frame leaves the flag false,
    // though the raster stays Bgra32.
    for (uint32_t y = 0; transparent && y < screen.height && !anyTransparent; ++y)
        for (uint32_t x = 0; x < screen.width && !anyTransparent; ++x)
            anyTransparent = raster.Row(y)[4 * x + 3] != 255;
    out.raster = std::move(raster);
    out.palette = std::move(palette);
    out.transparent = anyTransparent;
    return Status::Ok;
}

// Walks the records up to the trailer, drawing the first image and counting the rest. Damage after
// the first image still fails the whole decode, and out is assigned only at the end.
Status DecodeGifUnchecked(std::span<const uint8_t> file, const DecodeOptions& options, DecodedImage& out)
{
    // giflib keeps a pointer to this for all its later reads, so it must live as long as the
    // handle declared after it.
    MemorySource source{file, 0};
    int error = 0;
    GifHandle gif(DGifOpen(&source, ReadFromMemory, &error));
    if (!gif)
        return error == D_GIF_ERR_NOT_ENOUGH_MEM ? Status::OutOfMemory
               : error == D_GIF_ERR_NOT_GIF_FILE ? Status::UnknownFormat
                                                 : Status::Corrupt;
    Size screen{static_cast<uint32_t>(std::max(gif->SWidth, 0)), static_cast<uint32_t>(std::max(gif->SHeight, 0))};

    FirstFrame first;
    uint32_t frames = 0;
    int pendingTransparency = kNoTransparency;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        // A file that stops before its trailer may have lost frames: it is refused.
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR)
            return Status::Corrupt;
        if (record == TERMINATE_RECORD_TYPE)
            break;
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR)
                return Status::Corrupt;
            // A control extension precedes the image it applies to, so its index waits here for
            // the first image. If several come before it, the last one counts, even when it clears
            // the transparency.
            if (code == GRAPHICS_EXT_FUNC_CODE && frames == 0)
                pendingTransparency = TransparentIndex(block);
            if (const Status status = SkipExtension(gif.get(), block); status != Status::Ok)
                return status;
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE)
            return Status::Corrupt;
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR)
            return Status::Corrupt;
        if (frames == 0) {
            // A screen of no size takes the first image's extent.
            if (screen.width == 0 || screen.height == 0)
                screen = {static_cast<uint32_t>(std::max(gif->Image.Left, 0) + std::max(gif->Image.Width, 0)),
                          static_cast<uint32_t>(std::max(gif->Image.Top, 0) + std::max(gif->Image.Height, 0))};
            // A 20×30 image at (10, 5) gives a sizeless screen 30×35. InvalidArgument would blame
            // the caller, but these sizes come from the file, so it becomes Corrupt.
            if (const Status status = CheckDimensions(screen.width, screen.height, options.limits);
                status != Status::Ok)
                return status == Status::InvalidArgument ? Status::Corrupt : status;
            if (const Status status = ReadFirstFrame(gif.get(), screen, pendingTransparency, options.limits, first);
                status != Status::Ok)
                return status;
        } else if (const Status status = SkipImageData(gif.get()); status != Status::Ok) {
            return status;
        }
        ++frames;
    }
    if (frames == 0)
        return Status::Corrupt;

    DecodedImage image;
    image.raster = std::move(first.raster);
    image.codec = Codec::Gif;
    // The raster holds full colours rather than indices; the palette travels beside it.
    image.indexed = true;
    image.palette = std::move(first.palette);
    image.transparent = first.transparent;
    image.frames = frames;
    out = std::move(image);
    return Status::Ok;
}

}  // namespace

Status DecodeGif(std::span<const uint8_t> file, const DecodeOptions& options, DecodedImage& out)
{
    // Only the three letters are compared here, not the version after them.
    if (file.size() < 6 || std::memcmp(file.data(), "GIF", 3) != 0)
        return Status::UnknownFormat;
    try {
        return DecodeGifUnchecked(file, options, out);
    } catch (const std::bad_alloc&) {
        // Reached when a vector cannot grow; the unwinding has already closed the giflib handle
        // through GifCloser.
        return Status::OutOfMemory;
    }
}

}  // namespace img
