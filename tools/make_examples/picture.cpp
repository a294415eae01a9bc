/*
 * Draws the landscape, gives it its resolution and encodes it into out.jpeg. The sizes in out are
 * set only after encoding succeeds, so a failure leaves the earlier ones in place.
 */
#include "tools/make_examples/picture.h"

#include "platform/imaging/encoders.h"
#include "tools/make_examples/scenes.h"

namespace examples {

bool MakePhotoJpeg(uint32_t width, uint32_t height, uint64_t seed, int quality, Picture& out)
{
    img::Raster raster;
    img::JpegEncodeOptions options;
    options.quality = quality;
    if (DrawPhoto(width, height, seed, raster) != img::Status::Ok)
        return false;
    raster.SetResolution({300, 300});
    if (img::EncodeJpeg(raster, options, out.jpeg) != img::Status::Ok)
        return false;
    out.width = width;
    out.height = height;
    return true;
}

}  // namespace examples
