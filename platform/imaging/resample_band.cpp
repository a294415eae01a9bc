/*
 * Computes a range of output rows in fixed point. ResampleBand picks a RunBand variant by layout;
 * that filters each needed source row horizontally into a ring of intermediate rows, then sums
 * ring rows by the vertical weights and stores bytes. BGR and CMYK share one path with 32-bit
 * sums, while BGRA is premultiplied first, summed in 64 bits and divided by alpha at the end. The
 * working buffers belong to the call, so bands can run at once over the same input.
 */
#include "platform/imaging/resample_band.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace img::resample {
namespace {

// Plain channels (BGR, CMYK) are filtered as 8-bit values. Intermediate rows keep 7 fractional
// bits and are clamped to the sample range: that trims the ringing of the first pass, and keeps
// the second pass's 32-bit sums far from overflow.
constexpr int kPlainIntermediateShift = kWeightBits - 7;
// Removes the vertical weight's fraction and the 7 bits kept by the first pass. With 14-bit
// weights that sum to 2^14, a flat 200 becomes 200 * 128 = 25600 in the ring, then 200 * 2^21, and
// shifts back to 200.
constexpr int kPlainOutputShift = kWeightBits + 7;

// BGRA is filtered premultiplied: colour c·a and alpha a·255, both on the scale 0..65025, so a
// flat area unpremultiplies to exactly its own colour.
constexpr int kPremultipliedIntermediateShift = kWeightBits;

template <uint32_t Channels, typename Sample>
void FilterRow(const Sample* source, const ContributorTable& table, int shift, int32_t most, int32_t* row)
{
    // Premultiplied samples reach 65025, whose sums could come near the 32-bit limit.
    using Sum = std::conditional_t<sizeof(Sample) == 1, int32_t, int64_t>;
    const Sum half = Sum{1} << (shift - 1);
    const uint32_t width = uint32_t(table.windows.size());
    for (uint32_t x = 0; x < width; ++x) {
        const Contributors window = table.windows[x];
        const int32_t* weights = table.WeightsOf(x);
        // Nothing checks the window against the row, so the table must have been made for this
        // source width.
        const Sample* pixel = source + size_t{window.first} * Channels;
        Sum sums[Channels] = {};
        for (uint32_t k = 0; k < window.count; ++k, pixel += Channels)
            for (uint32_t c = 0; c < Channels; ++c)
                sums[c] += Sum(weights[k]) * pixel[c];
        // Adding half before the shift rounds to nearest. Negative weights can push a sum below 0
        // or above the sample range, hence the clamp.
        for (uint32_t c = 0; c < Channels; ++c)
            row[size_t{x} * Channels + c] = int32_t(std::clamp<Sum>((sums[c] + half) >> shift, 0, most));
    }
}

void Premultiply(const uint8_t* source, uint32_t width, uint16_t* premultiplied)
{
    for (uint32_t x = 0; x < width; ++x, source += 4, premultiplied += 4) {
        const uint32_t alpha = source[3];
        for (uint32_t c = 0; c < 3; ++c)
            premultiplied[c] = uint16_t(source[c] * alpha);
        // Alpha is scaled by 255 to match the colours: colour 200 at alpha 128 gives 25600 and
        // 32640. The largest product, 65025, still fits 16 bits.
        premultiplied[3] = uint16_t(alpha * 255);
    }
}

template <typename Sum>
void Accumulate(const int32_t* row, int32_t weight, size_t length, Sum* sums)
{
    for (size_t i = 0; i < length; ++i)
        sums[i] += Sum(weight) * row[i];
}

uint8_t ClampByte(int64_t value) { return uint8_t(std::clamp<int64_t>(value, 0, 255)); }

void StorePlain(const int32_t* sums, size_t length, uint8_t* out)
{
    constexpr int32_t half = int32_t{1} << (kPlainOutputShift - 1);
    for (size_t i = 0; i < length; ++i)
        out[i] = ClampByte((sums[i] + half) >> kPlainOutputShift);
}

void StoreUnpremultiplied(const int64_t* sums, uint32_t width, uint8_t* out)
{
    // A premultiplied sum is value · 255 · 2^14 for a straight value of 1 (colour c·a, alpha a·255).
    constexpr int64_t alphaUnit = int64_t{255} << kWeightBits;
    for (uint32_t x = 0; x < width; ++x, sums += 4, out += 4) {
        const int64_t alphaSum = sums[3];
        const uint8_t alpha = ClampByte((alphaSum + alphaUnit / 2) / alphaUnit);
        // A pixel whose alpha rounds to 0 is stored as all zeros, which also keeps the division
        // below from meeting a zero or negative divisor.
        if (alpha == 0 || alphaSum <= 0) {
            out[0] = out[1] = out[2] = out[3] = 0;
            continue;
        }
        for (uint32_t c = 0; c < 3; ++c) {
            const int64_t colour = sums[c];
            // Divides colour by alpha, rounding to nearest. Leaving out the common 2^14, 25600 and
            // 32640 give (25600 * 510 + 32640) / 65280, which truncates to 200. Ringing can lift
            // colour above alpha, so the quotient needs the clamp.
            out[c] = colour <= 0 ? 0 : ClampByte((colour * 255 * 2 + alphaSum) / (2 * alphaSum));
        }
        out[3] = alpha;
    }
}

enum class Kind { Plain3, Plain4, Premultiplied };

template <Kind kind>
Status RunBand(const BandInput& input, uint32_t firstRow, uint32_t endRow, Raster& out)
{
    constexpr uint32_t channels = kind == Kind::Plain3 ? 3 : 4;
    using Sum = std::conditional_t<kind == Kind::Premultiplied, int64_t, int32_t>;
    const Raster& source = input.source;
    const ContributorTable& vertical = input.vertical;
    const size_t rowLength = input.horizontal.windows.size() * channels;
    const uint32_t ringRows = vertical.maxCount;

    // Source row y lives in slot y % ringRows. A window has at most maxCount consecutive rows, so
    // no two of them share a slot: with 4 slots, rows 6 to 9 use 2, 3, 0 and 1.
    std::vector<int32_t> ring(rowLength * ringRows);
    std::vector<Sum> sums(rowLength);
    std::vector<uint16_t> premultiplied(kind == Kind::Premultiplied ? size_t{source.Width()} * 4 : 0);

    auto filterSourceRow = [&](uint32_t y, int32_t* row) {
        // Windows count rows of the full image, while source may be a block that starts at
        // firstSourceRow.
        const uint8_t* pixels = source.Row(y - input.firstSourceRow);
        if constexpr (kind == Kind::Premultiplied) {
            Premultiply(pixels, source.Width(), premultiplied.data());
            FilterRow<4>(premultiplied.data(), input.horizontal, kPremultipliedIntermediateShift, 255 * 255, row);
        } else {
            FilterRow<channels>(pixels, input.horizontal, kPlainIntermediateShift, 255 << 7, row);
        }
    };

    uint32_t nextSourceRow = 0;  // rows below it are in the ring already (or no longer needed)
    for (uint32_t y = firstRow; y < endRow; ++y) {
        // Checked once per output row. A band ended by another band's failure also returns
        // Cancelled, not that band's error.
        if (input.stop.load(std::memory_order_relaxed) ||
            (input.cancel && input.cancel->load(std::memory_order_relaxed) != 0))
            return Status::Cancelled;
        const Contributors window = vertical.windows[y];
        // Jumps over rows that no window of this band needs and never goes back, which relies on
        // windows whose first row does not decrease as y grows. Each band starts with an empty
        // ring, so rows near a boundary are filtered by both neighbours.
        nextSourceRow = std::max(nextSourceRow, window.first);
        for (; nextSourceRow < window.first + window.count; ++nextSourceRow)
            filterSourceRow(nextSourceRow, ring.data() + (nextSourceRow % ringRows) * rowLength);

        std::fill(sums.begin(), sums.end(), Sum{0});
        const int32_t* weights = vertical.WeightsOf(y);
        for (uint32_t k = 0; k < window.count; ++k)
            Accumulate(ring.data() + ((window.first + k) % ringRows) * rowLength, weights[k], rowLength, sums.data());
        if constexpr (kind == Kind::Premultiplied)
            StoreUnpremultiplied(sums.data(), out.Width(), out.Row(y));
        else
            StorePlain(sums.data(), rowLength, out.Row(y));
    }
    return Status::Ok;
}

}  // namespace

Status ResampleBand(const BandInput& input, uint32_t firstRow, uint32_t endRow, Raster& out) noexcept
{
    // The vectors in RunBand can throw, and an exception leaving this noexcept function would
    // terminate the process, so both kinds become a status here.
    try {
        switch (input.source.GetLayout()) {
        case Layout::Bgr24: return RunBand<Kind::Plain3>(input, firstRow, endRow, out);
        case Layout::Cmyk32: return RunBand<Kind::Plain4>(input, firstRow, endRow, out);
        case Layout::Bgra32: return RunBand<Kind::Premultiplied>(input, firstRow, endRow, out);
        }
        return Status::InvalidArgument;
    } catch (const std::bad_alloc&) {
        return Status::OutOfMemory;
    } catch (const std::length_error&) {
        return Status::OutOfMemory;
    }
}

}  // namespace img::resample
