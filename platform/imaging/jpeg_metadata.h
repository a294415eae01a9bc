// Metadata of JPEG files that the imaging layer carries: the EXIF orientation (APP1) and the
// ICC profile (APP2).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

#include <jpeglib.h>

namespace img::jpeg {

inline constexpr int kExifMarker = JPEG_APP0 + 1;
inline constexpr int kIccMarker = JPEG_APP0 + 2;
// An ICC profile is split into at most 255 APP2 chunks of 65519 bytes.
inline constexpr size_t kMostIccBytes = size_t{255} * 65519;

// The orientation tag (1 to 8) of IFD0 in an APP1 payload ("Exif\0\0" and a TIFF structure);
// 0 when the payload is not EXIF or has no valid tag.
uint8_t ReadExifOrientation(std::span<const uint8_t> payload) noexcept;

// The orientation of the first EXIF APP1 marker among the saved markers; 1 when none says.
uint8_t OrientationOfMarkers(jpeg_saved_marker_ptr markers) noexcept;

// A minimal APP1 payload: big-endian TIFF whose IFD0 holds only the orientation tag.
using ExifOrientationPayload = std::array<uint8_t, 32>;
ExifOrientationPayload MakeExifOrientation(uint8_t orientation) noexcept;

}  // namespace img::jpeg
