// Record types and fixed values of enhanced metafiles and their EMF+ comments. Internal.
#pragma once

#include <cstdint>

namespace img::emf {

constexpr uint32_t kHeader = 1;
constexpr uint32_t kEndOfFile = 14;
constexpr uint32_t kComment = 70;
constexpr uint32_t kBitBlt = 76;
constexpr uint32_t kStretchBlt = 77;
constexpr uint32_t kSetDiBitsToDevice = 80;
constexpr uint32_t kStretchDiBits = 81;

constexpr uint32_t kSignature = 0x464D4520;  // " EMF"
constexpr uint32_t kFormatVersion = 0x00010000;
constexpr uint32_t kEmfPlusCommentId = 0x2B464D45;  // "EMF+"
constexpr uint32_t kSourceCopy = 0x00CC0020;  // the raster operation that copies the source
constexpr uint32_t kDibRgbColours = 0;

constexpr uint32_t kMinimumHeaderSize = 88;

// EMF+ records.
constexpr uint16_t kPlusHeader = 0x4001;
constexpr uint16_t kPlusEndOfFile = 0x4002;
constexpr uint16_t kPlusObject = 0x4008;
constexpr uint16_t kPlusDrawImage = 0x401A;
constexpr uint16_t kPlusSetPageTransform = 0x4030;
constexpr uint32_t kPlusGraphicsVersion = 0xDBC01002;
constexpr uint16_t kPlusDualFlag = 0x0001;
constexpr uint16_t kPlusObjectImage = 5;
constexpr uint32_t kPlusImageBitmap = 1;
constexpr uint32_t kPlusBitmapPixels = 0;
constexpr uint32_t kPlusPixelFormat24bppRgb = 0x00021808;
constexpr uint32_t kPlusPixelFormat32bppArgb = 0x0026200A;
constexpr uint32_t kPlusUnitPixel = 2;

}  // namespace img::emf
