// Device-independent bitmaps: the part of a BMP file after its file header, also carried by the
// bitmap records of metafiles. Internal to the imaging layer.
#pragma once

#include <cstdint>
#include <span>

#include "platform/imaging/decoded_image.h"

namespace img {

// Decodes a DIB whose header, bit-field masks and palette are in info and whose pixel rows are in
// bits. codec is left to the caller; a failure leaves out empty.
Status DecodeDib(std::span<const uint8_t> info, std::span<const uint8_t> bits, const DecodeOptions& options,
                 DecodedImage& out);

// Little-endian reads; the caller has checked that offset + 4 (or 2) lies within data.
inline uint32_t ReadLe32(std::span<const uint8_t> data, size_t offset) noexcept
{
    return uint32_t{data[offset]} | uint32_t{data[offset + 1]} << 8 | uint32_t{data[offset + 2]} << 16 |
           uint32_t{data[offset + 3]} << 24;
}
inline uint16_t ReadLe16(std::span<const uint8_t> data, size_t offset) noexcept
{
    return static_cast<uint16_t>(data[offset] | data[offset + 1] << 8);
}

}  // namespace img
