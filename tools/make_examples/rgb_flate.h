// The samples of a BGR raster as a PDF /DeviceRGB image stream: RGB rows without padding,
// zlib-compressed for /FlateDecode.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/imaging/raster.h"

namespace examples {

bool FlateRgbSamples(const img::Raster& raster, std::vector<uint8_t>& out);

}  // namespace examples
