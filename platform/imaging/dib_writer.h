// Writes a raster as a DIB (header and bottom-up rows), for BMP files and metafile records.
// Internal to the imaging layer.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/imaging/byte_writer.h"
#include "platform/imaging/raster.h"

namespace img {

enum class DibHeaderKind : uint8_t {
    Info,  // 40-byte info header: 24-bit, or 32-bit with the alpha in the fourth byte
    V4,  // 108-byte header: 32-bit with bit-field masks naming the alpha, sRGB
};

struct DibLayout {
    uint32_t headerSize = 0;
    uint32_t bitCount = 0;
    uint64_t rowBytes = 0;
    uint64_t pixelBytes = 0;  // rowBytes × height
};

// InvalidArgument for an empty or CMYK raster, TooLarge when the sizes do not fit the 32-bit fields.
Status PlanDib(const Raster& raster, DibHeaderKind kind, DibLayout& out) noexcept;
void WriteDibHeader(const Raster& raster, const DibLayout& layout, ByteWriter& writer);
void WriteDibPixels(const Raster& raster, const DibLayout& layout, ByteWriter& writer);

}  // namespace img
