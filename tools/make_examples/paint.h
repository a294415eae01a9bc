// Drawing on 24-bit BGR rasters for the example images: rectangles, gradients, lines, discs and
// rows of text-like glyphs. Everything is clipped to the raster.
#pragma once

#include <cstdint>

#include "platform/imaging/raster.h"
#include "tools/make_examples/noise.h"

namespace examples {

struct Rgb {
    double r = 0;  // 0 to 255 each
    double g = 0;
    double b = 0;
};

Rgb Mix(Rgb from, Rgb to, double t) noexcept;

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The pixel at (x, y), which must lie inside the raster.
void PutPixel(img::Raster& raster, int x, int y, Rgb color) noexcept;
// Blends color over the pixel by coverage (0 to 1); outside the raster nothing happens.
void BlendPixel(img::Raster& raster, int x, int y, Rgb color, double coverage) noexcept;

void FillRect(img::Raster& raster, Rect rect, Rgb color) noexcept;
void FrameRect(img::Raster& raster, Rect rect, Rgb color) noexcept;
void VerticalGradient(img::Raster& raster, Rect rect, Rgb top, Rgb bottom) noexcept;
void HorizontalGradient(img::Raster& raster, Rect rect, Rgb left, Rgb right) noexcept;
// An anti-aliased line of the given width.
void DrawLine(img::Raster& raster, double x0, double y0, double x1, double y1, double width, Rgb color) noexcept;
// An anti-aliased filled disc.
void FillDisc(img::Raster& raster, double cx, double cy, double radius, Rgb color) noexcept;

// One line of text-like shapes: words of glyphs (stems, bowls, ascenders and descenders) of the
// given x-height, starting at (x, baseline) and ending before maxWidth pixels.
void DrawGlyphRow(img::Raster& raster, int x, int baseline, int maxWidth, int xHeight, Rgb color,
                  Random& random) noexcept;

// Copies source into raster with its top-left corner at (x, y).
void Blit(img::Raster& raster, const img::Raster& source, int x, int y) noexcept;

}  // namespace examples
