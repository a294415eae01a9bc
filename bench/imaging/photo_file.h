// The benchmark's inputs and outputs: whole files, and binary PPM (P6, 8-bit) pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/imaging/raster.h"

namespace bench {

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes);
// A P6 file with maximum value 255 as a Bgr24 raster.
bool ReadPpm(const std::string& path, img::Raster& out);
bool WritePpm(const std::string& path, const img::Raster& raster);

}  // namespace bench
