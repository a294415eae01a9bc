// One band of output rows of the separable resampler: a horizontal pass into a ring of
// intermediate rows, streamed through the vertical pass.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/imaging/raster.h"
#include "platform/imaging/resample_weights.h"

namespace img::resample {

struct BandInput {
    const Raster& source;
    const ContributorTable& horizontal;  // source width onto output width
    const ContributorTable& vertical;  // source height onto output height
    const std::atomic<uint8_t>* cancel;  // the caller's cancel byte, or null
    std::atomic<bool>& stop;  // set by a band that failed, read by all
    uint32_t firstSourceRow = 0;  // the source row that row 0 of source holds
};

// Fills output rows [firstRow, endRow) of out (same layout as the source, already allocated);
// source holds every source row their windows reach.
// The bytes of a row depend only on the tables and the source, never on the band, so any split
// gives the same image. Cancelled when the cancel byte or stop is set; OutOfMemory when the
// band's rows cannot be allocated. Never throws.
Status ResampleBand(const BandInput& input, uint32_t firstRow, uint32_t endRow, Raster& out) noexcept;

}  // namespace img::resample
