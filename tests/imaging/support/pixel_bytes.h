// The pixels of a raster as bytes, rows top to bottom without padding, for comparisons.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/imaging/raster.h"

namespace imagingtest {

inline std::vector<uint8_t> PixelBytes(const img::Raster& raster)
{
    std::vector<uint8_t> all;
    for (uint32_t y = 0; y < raster.Height(); ++y) {
        const auto row = raster.RowPixels(y);
        all.insert(all.end(), row.begin(), row.end());
    }
    return all;
}

}  // namespace imagingtest
