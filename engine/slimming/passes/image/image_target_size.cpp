/*
 * Chooses between the image's own size and one that img::FitTarget works out.
 */
#include "engine/slimming/passes/image/image_target_size.h"

#include "platform/imaging/resample.h"

img::Size ImageTargetSize(img::Size source, const ImageSettings& settings) noexcept
{
    const img::Size box = settings.box;
    if ((settings.flags & ParamFlagTargetSize) == 0 || (box.width == 0 && box.height == 0))
        return source;
    // A side of 0 sets no limit: in an 800 x 0 box, 600 x 5000 fits.
    const bool fits = (box.width == 0 || source.width <= box.width) && (box.height == 0 || source.height <= box.height);
    if (fits)
        return source;
    return img::FitTarget(source, box, (settings.flags & ParamFlagExactSize) != 0);
}
