/*
 * Turns one decoded PDF image into JPEG bytes no larger in pixels than its pages need. CoverTarget
 * picks the pixel size from the displayed measurements, JpegOptionsOf reads quality and resolution
 * from the caller's record, and EncodePdfImageJpeg takes both through decoding, resampling and
 * encoding. Imaging statuses become HRESULTs on the way, and a failure leaves the output empty.
 */
#include "engine/slimming/pdf_image_encode.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "platform/imaging/encoders.h"
#include "platform/imaging/resample.h"
#include "trimora/param.h"

namespace {

uint32_t ScaledSide(uint32_t side, double scale) noexcept
{
    // 3000 at a scale of 0.25 gives 750. The negated test below also catches NaN, so a side never
    // reaches 0.
    const double scaled = std::round(static_cast<double>(side) * scale);
    if (!(scaled >= 1))
        return 1;
    // Capping before the cast keeps the double within uint32_t; converting a value out of range is
    // undefined.
    return scaled >= side ? side : static_cast<uint32_t>(scaled);
}

HRESULT ResultOf(img::Status status) noexcept
{
    switch (status) {
    case img::Status::Ok: return S_OK;
    case img::Status::Cancelled: return E_ABORT;
    case img::Status::OutOfMemory: return E_OUTOFMEMORY;
    default: return E_FAIL;
    }
}

}  // namespace

img::Size CoverTarget(img::Size own, const DisplayedImageSize* measured) noexcept
{
    if (!measured || own.width == 0 || own.height == 0)
        return own;
    if (!(measured->width > 0) || !(measured->height > 0) || !std::isfinite(measured->width) ||
        !std::isfinite(measured->height))
        return own;
    // The larger ratio makes both sides cover the display: 4000x3000 shown at 1000x1000 gives
    // max(0.25, 0.333), hence 1333x1000. The smaller one would leave the height at 750.
    const double scale = std::max(measured->width / own.width, measured->height / own.height);
    // An image is never enlarged; a scale of 1 or more keeps its own size.
    if (!(scale < 1))
        return own;
    return {ScaledSide(own.width, scale), ScaledSide(own.height, scale)};
}

PdfJpegOptions JpegOptionsOf(const TrimoraParam* record) noexcept
{
    PdfJpegOptions options;
    if (!record)
        return options;
    // 0 keeps the default quality; 250 becomes 100, limited while still unsigned.
    if (record->NewQuality != 0)
        options.quality = static_cast<int>(std::min<DWORD>(record->NewQuality, 100));
    // NewDPI lies beyond the shared prefix: only a record long enough has one.
    if (record->cbSize >= sizeof(TrimoraParamForDocument))
        options.dpi = static_cast<const TrimoraParamForDocument*>(record)->NewDPI;
    return options;
}

HRESULT EncodePdfImageJpeg(const img::Image& image, img::Size target, const PdfJpegOptions& options,
                           PdfJpeg& out) noexcept
{
    out = {};
    try {
        if (options.cancel && options.cancel->load())
            return E_ABORT;
        img::Raster pixels;
        if (const HRESULT hr = ResultOf(image.Pixels(target, pixels)); FAILED(hr))
            return hr;
        if (pixels.GetLayout() != img::Layout::Bgr24)
            return E_FAIL;
        img::Raster resampled;
        // Pixels may hand back a size other than target, so only a mismatch is resampled.
        if (pixels.GetSize() != target) {
            img::ResampleOptions resample;
            resample.threads = std::max(1u, options.resampleThreads);
            resample.cancel = options.cancel;
            if (const HRESULT hr = ResultOf(img::Resample(pixels, target, resample, resampled)); FAILED(hr))
                return hr;
        } else {
            resampled = pixels.Share();
        }
        if (options.dpi != 0)
            resampled.SetResolution({static_cast<double>(options.dpi), static_cast<double>(options.dpi)});
        if (options.cancel && options.cancel->load())
            return E_ABORT;
        img::JpegEncodeOptions encode;
        encode.quality = options.quality;
        if (const HRESULT hr = ResultOf(img::EncodeJpeg(resampled, encode, out.bytes)); FAILED(hr)) {
            // Drops whatever the encoder wrote before failing, so no partial JPEG reaches the
            // caller.
            out.bytes.clear();
            return hr;
        }
        out.size = resampled.GetSize();
        return S_OK;
    } catch (const std::bad_alloc&) {
        out = {};
        return E_OUTOFMEMORY;
    } catch (...) {
        out = {};
        return E_FAIL;
    }
}
