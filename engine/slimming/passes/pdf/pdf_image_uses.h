// How large the pages of a PDF document draw each of its image XObjects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>

#include "trimora/data_types.h"
#include "trimora/pdf_document.h"

struct PdfObjectKey {
    int32_t number = 0;
    int32_t generation = 0;
    bool operator==(const PdfObjectKey&) const = default;
};

struct PdfObjectKeyHash {
    size_t operator()(const PdfObjectKey& key) const noexcept
    {
        return std::hash<uint64_t>{}((static_cast<uint64_t>(static_cast<uint32_t>(key.number)) << 32) |
                                     static_cast<uint32_t>(key.generation));
    }
};

// The largest displayed width and the largest displayed height over all uses of one image (the
// two may come from different uses), in pixels at 96 per inch.
struct DisplayedImageSize {
    double width = 0;
    double height = 0;
};

using DisplayedImageSizes = std::unordered_map<PdfObjectKey, DisplayedImageSize, PdfObjectKeyHash>;

// Follows every page's content streams (joined with line ends) with the current transformation
// matrix (q, Q, cm, and the form XObjects a page draws, with their /Matrix, to a bounded depth),
// times the page's /UserUnit; each Do of an image records the lengths of the image's axes,
// hypot(a, b) by hypot(c, d), in points times 96/72. Page /Rotate changes no length. An image
// that no page draws has no entry. E_ABORT once cancel is set; S_OK otherwise, also when some
// page or stream cannot be read (it contributes nothing). Only a page's own /Resources are
// used. Work is bounded: a walk that would scan more than its budget of program bytes (forms
// drawn over and over) hands out no entry at all, so that no image is sized by a partial walk.
// E_INVALIDARG without a document, E_OUTOFMEMORY when memory runs out; sizes is empty then.
HRESULT MeasureDisplayedImageSizes(IPdfDocument* document, const CancelFlag* cancel,
                                   DisplayedImageSizes& sizes) noexcept;
