/*
 * Gets decoded pixels ready for encoding. A whole raster goes through UprightPixels first and, if
 * its size changes, through ResamplePixels; ResampleDecodedRows does the resampling straight from
 * a decoder's rows. Each function builds its result in a local raster and moves it to out only on
 * success, so a failure leaves out as it was.
 */
#include "engine/slimming/passes/image/image_pixels.h"

#include <cstring>

#include "engine/slimming/passes/pdf/slimming_threads.h"
#include "platform/imaging/resample.h"

namespace {

constexpr double kScreenDpi = 96;

// Expects four bytes per pixel, which the caller ensures by checking for Bgra32. The first three
// are copied and the fourth skipped: 10 20 30 255 becomes 10 20 30.
img::Status WithoutAlpha(const img::Raster& in, img::Raster& out)
{
    img::Raster result;
    img::Limits unlimited;  // the source already holds as many pixels
    unlimited.maxPixels = UINT64_MAX;
    if (const img::Status status = img::Raster::Allocate(in.GetSize(), img::Layout::Bgr24, result, unlimited);
        status != img::Status::Ok)
        return status;
    for (uint32_t y = 0; y < in.Height(); ++y) {
        const uint8_t* from = in.Row(y);
        uint8_t* to = result.Row(y);
        for (uint32_t x = 0; x < in.Width(); ++x, from += 4, to += 3)
            std::memcpy(to, from, 3);
    }
    // The new raster was allocated from the size and layout alone, so the resolution has to be
    // carried over.
    result.SetResolution(in.GetResolution());
    out = std::move(result);
    return img::Status::Ok;
}

}  // namespace

img::Status UprightPixels(img::DecodedImage& image, img::Raster& out)
{
    // Moved out before any check, so image has lost its raster even when this call fails.
    img::Raster pixels = std::move(image.raster);
    if (pixels.Empty())
        return img::Status::InvalidArgument;
    // 1 is already upright, and EXIF defines nothing outside 1 to 8, so other values leave the
    // pixels as they are.
    if (image.orientation >= 2 && image.orientation <= 8) {
        img::Raster turned;
        if (const img::Status status = img::ApplyOrientation(pixels, image.orientation, turned);
            status != img::Status::Ok)
            return status;
        pixels = std::move(turned);
    }
    // Pixels with real transparency keep their alpha channel.
    if (pixels.GetLayout() == img::Layout::Bgra32 && !image.transparent) {
        img::Raster opaque;
        if (const img::Status status = WithoutAlpha(pixels, opaque); status != img::Status::Ok)
            return status;
        pixels = std::move(opaque);
    }
    out = std::move(pixels);
    return img::Status::Ok;
}

namespace {

// Keeps the cancel pointer itself, so the flag must live until the resampling ends.
img::ResampleOptions SlimmingResampleOptions(const CancelFlag* cancel)
{
    img::ResampleOptions options;
    options.threads = SlimmingThreadCount();
    options.run = RunOnSlimmingThreads;
    options.cancel = cancel;
    return options;
}

// One value serves both axes: 150 gives 150 x 150 even when the source had 300 x 150.
void SetDpi(DWORD dpi, img::Raster& raster)
{
    const double resolution = dpi ? double(dpi) : kScreenDpi;
    raster.SetResolution({resolution, resolution});
}

}  // namespace

img::Status ResamplePixels(const img::Raster& pixels, img::Size target, DWORD dpi, const CancelFlag* cancel,
                           img::Raster& out)
{
    img::Raster result;
    if (const img::Status status = img::Resample(pixels, target, SlimmingResampleOptions(cancel), result);
        status != img::Status::Ok)
        return status;
    SetDpi(dpi, result);
    out = std::move(result);
    return img::Status::Ok;
}

img::Status ResampleDecodedRows(img::DecodedRows& rows, img::Size target, DWORD dpi, const CancelFlag* cancel,
                                img::Raster& out)
{
    img::Raster result;
    if (const img::Status status =
            img::ResampleRows(rows, rows.GetResolution(), target, SlimmingResampleOptions(cancel), result);
        status != img::Status::Ok)
        return status;
    // Asked before out is filled, so that pixels from a file found damaged at its end do not reach
    // the caller.
    if (const img::Status finished = rows.Finish(); finished != img::Status::Ok)
        return finished;
    SetDpi(dpi, result);
    out = std::move(result);
    return img::Status::Ok;
}
