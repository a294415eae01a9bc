// EXIF orientation applied to the pixels.
#include <cstddef>
#include <cstring>

#include "platform/imaging/resample.h"

namespace img {
namespace {

// Where output pixel (x, y) comes from: source column = cx0 + cxx·x + cxy·y, source row =
// cy0 + cyx·x + cyy·y, with the constants 0 or the last index. Orientations 5 to 8 swap the axes.
struct SourceMap {
    bool transposed;
    int cxx, cxy, cyx, cyy;  // each -1, 0 or 1
    bool mirrorX, mirrorY;  // cx0 / cy0 is the last column / row
};

constexpr SourceMap kMaps[9] = {
    {},
    {false, 1, 0, 0, 1, false, false},  // 1 as stored
    {false, -1, 0, 0, 1, true, false},  // 2 mirrored left to right
    {false, -1, 0, 0, -1, true, true},  // 3 turned half round
    {false, 1, 0, 0, -1, false, true},  // 4 mirrored top to bottom
    {true, 0, 1, 1, 0, false, false},  // 5 transposed
    {true, 0, 1, -1, 0, false, true},  // 6 stored a quarter turn anticlockwise: turned clockwise
    {true, 0, -1, -1, 0, true, true},  // 7 transversed
    {true, 0, -1, 1, 0, true, false},  // 8 stored a quarter turn clockwise: turned anticlockwise
};

}  // namespace

Status ApplyOrientation(const Raster& in, uint8_t orientation, Raster& out)
{
    if (in.Empty() || orientation < 1 || orientation > 8)
        return Status::InvalidArgument;
    if (orientation == 1)
        return in.Clone(out);

    const SourceMap& map = kMaps[orientation];
    const Size size = map.transposed ? Size{in.Height(), in.Width()} : in.GetSize();
    Raster result;
    Limits unlimited;  // the source already holds as many pixels
    unlimited.maxPixels = UINT64_MAX;
    if (const Status status = Raster::Allocate(size, in.GetLayout(), result, unlimited); status != Status::Ok)
        return status;

    const size_t bpp = BytesPerPixel(in.GetLayout());
    const ptrdiff_t stride = ptrdiff_t(in.Stride());
    const ptrdiff_t pixel = ptrdiff_t(bpp);
    const ptrdiff_t x0 = map.mirrorX ? ptrdiff_t(in.Width()) - 1 : 0;
    const ptrdiff_t y0 = map.mirrorY ? ptrdiff_t(in.Height()) - 1 : 0;
    // Byte steps in the source for one output column and for one output row.
    const ptrdiff_t columnStep = map.cxx * pixel + map.cyx * stride;
    const ptrdiff_t rowStep = map.cxy * pixel + map.cyy * stride;
    const uint8_t* origin = in.Row(0) + y0 * stride + x0 * pixel;
    for (uint32_t y = 0; y < size.height; ++y) {
        const uint8_t* from = origin + ptrdiff_t(y) * rowStep;
        uint8_t* to = result.Row(y);
        for (uint32_t x = 0; x < size.width; ++x)
            std::memcpy(to + x * bpp, from + ptrdiff_t(x) * columnStep, bpp);
    }
    const Resolution resolution = in.GetResolution();
    result.SetResolution(map.transposed ? Resolution{resolution.y, resolution.x} : resolution);
    out = std::move(result);
    return Status::Ok;
}

}  // namespace img
