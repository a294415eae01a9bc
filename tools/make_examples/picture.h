// A photograph of the example documents as a JPEG file in memory, with its size in pixels.
#pragma once

#include <cstdint>
#include <vector>

namespace examples {

struct Picture {
    std::vector<uint8_t> jpeg;
    uint32_t width = 0;
    uint32_t height = 0;
};

// The photographs of the Office documents, as a camera leaves them: 6 megapixels at a high quality.
inline constexpr uint32_t kCameraWidth = 3000;
inline constexpr uint32_t kCameraHeight = 2000;
inline constexpr int kCameraQuality = 92;

// DrawPhoto's landscape for seed at width x height, encoded at quality with a resolution of
// 300 dpi, as a camera or scanner would leave it; false when it cannot be made.
bool MakePhotoJpeg(uint32_t width, uint32_t height, uint64_t seed, int quality, Picture& out);

}  // namespace examples
