/*
 * Paints shapes into a raster of three bytes per pixel, stored blue, green, red. Opaque fills clip
 * their rectangle first and then use PutPixel, which does no checking; lines and discs compute a
 * coverage per pixel and go through BlendPixel, which drops whatever lies outside. Glyph rows are
 * made of those lines and discs, with their shapes drawn from the caller's Random.
 */
#include "tools/make_examples/paint.h"

#include <algorithm>
#include <cmath>

namespace examples {

namespace {

// Rounds to nearest and then limits the range, so 254.5 and 300 both give 255 and -3 gives 0.
uint8_t ToByte(double value) noexcept { return static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L)); }

bool Inside(const img::Raster& raster, int x, int y) noexcept
{
    // Negative values are turned away before the casts to unsigned.
    return x >= 0 && y >= 0 && static_cast<uint32_t>(x) < raster.Width() && static_cast<uint32_t>(y) < raster.Height();
}

// The part of rect inside the raster.
Rect Clip(const img::Raster& raster, Rect rect) noexcept
{
    const int left = std::max(rect.x, 0);
    const int top = std::max(rect.y, 0);
    // The sum is taken in 64 bits so that a large x plus width cannot overflow. On a raster 10
    // wide, x = -5 with width 20 gives left 0, right 10 and width 10.
    const int right = static_cast<int>(std::min<int64_t>(int64_t{rect.x} + rect.width, raster.Width()));
    const int bottom = static_cast<int>(std::min<int64_t>(int64_t{rect.y} + rect.height, raster.Height()));
    // A rectangle wholly outside gets a zero width or height, so the callers' loops do not run.
    return {left, top, std::max(right - left, 0), std::max(bottom - top, 0)};
}

}  // namespace

Rgb Mix(Rgb from, Rgb to, double t) noexcept
{
    // t is not limited here: 0.25 between 100 and 200 gives 125, but a t beyond 1 overshoots.
    return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t};
}

void PutPixel(img::Raster& raster, int x, int y, Rgb color) noexcept
{
    uint8_t* pixel = raster.Row(static_cast<uint32_t>(y)) + static_cast<size_t>(x) * 3;
    pixel[0] = ToByte(color.b);
    pixel[1] = ToByte(color.g);
    pixel[2] = ToByte(color.r);
}

void BlendPixel(img::Raster& raster, int x, int y, Rgb color, double coverage) noexcept
{
    if (!Inside(raster, x, y) || coverage <= 0)
        return;
    // Lines and discs pass values well above 1 for pixels deep inside the shape.
    coverage = std::min(coverage, 1.0);
    uint8_t* pixel = raster.Row(static_cast<uint32_t>(y)) + static_cast<size_t>(x) * 3;
    // Read back in reverse, because the bytes are stored blue first.
    const Rgb old{double(pixel[2]), double(pixel[1]), double(pixel[0])};
    PutPixel(raster, x, y, Mix(old, color, coverage));
}

void FillRect(img::Raster& raster, Rect rect, Rgb color) noexcept
{
    const Rect clipped = Clip(raster, rect);
    for (int y = clipped.y; y < clipped.y + clipped.height; ++y)
        for (int x = clipped.x; x < clipped.x + clipped.width; ++x)
            PutPixel(raster, x, y, color);
}

void FrameRect(img::Raster& raster, Rect rect, Rgb color) noexcept
{
    // The one-pixel edges lie inside the rectangle. Corners are painted twice, which does not show
    // because the fill is opaque.
    FillRect(raster, {rect.x, rect.y, rect.width, 1}, color);
    FillRect(raster, {rect.x, rect.y + rect.height - 1, rect.width, 1}, color);
    FillRect(raster, {rect.x, rect.y, 1, rect.height}, color);
    FillRect(raster, {rect.x + rect.width - 1, rect.y, 1, rect.height}, color);
}

void VerticalGradient(img::Raster& raster, Rect rect, Rgb top, Rgb bottom) noexcept
{
    const Rect clipped = Clip(raster, rect);
    for (int y = clipped.y; y < clipped.y + clipped.height; ++y) {
        // Measured on the unclipped rectangle, so a gradient cut by the raster edge keeps its
        // colors in place. Five rows get t = 0, 0.25, 0.5, 0.75 and 1; a single row takes the top
        // color instead of dividing by zero.
        const Rgb color = Mix(top, bottom, rect.height > 1 ? double(y - rect.y) / (rect.height - 1) : 0.0);
        for (int x = clipped.x; x < clipped.x + clipped.width; ++x)
            PutPixel(raster, x, y, color);
    }
}

void HorizontalGradient(img::Raster& raster, Rect rect, Rgb left, Rgb right) noexcept
{
    const Rect clipped = Clip(raster, rect);
    for (int x = clipped.x; x < clipped.x + clipped.width; ++x) {
        // The color depends on x alone, so going column by column mixes it once per column.
        const Rgb color = Mix(left, right, rect.width > 1 ? double(x - rect.x) / (rect.width - 1) : 0.0);
        for (int y = clipped.y; y < clipped.y + clipped.height; ++y)
            PutPixel(raster, x, y, color);
    }
}

void DrawLine(img::Raster& raster, double x0, double y0, double x1, double y1, double width, Rgb color) noexcept
{
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const double lengthSquared = dx * dx + dy * dy;
    const double half = width / 2;
    // The box reaches half the width plus one pixel beyond the end points, leaving room for the
    // soft edge. It is not clipped, so far-off lines cost time although they paint nothing.
    const int left = static_cast<int>(std::floor(std::min(x0, x1) - half - 1));
    const int right = static_cast<int>(std::ceil(std::max(x0, x1) + half + 1));
    const int top = static_cast<int>(std::floor(std::min(y0, y1) - half - 1));
    const int bottom = static_cast<int>(std::ceil(std::max(y0, y1) + half + 1));
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            // Distances are measured from the pixel's center, hence the half.
            const double px = x + 0.5 - x0;
            const double py = y + 0.5 - y0;
            // t is the nearest point along the segment. Clamping it gives round ends, and a line
            // of zero length becomes a dot.
            const double t = lengthSquared > 0 ? std::clamp((px * dx + py * dy) / lengthSquared, 0.0, 1.0) : 0.0;
            const double distance = std::hypot(px - t * dx, py - t * dy);
            // Coverage falls from 1 to 0 over one pixel across the edge: for width 2 it is 1 at
            // distance 0.5, one half at 1 and 0 from 1.5 on.
            BlendPixel(raster, x, y, color, half + 0.5 - distance);
        }
    }
}

void FillDisc(img::Raster& raster, double cx, double cy, double radius, Rgb color) noexcept
{
    const int left = static_cast<int>(std::floor(cx - radius - 1));
    const int right = static_cast<int>(std::ceil(cx + radius + 1));
    const int top = static_cast<int>(std::floor(cy - radius - 1));
    const int bottom = static_cast<int>(std::ceil(cy + radius + 1));
    // The same one-pixel ramp as in DrawLine, centered on the radius.
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            BlendPixel(raster, x, y, color, radius + 0.5 - std::hypot(x + 0.5 - cx, y + 0.5 - cy));
}

void DrawGlyphRow(img::Raster& raster, int x, int baseline, int maxWidth, int xHeight, Rgb color,
                  Random& random) noexcept
{
    const double stem = std::max(1.0, xHeight / 6.0);
    // An x-height of 12 gives a stem of 2 and an advance of 7.44. xHeight must be positive, or pen
    // would never pass end and the loop would not finish.
    const double advance = xHeight * 0.62;
    const int end = x + maxWidth;
    double pen = x;
    while (true) {
        // A word has 2 to 9 letters and is placed whole or not at all. The first one that does not
        // fit ends the row, even if a shorter word would still have fitted.
        const int letters = 2 + static_cast<int>(random.Below(8));
        if (pen + letters * advance > end)
            return;
        for (int letter = 0; letter < letters; ++letter) {
            const double left = pen + stem / 2;
            const double right = pen + advance - stem;
            const double top = baseline - xHeight;
            // One draw per letter, after one per word for its length. Adding a draw or a case
            // changes this row and everything later drawn from the same Random.
            switch (random.Below(6)) {
            case 0:  // ascender stem with a bowl
                DrawLine(raster, left, baseline, left, baseline - xHeight * 1.45, stem, color);
                DrawLine(raster, left, top, right, top + xHeight * 0.3, stem, color);
                DrawLine(raster, right, top + xHeight * 0.3, right, baseline, stem, color);
                break;
            case 1:  // round letter
                // Sixteen chords of 0.3927 radians make one full turn of 6.2832.
                for (int step = 0; step < 16; ++step) {
                    const double a0 = step * 0.3927;
                    const double a1 = a0 + 0.3927;
                    const double cx = (left + right) / 2;
                    const double cy = baseline - xHeight / 2.0;
                    const double rx = (right - left) / 2;
                    const double ry = xHeight / 2.0;
                    DrawLine(raster, cx + rx * std::cos(a0), cy + ry * std::sin(a0), cx + rx * std::cos(a1),
                             cy + ry * std::sin(a1), stem, color);
                }
                break;
            case 2:  // descender
                DrawLine(raster, left, top, left, baseline + xHeight * 0.4, stem, color);
                DrawLine(raster, left, top, right, top, stem, color);
                break;
            case 3:  // two stems joined
                DrawLine(raster, left, top, left, baseline, stem, color);
                DrawLine(raster, right, top, right, baseline, stem, color);
                DrawLine(raster, left, top, right, top, stem, color);
                break;
            case 4:  // diagonal letter
                DrawLine(raster, left, top, right, baseline, stem, color);
                DrawLine(raster, right, top, left, baseline, stem, color);
                break;
            default:  // short stem with a dot
                DrawLine(raster, left, top, left, baseline, stem, color);
                FillDisc(raster, left, top - xHeight * 0.35, stem * 0.7, color);
                // Together with the step below, this narrow letter moves the pen by only 0.6 of an
                // advance.
                pen -= advance * 0.4;
                break;
            }
            pen += advance;
        }
        pen += advance * 0.8;  // word space
    }
}

void Blit(img::Raster& raster, const img::Raster& source, int x, int y) noexcept
{
    for (uint32_t row = 0; row < source.Height(); ++row) {
        for (uint32_t column = 0; column < source.Width(); ++column) {
            const int tx = x + static_cast<int>(column);
            const int ty = y + static_cast<int>(row);
            // Tested per pixel, so the source may hang over any edge, with negative x or y as
            // well.
            if (!Inside(raster, tx, ty))
                continue;
            const uint8_t* from = source.Row(row) + size_t{column} * 3;
            uint8_t* to = raster.Row(static_cast<uint32_t>(ty)) + static_cast<size_t>(tx) * 3;
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
        }
    }
}

}  // namespace examples
