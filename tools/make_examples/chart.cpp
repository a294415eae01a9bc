// The chart and the diagram of the example report: graphics with flat fills, gradients and
// anti-aliased lines, as office programs export them.
#include <cmath>

#include "tools/make_examples/noise.h"
#include "tools/make_examples/paint.h"
#include "tools/make_examples/scenes.h"

namespace examples {

namespace {

constexpr Rgb kInk{36, 40, 52};
// In the chart the first three colour the bars and the fourth the trend line; the legend and the
// diagram's boxes use all four.
constexpr Rgb kSeries[] = {{46, 116, 204}, {232, 120, 40}, {70, 168, 90}, {196, 60, 90}};

}  // namespace

// Paints from back to front: background, title band, grid, bars, trend line, axes, legend. Later
// shapes cover earlier ones, so the order of the blocks is part of the picture. Bars and trend
// line take their values from noise with seeds of their own, seed + 5 and seed + 6, while the
// generator made here serves the rows of glyphs.
img::Status DrawChart(uint32_t width, uint32_t height, uint64_t seed, img::Raster& out)
{
    if (const img::Status status = img::Raster::Allocate({width, height}, img::Layout::Bgr24, out);
        status != img::Status::Ok)
        return status;
    Random random(seed);
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    // Lengths are given in thousandths of the height, so the layout scales with the picture: at a
    // height of 2000 a unit is 2 pixels and the title band of 110 units is 220 pixels high.
    const double unit = h / 1000.0;

    VerticalGradient(out, {0, 0, w, h}, {255, 255, 255}, {236, 240, 248});
    VerticalGradient(out, {0, 0, w, int(110 * unit)}, {30, 60, 120}, {46, 90, 160});
    DrawGlyphRow(out, int(40 * unit), int(72 * unit), w / 2, int(30 * unit), {255, 255, 255}, random);

    // Leaves 120 units free on the left for the scale labels, 300 on the right for the legend, 170
    // above and 130 below. The width must be well over 420 units, or nothing is left for the plot.
    const Rect plot{int(120 * unit), int(170 * unit), w - int(420 * unit), h - int(300 * unit)};
    // Nine lines bound eight equal bands. Multiplying before dividing keeps rounding from adding
    // up: with a plot height of 1005 the first line lies 125 pixels down and the last exactly
    // 1005.
    for (int line = 0; line <= 8; ++line) {
        const int y = plot.y + plot.height * line / 8;
        // Below a height of 1000 the unit truncates to 0, so at least one pixel is kept.
        FillRect(out, {plot.x, y, plot.width, std::max(1, int(unit))}, {210, 214, 224});
        DrawGlyphRow(out, plot.x - int(90 * unit), y + int(8 * unit), int(70 * unit), int(14 * unit), kInk, random);
    }

    // Grouped bars with a vertical gradient each.
    const int groups = 12;
    const double groupWidth = double(plot.width) / groups;
    for (int group = 0; group < groups; ++group) {
        for (int series = 0; series < 3; ++series) {
            // The noise is scaled by 0.6 and raised by 0.25: a noise of 0.5 gives a bar of 0.55 of
            // the plot height. The factors on group and series keep the sample points of different
            // bars apart.
            const double value = 0.25 + 0.6 * FractalNoise(group * 0.7, series * 3.1, 3, 0.5, seed + 5);
            const int barHeight = int(plot.height * value);
            // Within a group the bars start at 0.12, 0.38 and 0.64 of its width and are 0.24 wide,
            // which leaves narrow gaps between them and 0.12 free at both ends. As y grows
            // downwards, the top is the baseline less the bar's height.
            const Rect bar{plot.x + int(group * groupWidth + groupWidth * (0.12 + series * 0.26)),
                           plot.y + plot.height - barHeight, int(groupWidth * 0.24), barHeight};
            VerticalGradient(out, bar, Mix(kSeries[series], {255, 255, 255}, 0.35), kSeries[series]);
        }
        DrawGlyphRow(out, plot.x + int(group * groupWidth + groupWidth * 0.2), plot.y + plot.height + int(36 * unit),
                     int(groupWidth * 0.7), int(14 * unit), kInk, random);
    }

    // A trend line with markers over the bars.
    double previousX = 0;
    // The previous point is kept because each segment joins two points; the zeros are never drawn,
    // as point 0 has no segment.
    double previousY = 0;
    // 49 points make 48 segments across the full plot width, with a marker at every fourth point,
    // 13 in all. The sine runs to about 10 radians, a little over one and a half waves. Both terms
    // are subtracted, so larger values lie higher in the picture.
    for (int point = 0; point <= 48; ++point) {
        const double x = plot.x + plot.width * point / 48.0;
        const double y = plot.y + plot.height * (0.5 - 0.3 * std::sin(point * 0.21) -
                                                 0.1 * FractalNoise(point * 0.4, 7.0, 3, 0.5, seed + 6));
        if (point > 0)
            DrawLine(out, previousX, previousY, x, y, 4 * unit, kSeries[3]);
        if (point % 4 == 0)
            FillDisc(out, x, y, 7 * unit, kSeries[3]);
        previousX = x;
        previousY = y;
    }
    // The axes come after the bars and the trend line so that they lie on top of them.
    DrawLine(out, plot.x, plot.y + plot.height, plot.x + plot.width, plot.y + plot.height, 2 * unit, kInk);
    DrawLine(out, plot.x, plot.y, plot.x, plot.y + plot.height, 2 * unit, kInk);

    // Legend.
    const int legendX = plot.x + plot.width + int(50 * unit);
    // Each entry is a 30-unit square with its label 44 units in. The label ends 284 units right of
    // the plot, inside the 300 left free there.
    for (int series = 0; series < 4; ++series) {
        const int y = plot.y + int(series * 60 * unit);
        FillRect(out, {legendX, y, int(30 * unit), int(30 * unit)}, kSeries[series]);
        DrawGlyphRow(out, legendX + int(44 * unit), y + int(24 * unit), int(190 * unit), int(16 * unit), kInk, random);
    }
    return img::Status::Ok;
}

// Lays out a grid of four by three boxes and joins them while it walks the grid. Connectors end at
// the edges of boxes, so those drawn later do not paint over them, and the positions of neighbours
// are computed by boxAt before these are drawn.
img::Status DrawDiagram(uint32_t width, uint32_t height, uint64_t seed, img::Raster& out)
{
    if (const img::Status status = img::Raster::Allocate({width, height}, img::Layout::Bgr24, out);
        status != img::Status::Ok)
        return status;
    Random random(seed);
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    const double unit = h / 1000.0;
    HorizontalGradient(out, {0, 0, w, h}, {244, 248, 252}, {226, 236, 246});

    constexpr int kColumns = 4;
    constexpr int kRows = 3;
    // The division is done in whole pixels before the scaling: a width of 1600 gives cells of 400
    // and boxes of 248.
    const int boxWidth = int(w / kColumns * 0.62);
    const int boxHeight = int(h / kRows * 0.45);
    // Boxes start 0.19 into a cell and fill 0.62 of it, so they stand in the middle across: at a
    // width of 1600 the first spans 76 to 324 and the second starts at about 476. Downwards they
    // start at 0.27 and fill 0.45, which leaves 0.28 below.
    auto boxAt = [&](int column, int row) {
        return Rect{int((column + 0.19) * w / kColumns), int((row + 0.27) * h / kRows), boxWidth, boxHeight};
    };
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            const Rect box = boxAt(column, row);
            // The sum of row and column shifts the colours by one in each row, so boxes side by
            // side or one above the other differ.
            const Rgb fill = kSeries[(row + column) % 4];
            VerticalGradient(out, box, Mix(fill, {255, 255, 255}, 0.7), Mix(fill, {255, 255, 255}, 0.4));
            FrameRect(out, box, fill);
            DrawGlyphRow(out, box.x + int(20 * unit), box.y + boxHeight / 2 + int(10 * unit), boxWidth - int(40 * unit),
                         int(22 * unit), kInk, random);
            if (column + 1 < kColumns) {  // arrow to the right neighbour
                const double y = box.y + boxHeight / 2.0;
                const double x0 = box.x + boxWidth;
                const double x1 = boxAt(column + 1, row).x;
                // The shaft stops 4 units short of the next box and the two strokes of the head
                // meet 2 units short of it, each starting 18 units back and 10 above or below.
                DrawLine(out, x0, y, x1 - 4 * unit, y, 4 * unit, kInk);
                DrawLine(out, x1 - 18 * unit, y - 10 * unit, x1 - 2 * unit, y, 4 * unit, kInk);
                DrawLine(out, x1 - 18 * unit, y + 10 * unit, x1 - 2 * unit, y, 4 * unit, kInk);
            }
            // Only the first and third columns are linked downwards, and the last row has nothing
            // below it, which makes four links.
            if (row + 1 < kRows && column % 2 == 0) {  // link down
                const double x = box.x + boxWidth / 2.0;
                DrawLine(out, x, box.y + boxHeight, x, boxAt(column, row + 1).y, 3 * unit, Rgb{120, 128, 144});
            }
        }
    }
    return img::Status::Ok;
}

}  // namespace examples
