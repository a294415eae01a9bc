// The PDF image pass at the qualities a user picks: a photograph and line art, each drawn smaller
// than its pixels, shrink at every quality, reload, and look on a 50 dpi page as they did.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "platform/imaging/resample.h"
#include "slimming/support/pdf_slimming_fixture.h"

namespace pdfslimtest {
namespace {

// At 25 dB the mean squared error is 255² / 10^2.5, about 206, which is a typical error of about
// 14 levels out of 255.
constexpr double kLeastPagePsnr = 25.0;  // dB, at 50 dpi
constexpr double kPageDpi = 50.0;

// The defaults are filled in first and the two fields set after, since the other order would
// overwrite them.
TrimoraParamForDocument QualityRecord(DWORD quality)
{
    TrimoraParamForDocument record;
    InitDocumentParamRecord(&record);
    record.TargetDataType = DataTypePdf;
    record.NewQuality = quality;
    return record;
}

// A fixed function of position and seed, so the pictures, and with them the sizes and PSNR values,
// are the same in every run. The unsigned products wrap by design.
uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed)
{
    uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// Smooth noise in [0, 1) with features about cell pixels wide.
double ValueNoise(double x, double y, double cell, uint32_t seed)
{
    // Blends the hashed values at the four surrounding grid corners. With x = 50 and cell = 40, fx
    // is 1.25, so the corners are columns 1 and 2, and the fraction 0.25 is eased to 0.156.
    // Coordinates must not be negative, because they are converted to unsigned.
    const double fx = x / cell, fy = y / cell;
    const auto ix = static_cast<uint32_t>(fx), iy = static_cast<uint32_t>(fy);
    const auto smooth = [](double t) { return t * t * (3 - 2 * t); };
    const double tx = smooth(fx - ix), ty = smooth(fy - iy);
    // The low 16 bits divided by 65536 give a value from 0 to just under 1, and blending cannot
    // leave that range.
    const auto at = [&](uint32_t dx, uint32_t dy) { return (Hash(ix + dx, iy + dy, seed) & 0xFFFF) / 65536.0; };
    const double top = at(0, 0) + (at(1, 0) - at(0, 0)) * tx;
    const double bottom = at(0, 1) + (at(1, 1) - at(0, 1)) * tx;
    return top + (bottom - top) * ty;
}

// Rounds and then limits, so shading and grain may overshoot: 260.4 becomes 255 and -3 becomes 0
// instead of wrapping.
uint8_t Sample(double value) { return static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L)); }

// Takes red, green, blue but stores blue first, as the Bgr24 layout needs. It does not check the
// position; Ink does that for drawing that may run over the edge.
void Put(img::Raster& raster, uint32_t x, uint32_t y, double r, double g, double b)
{
    uint8_t* pixel = raster.Row(y) + 3 * x;
    pixel[0] = Sample(b);
    pixel[1] = Sample(g);
    pixel[2] = Sample(r);
}

// A landscape: sky shading towards the horizon, a textured field, a sun, a tree and a red ball
// with soft edges, and sensor grain.
img::Raster Photograph(uint32_t width, uint32_t height)
{
    img::Raster raster;
    // EXPECT and not ASSERT, because ASSERT can only be used in functions that return void.
    EXPECT_EQ(img::Raster::Allocate({width, height}, img::Layout::Bgr24, raster), img::Status::Ok);
    struct Disk {
        double x, y, radius, r, g, b;
    };
    // Centres are fractions of the width and height, and radii fractions of the width: 0.07 is 63
    // pixels in a picture 900 wide. Later disks are painted over earlier ones.
    const Disk disks[] = {
        {0.8, 0.18, 0.07, 255, 236, 170}, {0.3, 0.45, 0.16, 40, 95, 35}, {0.62, 0.78, 0.06, 200, 30, 30}};
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const double u = double(x) / width, v = double(y) / height;
            double r, g, b;
            // The horizon lies at 55 per cent of the height, row 330 of 600.
            if (v < 0.55) {
                const double cloud = ValueNoise(x, y, 40, 3);
                r = 70 + 110 * v + 60 * cloud;
                g = 120 + 90 * v + 50 * cloud;
                b = 210 + 30 * v;
            } else {
                // The weights add up to 1, so the texture stays below 1: broad patches with finer
                // detail on top.
                const double texture = 0.6 * ValueNoise(x, y, 24, 5) + 0.4 * ValueNoise(x, y, 5, 7);
                r = 60 + 90 * texture;
                g = 110 + 80 * texture - 30 * (v - 0.55);
                b = 40 + 40 * texture;
            }
            for (const Disk& d : disks) {
                const double distance = std::hypot((u - d.x) * width, (v - d.y) * height);
                // Gives an edge two pixels wide: full cover one pixel inside the radius, one half
                // on it, and none one pixel outside.
                const double cover = std::clamp(d.radius * width - distance + 1.0, 0.0, 2.0) / 2;
                const double shade = 0.8 + 0.4 * ValueNoise(x, y, 6, 11);
                r += (d.r * shade - r) * cover;
                g += (d.g * shade - g) * cover;
                b += (d.b * shade - b) * cover;
            }
            // From -4 to 4. The cast to int comes before the subtraction, which would wrap in
            // unsigned arithmetic. All three channels get the same grain, so it changes brightness
            // and not colour.
            const double grain = int(Hash(x, y, 13) % 9) - 4;
            Put(raster, x, y, r + grain, g + grain, b + grain);
        }
    }
    return raster;
}

// Capitals of a 5 x 7 pixel font, one string of five columns per row.
struct Glyph {
    char letter;
    std::array<const char*, 7> rows;
};
constexpr Glyph kGlyphs[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'I', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
};

// Drops points to the right of or below the raster, so the text and line loops need no clipping of
// their own.
void Ink(img::Raster& raster, uint32_t x, uint32_t y)
{
    if (x < raster.Width() && y < raster.Height())
        Put(raster, x, y, 20, 20, 30);
}

// Text whose strokes are scale pixels wide, from (x, y) at the top left.
void DrawText(img::Raster& raster, const char* text, uint32_t x, uint32_t y, uint32_t scale)
{
    // Each letter takes five columns and a blank one. The step is in the loop header, so a
    // character without a glyph, such as the space, still moves the position on.
    for (; *text; ++text, x += 6 * scale) {
        const auto glyph =
            std::find_if(std::begin(kGlyphs), std::end(kGlyphs), [&](const Glyph& g) { return g.letter == *text; });
        if (glyph == std::end(kGlyphs))
            continue;
        for (uint32_t row = 0; row < 7; ++row)
            for (uint32_t column = 0; column < 5; ++column)
                if (glyph->rows[row][column] == '#')
                    for (uint32_t dy = 0; dy < scale; ++dy)
                        for (uint32_t dx = 0; dx < scale; ++dx)
                            Ink(raster, x + column * scale + dx, y + row * scale + dy);
    }
}

// A scanned form: lines of text in three sizes, a table of one-pixel rules and a thin diagonal,
// dark on slightly grainy paper.
img::Raster LineArt(uint32_t width, uint32_t height)
{
    img::Raster raster;
    EXPECT_EQ(img::Raster::Allocate({width, height}, img::Layout::Bgr24, raster), img::Status::Ok);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const double grain = int(Hash(x, y, 17) % 7) - 3;
            Put(raster, x, y, 246 + grain, 244 + grain, 236 + grain);
        }
    // With these scales the text ends at a top of 220: from 16, three lines of 30 pixels and a gap
    // of 8 give 114, then 182, then 220.
    const uint32_t scales[] = {3, 2, 1};
    uint32_t top = 16;
    for (uint32_t scale : scales) {
        for (uint32_t line = 0; line < 3; ++line, top += 10 * scale)
            DrawText(raster, "TRIMORA SORTS MORE ITEMS", 16, top, scale);
        top += 8;
    }
    // For a height of 560 the table runs from row 228 to row 544. The raster must be more than 16
    // pixels wide and high, or the unsigned subtractions here and below wrap.
    const uint32_t tableTop = top + 8, tableBottom = height - 16;
    for (uint32_t y = tableTop; y <= tableBottom; y += 24)
        for (uint32_t x = 16; x < width - 16; ++x)
            Ink(raster, x, y);
    for (uint32_t x = 16; x < width - 16; x += 96)
        for (uint32_t y = tableTop; y <= tableBottom; ++y)
            Ink(raster, x, y);
    for (uint32_t x = 0; x < width; ++x)
        Ink(raster, x, x * height / width);
    return raster;
}

// PSNR of two BGR rasters of one size.
double Psnr(const img::Raster& a, const img::Raster& b)
{
    // Rasters of different sizes are reported and score 0, which no lower limit accepts, and the
    // loops below never read past a shorter row.
    EXPECT_EQ(a.GetSize(), b.GetSize());
    if (a.GetSize() != b.GetSize())
        return 0;
    double squares = 0;
    for (uint32_t y = 0; y < a.Height(); ++y) {
        const auto rowA = a.RowPixels(y), rowB = b.RowPixels(y);
        for (size_t i = 0; i < rowA.size(); ++i) {
            const double d = double(rowA[i]) - double(rowB[i]);
            squares += d * d;
        }
    }
    // Equal pictures would divide by zero below; infinity passes every lower limit.
    if (squares == 0)
        return std::numeric_limits<double>::infinity();
    // The mean is taken over three samples per pixel. Starting the product with a double keeps it
    // from overflowing 32 bits.
    return 10 * std::log10(255.0 * 255.0 * double(a.Width()) * a.Height() * 3 / squares);
}

img::Raster Resampled(const img::Raster& pixels, img::Size size)
{
    img::Raster out;
    EXPECT_EQ(img::Resample(pixels, size, {}, out), img::Status::Ok);
    return out;
}

// One image on a page, drawn at widthPt x heightPt points.
struct Scene {
    const char* name;
    img::Raster pixels;
    std::string stored;  // the image object
    uint32_t widthPt;
    uint32_t heightPt;

    // The matrix scales the unit square to the wanted points and moves it 36 points in from the
    // corner. The only image is object 5, hence /Im5.
    std::string Pdf() const
    {
        PageLayout layout;
        layout.images = {stored};
        layout.content =
            "q\n" + std::to_string(widthPt) + " 0 0 " + std::to_string(heightPt) + " 36 36 cm\n/Im5 Do\nQ\n";
        return PagePdf(layout);
    }

    // The area the image covers on a page drawn at 50 dpi.
    img::Size OnPage() const
    {
        return {static_cast<uint32_t>(std::lround(widthPt * kPageDpi / 72)),
                static_cast<uint32_t>(std::lround(heightPt * kPageDpi / 72))};
    }
};

class PdfSlimmingQualityTest : public PdfSlimmingTest {
protected:
    static std::vector<Scene> Scenes()
    {
        std::vector<Scene> scenes;
        img::Raster photo = Photograph(900, 600);
        // Encoded before the raster is moved into the scene on the next line, which would leave
        // nothing to encode.
        std::string photoObject = JpegImage(photo, 95);  // as a camera stores it
        // 900 pixels over 360 points are 180 per inch, and the form's 800 over 480 are 120, so
        // both scenes have more pixels than their use on the page needs.
        scenes.push_back({"photograph", std::move(photo), std::move(photoObject), 360, 240});
        img::Raster form = LineArt(800, 560);
        std::string formObject = FlateRgbImage(form);  // as a scanner without JPEG stores it
        scenes.push_back({"line art", std::move(form), std::move(formObject), 480, 336});
        return scenes;
    }
};

TEST_F(PdfSlimmingQualityTest, PhotographAndLineArtShrinkStayValidAndRenderWithin25DbAtEveryQuality)
{
    for (const Scene& scene : Scenes()) {
        const std::string pdf = scene.Pdf();
        // The source is reduced to page size once and serves as the reference for each quality, so
        // the score tells what a reader of the page would see.
        const img::Raster original = Resampled(scene.pixels, scene.OnPage());
        // Starts again for each scene. The qualities must stay in rising order, as each size is
        // compared with the one before.
        size_t previous = 0;
        for (const DWORD quality : {10u, 35u, 80u}) {
            SCOPED_TRACE(std::string(scene.name) + " at quality " + std::to_string(quality));
            const TrimoraParamForDocument record = QualityRecord(quality);
            ASSERT_EQ(Slim(pdf, &record), S_OK);
            const size_t size = Output().size();
            EXPECT_LT(size, pdf.size());
            EXPECT_GT(size, previous) << "a higher quality gives a larger file";
            previous = size;

            ComPtr<CPdfDocument> document = LoadOutput();
            EXPECT_EQ(document->GetPageCountEx(), 1);
            ComPtr<IPdfObject> image = ObjectOf(document.Get(), 5);
            ASSERT_TRUE(image);
            EXPECT_EQ(pdftest::ValueOf(image.Get(), "Filter"), "DCTDecode");
            const img::DecodedImage decoded = DecodedJpeg(image.Get());
            ASSERT_FALSE(decoded.raster.Empty());
            // The new JPEG may have fewer pixels than the source, so it is brought to the same
            // page size before the comparison.
            EXPECT_GE(Psnr(original, Resampled(decoded.raster, scene.OnPage())), kLeastPagePsnr);
        }
    }
}

// The quality is the user's choice: a JPEG that loses much against the pixels it was made from
// still replaces the larger stored stream.
TEST_F(PdfSlimmingQualityTest, AJpegThatLosesMuchStillReplacesALargerStream)
{
    // Held in a variable because the reference below points into it.
    const std::vector<Scene> scenes = Scenes();
    const Scene& scene = scenes[1];
    const TrimoraParamForDocument record = QualityRecord(10);
    ASSERT_EQ(Slim(scene.Pdf(), &record), S_OK);
    ComPtr<IPdfObject> image = ObjectOf(LoadOutput().Get(), 5);
    ASSERT_EQ(pdftest::ValueOf(image.Get(), "Filter"), "DCTDecode");
    const img::DecodedImage decoded = DecodedJpeg(image.Get());
    ASSERT_FALSE(decoded.raster.Empty());
    // Compared at the JPEG's own size and not at page size, where averaging would hide part of the
    // loss. This is an upper limit: it proves that the case really has a lossy result to accept.
    EXPECT_LT(Psnr(Resampled(scene.pixels, decoded.raster.GetSize()), decoded.raster), 30.0)
        << "the fixture no longer makes a JPEG that loses much";
}

}  // namespace
}  // namespace pdfslimtest
