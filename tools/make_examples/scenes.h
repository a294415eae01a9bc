// The pictures of the example documents, each drawn into a new 24-bit BGR raster from a seed.
#pragma once

#include <cstdint>

#include "platform/imaging/raster.h"

namespace examples {

// A landscape photograph: sky with clouds and a sun glow, hazy mountain ridges, a lake that
// mirrors the sky, a textured meadow with flowers, lens vignetting and fine sensor grain.
img::Status DrawPhoto(uint32_t width, uint32_t height, uint64_t seed, img::Raster& out);

// A desktop screenshot: wallpaper, a window with title bar, toolbar and sidebar, rows of text,
// a gradient chart panel and a small photo inset.
img::Status DrawScreenshot(uint32_t width, uint32_t height, uint64_t seed, img::Raster& out);

// A business chart: title band, grid, gradient bars, two line series and a legend.
img::Status DrawChart(uint32_t width, uint32_t height, uint64_t seed, img::Raster& out);

// A block diagram: labelled boxes joined by arrows on a tinted background.
img::Status DrawDiagram(uint32_t width, uint32_t height, uint64_t seed, img::Raster& out);

}  // namespace examples
