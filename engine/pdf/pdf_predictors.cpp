/*
 * Turns predicted bytes back into plain ones. PdfUnpredict chooses by KindOfPredictor: the input
 * object is handed on as it is, PNG rows are rebuilt into a new and smaller buffer, or TIFF rows
 * are summed in place in a copy. Both ways get their row size from PackedBytes, which rejects bad
 * parameters before a size is used. Restored bytes feed the prediction of later ones, so rows and
 * bytes must be processed strictly forwards.
 */
#include "engine/pdf/pdf_predictors.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/foundation/memory_data.h"

namespace {

// One below the largest UINT, so a byte count checked against it can be cast to UINT without loss.
constexpr UINT64 kMaxBufferSize = 0xFFFFFFFE;

bool ValidDepth(INT64 bits) noexcept { return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16; }

// (factors multiplied + 7) ÷ 8, or false when the parameters are out of range.
bool PackedBytes(const PredictorParams& params, INT64 columns, UINT& bytes) noexcept
{
    if (columns < 1 || params.colors < 1 || !ValidDepth(params.bitsPerComponent))
        return false;
    UINT64 bits;
    // Both factors come from the file, so each product is checked for overflow. The last bound
    // keeps the rounded-up result within a buffer size. For example, 5 columns of one 1-bit colour
    // are 5 bits and take 1 byte; 10 columns of three 4-bit colours are 120 bits and take 15.
    if (__builtin_mul_overflow(static_cast<UINT64>(columns), static_cast<UINT64>(params.colors), &bits) ||
        __builtin_mul_overflow(bits, static_cast<UINT64>(params.bitsPerComponent), &bits) || bits > kMaxBufferSize * 8)
        return false;
    bytes = static_cast<UINT>((bits + 7) / 8);
    return true;
}

// Picks the neighbour closest to left + up - upLeft; ties go to left, then up, and this order must
// stay. With left 10, up 20 and upLeft 12, p is 18 and the distances are 8, 2 and 6, so up is
// returned.
BYTE Paeth(int left, int up, int upLeft) noexcept
{
    const int p = left + up - upLeft;
    const int pa = std::abs(p - left);
    const int pb = std::abs(p - up);
    const int pc = std::abs(p - upLeft);
    if (pa <= pb && pa <= pc)
        return static_cast<BYTE>(left);
    return static_cast<BYTE>(pb <= pc ? up : upLeft);
}

// One PNG row: x holds the filtered bytes, prev the previous output row (null for the first).
bool UnfilterRow(BYTE type, const BYTE* x, const BYTE* prev, BYTE* row, UINT rowBytes, UINT pixelBytes) noexcept
{
    for (UINT i = 0; i < rowBytes; ++i) {
        // Neighbours are taken from restored output, not from the filtered input, and count as 0
        // where there is none. pixelBytes is at least 1, so with pixels smaller than a byte the
        // left neighbour is simply the byte before.
        const int left = i >= pixelBytes ? row[i - pixelBytes] : 0;
        const int up = prev ? prev[i] : 0;
        const int upLeft = prev && i >= pixelBytes ? prev[i - pixelBytes] : 0;
        int predicted;
        switch (type) {
        case 0: predicted = 0; break;
        case 1: predicted = left; break;
        case 2: predicted = up; break;
        case 3: predicted = (left + up) / 2; break;
        case 4: predicted = Paeth(left, up, upLeft); break;
        // A row has at least one byte, so an unknown type is caught at the first byte, before
        // anything is written to that row.
        default: return false;
        }
        // The sum wraps modulo 256: a filtered 250 with a prediction of 10 gives 260, stored as 4.
        row[i] = static_cast<BYTE>(x[i] + predicted);
    }
    return true;
}

}  // namespace

PredictorKind KindOfPredictor(const PredictorParams& params) noexcept
{
    if (params.predictor == 0 || params.predictor == 1)
        return PredictorKind::None;
    if (params.predictor == 2)
        return PredictorKind::Tiff;
    if (params.predictor >= 10 && params.predictor <= 15)
        return PredictorKind::Png;
    return PredictorKind::Unsupported;
}

// A pixel is measured as a row of one column, so a 4-bit grey pixel rounds up to 1 byte.
bool BytesPerPixel(const PredictorParams& params, UINT& bytes) noexcept { return PackedBytes(params, 1, bytes); }

bool BytesPerRow(const PredictorParams& params, UINT& bytes) noexcept
{
    return PackedBytes(params, params.columns, bytes);
}

HRESULT PdfPngUnpredict(std::span<const BYTE> predicted, const PredictorParams& params,
                        ComPtr<IMemoryPartData>& out) noexcept
{
    out.Reset();
    UINT pixelBytes, rowBytes;
    if (!BytesPerPixel(params, pixelBytes) || !BytesPerRow(params, rowBytes) || predicted.size() > kMaxBufferSize)
        return E_FAIL;
    // Each input row is one byte longer than its output row. With rowBytes 4, 12 input bytes make
    // 12 / 5 = 2 rows and 8 output bytes, with 2 bytes left over.
    const UINT64 rows = predicted.size() / (UINT64{rowBytes} + 1);
    ComPtr<IMemoryPartData> buffer = NewMemoryPartData(static_cast<UINT>(rows * rowBytes), nullptr, 0, 0, false);
    if (!buffer)
        return E_OUTOFMEMORY;
    BYTE* output = static_cast<BYTE*>(buffer->GetBuffer());
    const BYTE* input = predicted.data();
    for (UINT64 r = 0; r < rows; ++r) {
        BYTE* row = output + r * rowBytes;
        const BYTE* prev = r == 0 ? nullptr : row - rowBytes;
        const BYTE* x = input + r * (UINT64{rowBytes} + 1);
        if (!UnfilterRow(x[0], x + 1, prev, row, rowBytes, pixelBytes))
            return E_FAIL;
    }
    out = std::move(buffer);
    // A partial last row cannot be undone: the whole rows are kept and the data counts as cut short.
    return predicted.size() % (UINT64{rowBytes} + 1) == 0 ? S_OK : S_FALSE;
}

HRESULT PdfTiffUnpredict(std::span<const BYTE> predicted, const PredictorParams& params,
                         ComPtr<IMemoryPartData>& out) noexcept
{
    out.Reset();
    UINT rowBytes;
    if (params.bitsPerComponent != 8 || !BytesPerRow(params, rowBytes) || predicted.size() > kMaxBufferSize)
        return E_FAIL;
    const UINT size = static_cast<UINT>(predicted.size());
    // The sums are done in place, so they work on a copy and leave the caller's bytes as they
    // were.
    ComPtr<IMemoryPartData> buffer = NewMemoryPartData(size, predicted.data(), size, 0, false);
    if (!buffer)
        return E_OUTOFMEMORY;
    // 8-bit components: a pixel is Colors bytes, and each byte adds the one a pixel before it.
    const auto colors = static_cast<UINT>(params.colors);
    BYTE* data = static_cast<BYTE*>(buffer->GetBuffer());
    // Stepping by the smaller of a row and the rest lands exactly on size, and a short last row is
    // still restored as far as it goes.
    for (UINT rowStart = 0; rowStart < size; rowStart += std::min(rowBytes, size - rowStart)) {
        const UINT rowEnd = rowStart + std::min(rowBytes, size - rowStart);
        // The first pixel of a row is stored plain. An RGB row 10 20 30 1 2 3 becomes 10 20 30 11
        // 22 33.
        for (UINT i = rowStart + colors; i < rowEnd; ++i)
            data[i] = static_cast<BYTE>(data[i] + data[i - colors]);
    }
    out = std::move(buffer);
    return S_OK;
}

HRESULT PdfUnpredict(IMemoryData* predicted, const PredictorParams& params, ComPtr<IMemoryData>& out) noexcept
{
    out.Reset();
    if (!predicted)
        return E_INVALIDARG;
    const std::span<const BYTE> bytes(static_cast<const BYTE*>(predicted->GetConstData()), predicted->GetSize());
    ComPtr<IMemoryPartData> result;
    HRESULT hr;
    switch (KindOfPredictor(params)) {
    case PredictorKind::None: out = predicted; return S_OK;
    case PredictorKind::Png: hr = PdfPngUnpredict(bytes, params, result); break;
    case PredictorKind::Tiff: hr = PdfTiffUnpredict(bytes, params, result); break;
    default: return E_FAIL;
    }
    // S_FALSE counts as success here, so the whole rows of shortened PNG data are handed out and
    // the caller still learns that some are missing.
    if (SUCCEEDED(hr))
        out = result.Get();
    return hr;
}
