// Predictors of FlateDecode data: PNG row filters (predictors 10-15) and TIFF predictor 2.
#pragma once

#include <span>

#include "engine/foundation/unknown_impl.h"
#include "trimora/memory_data.h"

// A filter's /DecodeParms as far as prediction goes, with the defaults of an absent entry.
// The values are kept as read (they come from the file) and checked where they are used.
struct PredictorParams {
    INT64 predictor = 0;  // 0 or 1 none, 2 TIFF, 10 to 15 PNG (each row names its own type)
    INT64 columns = 1;
    INT64 colors = 1;
    INT64 bitsPerComponent = 8;
};

enum class PredictorKind { None, Tiff, Png, Unsupported };

PredictorKind KindOfPredictor(const PredictorParams& params) noexcept;

// (Colors × BitsPerComponent + 7) ÷ 8 and (Columns × Colors × BitsPerComponent + 7) ÷ 8.
// False when Columns or Colors is below 1, BitsPerComponent is not 1, 2, 4, 8 or 16, or the
// result does not fit a buffer size.
bool BytesPerPixel(const PredictorParams& params, UINT& bytes) noexcept;
bool BytesPerRow(const PredictorParams& params, UINT& bytes) noexcept;

// Undoes PNG row filters: every row is a type byte (0 None, 1 Sub, 2 Up, 3 Average, 4 Paeth)
// and bytes-per-row bytes; the output holds the rows without their type bytes. Trailing bytes
// that do not fill a row are dropped. E_FAIL with a null out for a row type above 4 or bad
// parameters; E_OUTOFMEMORY.
HRESULT PdfPngUnpredict(std::span<const BYTE> predicted, const PredictorParams& params,
                        ComPtr<IMemoryPartData>& out) noexcept;

// Undoes TIFF predictor 2 for 8-bit components: each byte adds the same component of the
// pixel to its left. E_FAIL for any other bit depth or bad parameters.
HRESULT PdfTiffUnpredict(std::span<const BYTE> predicted, const PredictorParams& params,
                         ComPtr<IMemoryPartData>& out) noexcept;

// Applies whatever params name: no predictor gives the input itself; an unsupported one fails.
HRESULT PdfUnpredict(IMemoryData* predicted, const PredictorParams& params, ComPtr<IMemoryData>& out) noexcept;
