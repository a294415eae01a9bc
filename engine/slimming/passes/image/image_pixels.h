// The decoded pixels of a stand-alone image made ready for its encoders.
#pragma once

#include "platform/imaging/decoded_image.h"
#include "platform/types.h"
#include "trimora/data_types.h"

// The pixels turned upright as the EXIF orientation says, so that no encoder needs the tag,
// and as Bgr24 when an alpha channel hides nothing (JPEG takes no alpha). The decoders give
// 8 bits per sample: 16-bit PNG samples are reduced to their high byte, as the other
// consumers of these files work at 8 bits too. Moves the raster out of image.
img::Status UprightPixels(img::DecodedImage& image, img::Raster& out);

// The pixels resampled to target in their own layout (never in a palette), with dpi as their
// resolution (96 when 0). Reads cancel while it works (Cancelled).
img::Status ResamplePixels(const img::Raster& pixels, img::Size target, DWORD dpi, const CancelFlag* cancel,
                           img::Raster& out);
// The same bytes as ResamplePixels of the raster rows would decode, read once in order without
// that raster; damage the decoder finds after the last row fails it too.
img::Status ResampleDecodedRows(img::DecodedRows& rows, img::Size target, DWORD dpi, const CancelFlag* cancel,
                                img::Raster& out);
