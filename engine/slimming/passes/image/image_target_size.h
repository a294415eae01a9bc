// The size a stand-alone image is encoded at.
#pragma once

#include "engine/slimming/passes/image/image_settings.h"
#include "platform/imaging/raster.h"

// The image's own size unless the record asks for a target size (ParamFlagTargetSize with a
// box that is not 0 x 0) and the image does not fit the box. Then it is scaled down into the
// box with its aspect ratio kept, or, with ParamFlagExactSize, takes the box itself (a side of
// 0 keeps the image's own). An image that fits is never enlarged.
img::Size ImageTargetSize(img::Size source, const ImageSettings& settings) noexcept;
