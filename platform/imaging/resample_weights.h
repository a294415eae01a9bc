// Per-axis contributor tables of the resampler: for every output pixel, the window of source
// pixels that contribute to it and their fixed-point weights.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace img::resample {

// Weights are fixed point with this many fractional bits; every window's weights sum to exactly
// 1 << kWeightBits.
inline constexpr int kWeightBits = 14;
inline constexpr int32_t kWeightOne = int32_t{1} << kWeightBits;

struct Contributors {
    uint32_t first = 0;  // first source pixel of the window
    uint32_t count = 0;  // pixels in the window, at least 1
};

struct ContributorTable {
    std::vector<Contributors> windows;  // one per output pixel, first never decreasing
    std::vector<int32_t> weights;  // stride per output pixel, unused tail entries 0
    uint32_t stride = 0;
    uint32_t maxCount = 0;  // the longest window

    const int32_t* WeightsOf(uint32_t output) const noexcept { return weights.data() + size_t{output} * stride; }
};

// The table that maps sourceLength pixels onto outputLength pixels (both at least 1). Reduction
// uses Lanczos-3 stretched by the reduction factor, so every source pixel contributes;
// enlargement and 1:1 use the plain Catmull-Rom kernel. Pixel centres are aligned and source
// positions beyond the edges take the edge pixel. Throws std::bad_alloc.
ContributorTable MakeContributorTable(uint32_t sourceLength, uint32_t outputLength);

}  // namespace img::resample
