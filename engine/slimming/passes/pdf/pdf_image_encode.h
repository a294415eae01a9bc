// The JPEG rendering of one PDF image at the size its uses need.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/slimming/passes/pdf/pdf_image_uses.h"
#include "platform/imaging/image.h"
#include "trimora/param.h"

// The size that covers every use of an image of size own: own scaled by the larger of the two
// ratios measured / own, never enlarged. An image without a measured use, with a zero measure,
// or with a measure that would leave a side under a few pixels keeps its own size.
img::Size CoverTarget(img::Size own, const DisplayedImageSize* measured) noexcept;

struct PdfJpegOptions {
    int quality = 75;  // 1 to 100
    unsigned dpi = 0;  // the density written; 0 leaves the one the pixels carry
    unsigned resampleThreads = 1;
    const CancelFlag* cancel = nullptr;
    bool measureLoss = false;  // decode the JPEG again for its PSNR
};

// The record's NewQuality (0: 75, above 100: 100) and NewDPI.
PdfJpegOptions JpegOptionsOf(const TrimoraParam* record) noexcept;

struct PdfJpeg {
    std::vector<uint8_t> bytes;
    img::Size size;
    double psnr = 0;  // of the JPEG's pixels against the resampled ones, for the trace; infinite when
        // equal; 0 when the loss was not measured
};

// Decodes the image (JPEG data at the smallest DCT scale still covering target), resamples it
// to exactly target, encodes it and, with measureLoss, measures what the encoding lost. S_OK;
// E_ABORT once cancel is set; E_OUTOFMEMORY; E_FAIL for pixels that cannot be had, encoded or
// (measuring) decoded again. Never throws.
HRESULT EncodePdfImageJpeg(const img::Image& image, img::Size target, const PdfJpegOptions& options,
                           PdfJpeg& out) noexcept;
