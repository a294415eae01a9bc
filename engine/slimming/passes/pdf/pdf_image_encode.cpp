#include "engine/slimming/passes/pdf/pdf_image_encode.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "engine/foundation/guarded_call.h"
#include "engine/slimming/image_status_result.h"
#include "engine/slimming/passes/pdf/slimming_threads.h"
#include "platform/imaging/decoded_image.h"
#include "platform/imaging/encoders.h"
#include "platform/imaging/resample.h"
#include "trimora/param.h"

namespace {

// A use that leaves a side of the image under this many pixels is no measure: bands of a page
// raster are drawn a few pixels tall, and reducing each band on its own blurs across its edges.
constexpr uint32_t kLeastReducedSide = 8;

uint32_t ScaledSide(uint32_t side, double scale) noexcept
{
    const double scaled = std::round(static_cast<double>(side) * scale);
    if (!(scaled >= 1))
        return 1;
    return scaled >= side ? side : static_cast<uint32_t>(scaled);
}

// PSNR of two BGR rasters of one size.
double Psnr(const img::Raster& a, const img::Raster& b) noexcept
{
    double squares = 0;
    for (uint32_t y = 0; y < a.Height(); ++y) {
        const auto rowA = a.RowPixels(y), rowB = b.RowPixels(y);
        for (size_t i = 0; i < rowA.size(); ++i) {
            const double d = double(rowA[i]) - double(rowB[i]);
            squares += d * d;
        }
    }
    if (squares == 0)
        return std::numeric_limits<double>::infinity();
    const double samples = double(a.Width()) * a.Height() * 3;
    return 10 * std::log10(255.0 * 255.0 * samples / squares);
}

// The encoded bytes decoded again and compared with what was encoded.
HRESULT MeasureLoss(const img::Raster& encoded, PdfJpeg& jpeg)
{
    img::DecodedImage decoded;
    if (const HRESULT hr = ResultOfImageStatus(img::DecodeJpeg(jpeg.bytes, {}, decoded)); FAILED(hr))
        return hr;
    if (decoded.raster.GetSize() != encoded.GetSize() || decoded.raster.GetLayout() != img::Layout::Bgr24)
        return E_FAIL;
    jpeg.psnr = Psnr(encoded, decoded.raster);
    return S_OK;
}

// JPEG data, or an image made of rows, that keeps its size goes from its source to the encoder
// row by row, without its whole raster: the same bytes. S_FALSE when it does not take that road
// (a bitmap's raster, a reduction, CMYK data, or a loss to measure, which needs the pixels).
// Rows of an image made of them, from its source to the encoder at its own size.
img::Status EncodeRowsAtOwnSize(const img::Image& image, const PdfJpegOptions& options, std::vector<uint8_t>& out)
{
    std::unique_ptr<img::DecodedRows> rows;
    if (const img::Status status = image.OpenRows(rows); status != img::Status::Ok)
        return status;
    if (rows->GetLayout() != img::Layout::Bgr24)
        return img::Status::Unsupported;
    std::vector<uint8_t> row(size_t{image.GetSize().width} * 3);
    img::Status read = img::Status::Ok;
    const img::JpegRowSource next = [&](uint32_t) -> const uint8_t* {
        uint8_t* pointers[] = {row.data()};
        read = rows->Read(pointers);
        return read == img::Status::Ok ? row.data() : nullptr;
    };
    const double dpi = options.dpi;
    const img::Resolution resolution = options.dpi != 0 ? img::Resolution{dpi, dpi} : rows->GetResolution();
    img::JpegEncodeOptions encode;
    encode.quality = options.quality;
    const img::Status encoded = img::EncodeJpegRows(image.GetSize(), img::Layout::Bgr24, resolution, encode, next, out);
    const img::Status status = read != img::Status::Ok ? read : encoded != img::Status::Ok ? encoded : rows->Finish();
    if (status != img::Status::Ok)
        out.clear();
    return status;
}

HRESULT ReencodeAtOwnSize(const img::Image& image, img::Size target, const PdfJpegOptions& options, PdfJpeg& out)
{
    if (target != image.GetSize() || options.measureLoss)
        return S_FALSE;
    img::JpegReencodeOptions reencode;
    reencode.encode.quality = options.quality;
    if (options.dpi != 0)
        reencode.resolution = img::Resolution{static_cast<double>(options.dpi), static_cast<double>(options.dpi)};
    img::Status status = img::Status::Unsupported;
    if (image.GetSourceCodec() == img::Codec::Jpeg)
        status = image.ReencodeJpeg(reencode, out.bytes);
    else
        status = EncodeRowsAtOwnSize(image, options, out.bytes);
    if (status == img::Status::Unsupported)
        return S_FALSE;
    if (const HRESULT hr = ResultOfImageStatus(status); FAILED(hr)) {
        out = {};
        return hr;
    }
    if (options.cancel && options.cancel->load()) {
        out = {};
        return E_ABORT;
    }
    out.size = target;
    return S_OK;
}

}  // namespace

img::Size CoverTarget(img::Size own, const DisplayedImageSize* measured) noexcept
{
    if (!measured || own.width == 0 || own.height == 0)
        return own;
    if (!(measured->width > 0) || !(measured->height > 0) || !std::isfinite(measured->width) ||
        !std::isfinite(measured->height))
        return own;
    const double scale = std::max(measured->width / own.width, measured->height / own.height);
    if (!(scale < 1))
        return own;
    const img::Size target{ScaledSide(own.width, scale), ScaledSide(own.height, scale)};
    if (target.width < std::min(own.width, kLeastReducedSide) ||
        target.height < std::min(own.height, kLeastReducedSide))
        return own;
    return target;
}

PdfJpegOptions JpegOptionsOf(const TrimoraParam* record) noexcept
{
    PdfJpegOptions options;
    if (!record)
        return options;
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
    const HRESULT result = GuardedCall([&] {
        if (options.cancel && options.cancel->load())
            return E_ABORT;
        if (const HRESULT streamed = ReencodeAtOwnSize(image, target, options, out); streamed != S_FALSE)
            return streamed;
        img::Raster resampled;
        if (target == image.GetSize()) {
            if (const HRESULT hr = ResultOfImageStatus(image.Pixels(target, resampled)); FAILED(hr))
                return hr;
        } else {
            // JPEG data is decoded at the DCT scale that covers the target, a band of rows at a time.
            img::ResampleOptions resample;
            resample.threads = std::max(1u, options.resampleThreads);
            resample.run = RunOnSlimmingThreads;
            resample.cancel = options.cancel;
            if (const HRESULT hr = ResultOfImageStatus(image.Resampled(target, resample, resampled)); FAILED(hr))
                return hr;
        }
        if (resampled.GetLayout() != img::Layout::Bgr24)
            return E_FAIL;
        if (options.dpi != 0)
            resampled.SetResolution({static_cast<double>(options.dpi), static_cast<double>(options.dpi)});
        if (options.cancel && options.cancel->load())
            return E_ABORT;
        img::JpegEncodeOptions encode;
        encode.quality = options.quality;
        if (const HRESULT hr = ResultOfImageStatus(img::EncodeJpeg(resampled, encode, out.bytes)); FAILED(hr)) {
            out.bytes.clear();
            return hr;
        }
        out.size = resampled.GetSize();
        if (!options.measureLoss)
            return S_OK;
        if (const HRESULT hr = MeasureLoss(resampled, out); FAILED(hr)) {
            out = {};
            return hr;
        }
        return S_OK;
    });
    if (FAILED(result))
        out = {};
    return result;
}
