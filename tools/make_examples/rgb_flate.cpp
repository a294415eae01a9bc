/*
 * Copies the raster row by row into one packed RGB buffer and compresses it in a single zlib call.
 */
#include "tools/make_examples/rgb_flate.h"

#include <zlib.h>

namespace examples {

bool FlateRgbSamples(const img::Raster& raster, std::vector<uint8_t>& out)
{
    std::vector<uint8_t> samples;
    samples.reserve(size_t{raster.Width()} * raster.Height() * 3);
    for (uint32_t y = 0; y < raster.Height(); ++y) {
        const auto row = raster.RowPixels(y);
        for (size_t x = 0; x + 2 < row.size(); x += 3) {
            samples.push_back(row[x + 2]);
            samples.push_back(row[x + 1]);
            samples.push_back(row[x]);
        }
    }
    // compressBound gives the worst case, so the buffer suffices even for noise that does not
    // shrink; compress2 then sets size to the bytes used.
    uLongf size = compressBound(static_cast<uLong>(samples.size()));
    out.resize(size);
    if (compress2(out.data(), &size, samples.data(), static_cast<uLong>(samples.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        return false;
    out.resize(size);
    return true;
}

}  // namespace examples
