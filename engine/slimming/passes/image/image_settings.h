// What the image pass reads from a parameter record, with the fields that a shorter record
// lacks read as 0.
#pragma once

#include "platform/imaging/raster.h"
#include "trimora/param.h"

struct ImageSettings {
    DWORD flags = 0;
    TrimoraDataType newDataType = DataTypeUnsupported;  // mask of the output formats
    DWORD quality = 0;  // 0: the default JPEG quality
    DWORD minPixels = 0;  // 0: no lower bound
    DWORD dpi = 0;  // 0: 96 for a resampled image
    img::Size box;  // 0 x 0: no target size
};

// Reads no more of record than its cbSize says; the width and height sit at the same places
// in image and document records.
ImageSettings ReadImageSettings(const TrimoraParam& record) noexcept;

// The JPEG quality for the encoder, which accepts 1 to 100 only.
int JpegQualityOf(const ImageSettings& settings) noexcept;
