// Encoders of the imaging layer. Each writes a whole file into out (replaced) and fails without
// leaving a partial one.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "platform/imaging/raster.h"

namespace img {

struct JpegEncodeOptions {
    int quality = 75;  // 1 to 100
    std::span<const uint8_t> icc;  // written as APP2 markers when not empty
    uint8_t orientation = 1;  // written as an EXIF orientation tag when not 1
};
// Bgr24 and Cmyk32 rasters (CMYK with an Adobe marker); baseline, 4:2:0 for colour, optimised
// Huffman tables, the raster's resolution as the JFIF density. Bgra32 is InvalidArgument.
Status EncodeJpeg(const Raster& raster, const JpegEncodeOptions& options, std::vector<uint8_t>& out);
// The rows of an image handed to EncodeJpegRows in order, from y = 0: a pointer to row y, valid
// until the next call; null ends the encoding with Failed.
using JpegRowSource = std::function<const uint8_t*(uint32_t y)>;
// EncodeJpeg of an image given row by row: the same bytes for the same rows.
Status EncodeJpegRows(Size size, Layout layout, Resolution resolution, const JpegEncodeOptions& options,
                      const JpegRowSource& rows, std::vector<uint8_t>& out);

struct PngEncodeOptions {
    std::span<const uint32_t> palette;  // 0xAARRGGBB: written as an indexed PNG when every pixel is in it
    std::span<const uint8_t> icc;  // written as iCCP when not empty
};
// Bgr24 and Bgra32 rasters; the raster's resolution as pHYs.
Status EncodePng(const Raster& raster, const PngEncodeOptions& options, std::vector<uint8_t>& out);
// Starts a pass over an image's rows from y = 0 (rows as for EncodeJpegRows); any status but Ok
// ends the encoding with it.
using RowPassOpener = std::function<Status(JpegRowSource& rows)>;
// EncodePng of an image given row by row: the same bytes for the same rows. With a palette, a
// first pass finds whether every pixel is in it and a second writes the file; otherwise one pass.
Status EncodePngRows(Size size, Layout layout, Resolution resolution, const PngEncodeOptions& options,
                     const RowPassOpener& open, std::vector<uint8_t>& out);

// Bgr24 as a 24-bit BITMAPINFOHEADER file and Bgra32 as a 32-bit file with a V4 header whose masks
// name the alpha; bottom-up, with the resolution.
Status EncodeBmp(const Raster& raster, std::vector<uint8_t>& out);

// An EMF+ dual metafile (EMF+ records with their GDI fallback) that draws the raster at its
// physical size for its resolution.
Status EncodeEmf(const Raster& raster, std::vector<uint8_t>& out);

}  // namespace img
