// The screenshot: flat panels and hard edges as a desktop shows them, with anti-aliased text-like
// rows, a chart panel with a gradient and a small photo inset, so both flat and photographic
// content is present.
#include <cmath>

#include "tools/make_examples/noise.h"
#include "tools/make_examples/paint.h"
#include "tools/make_examples/scenes.h"

namespace examples {

namespace {

constexpr Rgb kWindowBackground{246, 246, 248};
constexpr Rgb kText{32, 34, 40};
constexpr Rgb kMuted{110, 116, 128};
constexpr Rgb kAccent{40, 110, 220};

// Fills the top 34 rows of the window, the height that DrawToolbar adds to find its own top. The
// Random is shared by reference through the drawing steps, so reordering them or adding a draw
// changes what later steps get from the same seed.
void DrawTitleBar(img::Raster& raster, Rect window, Random& random)
{
    VerticalGradient(raster, {window.x, window.y, window.width, 34}, {226, 228, 234}, {208, 212, 220});
    FillDisc(raster, window.x + 20, window.y + 17, 6, {236, 92, 84});
    FillDisc(raster, window.x + 40, window.y + 17, 6, {244, 190, 60});
    FillDisc(raster, window.x + 60, window.y + 17, 6, {96, 196, 90});
    DrawGlyphRow(raster, window.x + window.width / 2 - 120, window.y + 23, 240, 9, kText, random);
}

void DrawToolbar(img::Raster& raster, Rect window, Random& random)
{
    // The 34 rows above belong to the title bar. With the 44 rows filled here they make the 78
    // that DrawScreenshot uses for bodyTop, so these numbers change together.
    const int top = window.y + 34;
    FillRect(raster, {window.x, top, window.width, 44}, {236, 238, 242});
    FillRect(raster, {window.x, top + 43, window.width, 1}, {200, 204, 212});
    // The fourteenth icon ends at 12 + 13 * 44 + 28 = 612 pixels from the window's left edge, and
    // the search box starts 280 before its right edge. The two stay apart when the window is at
    // least 892 wide, which is an image width of 1012.
    for (int i = 0; i < 14; ++i) {
        const int x = window.x + 12 + i * 44;
        // Braces evaluate the three Below calls from left to right, so a seed gives the channels
        // in a fixed order.
        const Rgb icon{double(60 + random.Below(160)), double(60 + random.Below(160)), double(60 + random.Below(160))};
        FillRect(raster, {x, top + 8, 28, 28}, Mix(icon, {255, 255, 255}, 0.55));
        FrameRect(raster, {x, top + 8, 28, 28}, icon);
        DrawLine(raster, x + 7, top + 28, x + 21, top + 14, 3, icon);
    }
    // A search box at the right.
    FillRect(raster, {window.x + window.width - 280, top + 9, 260, 26}, {255, 255, 255});
    FrameRect(raster, {window.x + window.width - 280, top + 9, 260, 26}, {180, 186, 196});
    DrawGlyphRow(raster, window.x + window.width - 268, top + 27, 120, 8, kMuted, random);
}

void DrawSidebar(img::Raster& raster, Rect area, Random& random)
{
    FillRect(raster, area, {232, 235, 240});
    FillRect(raster, {area.x + area.width - 1, area.y, 1, area.height}, {204, 208, 216});
    // Rows continue while the baseline is more than 10 pixels above the area's bottom. A height of
    // 200 gives baselines at 40, 70, 100, 130 and 160; 190 fails the test.
    for (int row = 0; area.y + 40 + row * 30 < area.y + area.height - 10; ++row) {
        const int baseline = area.y + 40 + row * 30;
        // The band of the selected row goes down before its icon and text, which would otherwise
        // be covered.
        if (row == 3)
            FillRect(raster, {area.x + 6, baseline - 20, area.width - 12, 28}, {206, 222, 246});
        FillRect(raster, {area.x + 14, baseline - 13, 14, 14}, row % 4 == 0 ? kAccent : kMuted);
        DrawGlyphRow(raster, area.x + 38, baseline, area.width - 60, 9, kText, random);
    }
}

void DrawDocument(img::Raster& raster, Rect area, uint64_t seed, Random& random)
{
    FillRect(raster, area, {255, 255, 255});
    const int margin = 48;
    DrawGlyphRow(raster, area.x + margin, area.y + 60, area.width / 2, 18, kText, random);
    // The baseline carries the layout down the page: nine lines move it from 104 to 338, the panel
    // starts 10 below that, and the closing text resumes 44 below the panel.
    int baseline = area.y + 104;
    for (int line = 0; line < 9; ++line, baseline += 26)
        DrawGlyphRow(raster, area.x + margin, baseline, area.width - 2 * margin - (line == 8 ? 300 : 0), 10, kText,
                     random);

    // A chart panel beside a photo inset.
    const Rect panel{area.x + margin, baseline + 10, (area.width - 3 * margin) / 2, 300};
    VerticalGradient(raster, panel, {250, 252, 255}, {222, 232, 248});
    FrameRect(raster, panel, {190, 196, 210});
    for (int bar = 0; bar < 9; ++bar) {
        const int barHeight = 40 + static_cast<int>(random.Below(220));
        // Multiplying before dividing spreads the rounding over the bars. In a panel 500 wide the
        // last bar starts at 20 + 8 * 460 / 9 = 428 and is 41 wide, inside the right inset of 20.
        const Rect r{panel.x + 20 + bar * (panel.width - 40) / 9, panel.y + panel.height - 20 - barHeight,
                     (panel.width - 40) / 9 - 10, barHeight};
        VerticalGradient(raster, r, {90, 160, 240}, {30, 90, 190});
    }
    img::Raster photo;
    // A photo that cannot be drawn is not an error: its place stays white and the text below keeps
    // its position, which comes from the panel. DrawPhoto gets a seed of its own, so it takes
    // nothing from random.
    if (DrawPhoto(static_cast<uint32_t>(panel.width), 300, seed + 1000, photo) == img::Status::Ok)
        Blit(raster, photo, panel.x + panel.width + margin, panel.y);

    baseline = panel.y + panel.height + 44;
    for (; baseline < area.y + area.height - 20; baseline += 26)
        DrawGlyphRow(raster, area.x + margin, baseline, area.width - 2 * margin, 10, kText, random);
}

void DrawStatusBar(img::Raster& raster, Rect window, Random& random)
{
    const int top = window.y + window.height - 26;
    FillRect(raster, {window.x, top, window.width, 26}, {228, 230, 236});
    FillRect(raster, {window.x, top, window.width, 1}, {200, 204, 212});
    DrawGlyphRow(raster, window.x + 12, top + 18, 300, 8, kMuted, random);
}

}  // namespace

img::Status DrawScreenshot(uint32_t width, uint32_t height, uint64_t seed, img::Raster& out)
{
    if (const img::Status status = img::Raster::Allocate({width, height}, img::Layout::Bgr24, out);
        status != img::Status::Ok)
        return status;
    Random random(seed);
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);

    // Wallpaper: a diagonal two-colour gradient, then a top panel and a dock.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            PutPixel(out, x, y, Mix({24, 44, 88}, {120, 60, 130}, (double(x) / w + double(y) / h) / 2));
    FillRect(out, {0, 0, w, 28}, {20, 22, 28});
    DrawGlyphRow(out, 12, 19, 200, 8, {230, 230, 230}, random);
    DrawGlyphRow(out, w - 140, 19, 120, 8, {230, 230, 230}, random);
    for (int i = 0; i < 10; ++i) {
        // The tiles cover h - 62 to h - 14, below the window, which ends at h - 90, and its
        // shadow, which ends at h - 82.
        const Rect tile{w / 2 - 300 + i * 60, h - 62, 48, 48};
        VerticalGradient(out, tile, {double(80 + 17 * i), 140, double(220 - 15 * i)}, {40, double(60 + 9 * i), 110});
    }

    const Rect window{60, 60, w - 120, h - 150};
    // Drawn before the window, so only strips 6 wide at the right and 8 high at the bottom remain
    // visible.
    FillRect(out, {window.x + 6, window.y + 8, window.width, window.height}, {12, 16, 30});  // shadow
    FillRect(out, window, kWindowBackground);
    DrawTitleBar(out, window, random);
    DrawToolbar(out, window, random);
    const int bodyTop = window.y + 78;
    // Subtracts the title bar and toolbar (34 + 44) above and the 26 rows of the status bar below.
    const int bodyHeight = window.height - 78 - 26;
    DrawSidebar(out, {window.x, bodyTop, 240, bodyHeight}, random);
    DrawDocument(out, {window.x + 260, bodyTop + 20, window.width - 280, bodyHeight - 20}, seed, random);
    DrawStatusBar(out, window, random);
    // The outline comes last because the bars and the sidebar fill right up to the window's edges
    // and would paint over it.
    FrameRect(out, window, {150, 156, 170});
    return img::Status::Ok;
}

}  // namespace examples
