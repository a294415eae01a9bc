/*
 * Checks the resampler, the orientation step and the target-size calculation on synthetic rasters.
 * MakeRaster and Noise build the input, ResampleOk runs the call and expects success, and
 * PixelBytes flattens the result so that whole images can be compared. The tests look at filtering
 * quality, at identical output for different thread counts and task runners, and at failures that
 * must leave the output empty. The runner test alone uses shared state: runners park helpers or
 * threads in globals, which it must empty after each case.
 */
#include "platform/imaging/resample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using img::Layout;
using img::Raster;
using img::Size;
using img::Status;

// A raster with rows of its own, each pixel filled by pixel(x, y, channel).
template <typename Fill>
Raster MakeRaster(Size size, Layout layout, Fill pixel)
{
    Raster raster;
    EXPECT_EQ(Raster::Allocate(size, layout, raster), Status::Ok);
    const uint32_t bpp = img::BytesPerPixel(layout);
    // The order of the calls is fixed: by row, then column, then channel. Noise depends on it,
    // since its fill function advances a seed at each call.
    for (uint32_t y = 0; y < size.height; ++y)
        for (uint32_t x = 0; x < size.width; ++x)
            for (uint32_t c = 0; c < bpp; ++c)
                raster.Row(y)[x * bpp + c] = pixel(x, y, c);
    return raster;
}

// The lambda changes this function's own copy of the seed, which is still alive because MakeRaster
// finishes filling before it returns.
Raster Noise(Size size, Layout layout, uint32_t seed)
{
    return MakeRaster(size, layout, [&](uint32_t, uint32_t, uint32_t) {
        seed = seed * 1664525u + 1013904223u;
        return uint8_t(seed >> 24);
    });
}

// Padding is left out, so two rasters compare equal whatever lies between the end of a row and its
// stride.
std::vector<uint8_t> PixelBytes(const Raster& raster)
{
    std::vector<uint8_t> bytes;
    for (uint32_t y = 0; y < raster.Height(); ++y) {
        const auto row = raster.RowPixels(y);
        bytes.insert(bytes.end(), row.begin(), row.end());
    }
    return bytes;
}

// A failed call is recorded but does not stop the caller, which then goes on with whatever out
// holds. Without a runner the options carry a null pointer.
Raster ResampleOk(const Raster& in, Size to, unsigned threads = 1, img::TaskRunner* run = nullptr)
{
    Raster out;
    img::ResampleOptions options;
    options.threads = threads;
    options.run = run;
    EXPECT_EQ(img::Resample(in, to, options, out), Status::Ok);
    return out;
}

TEST(ImagingResample, OneToOneIsAnExactCopy)
{
    for (const Layout layout : {Layout::Bgr24, Layout::Bgra32, Layout::Cmyk32}) {
        Raster in = Noise({7, 5}, layout, 11);
        in.SetResolution({300, 200});
        const Raster out = ResampleOk(in, {7, 5});
        EXPECT_EQ(PixelBytes(out), PixelBytes(in));
        // Equal bytes are not enough: a different row address shows that the result has storage of
        // its own instead of sharing the input's.
        EXPECT_NE(out.Row(0), in.Row(0));
        EXPECT_EQ(out.GetResolution().x, 300);
        EXPECT_EQ(out.GetResolution().y, 200);
    }
}

struct FlatCase {
    Layout layout;
    Size from;
    Size to;
};

// A flat colour stays exactly flat at every size, borders included: edge pixels are replicated,
// never blended with an empty target, and the weights sum to exactly one.
TEST(ImagingResample, FlatColourStaysFlatAtEverySize)
{
    const FlatCase cases[] = {
        {Layout::Bgr24, {40, 30}, {7, 5}},    {Layout::Bgr24, {5, 4}, {23, 17}},   {Layout::Bgr24, {2, 2}, {9, 9}},
        {Layout::Bgr24, {1, 1}, {5, 3}},      {Layout::Bgr24, {333, 3}, {1, 1}},   {Layout::Bgr24, {100, 50}, {100, 7}},
        {Layout::Bgr24, {9, 1000}, {31, 11}}, {Layout::Cmyk32, {64, 48}, {13, 9}}, {Layout::Bgra32, {64, 48}, {13, 9}},
        {Layout::Bgra32, {6, 6}, {17, 19}},   {Layout::Bgra32, {1000, 3}, {1, 1}},
    };
    // Bgr24 uses the first three values only. Kept in 8 bits, 200 premultiplied by alpha 9 is 200
    // * 9 / 255 = 7.06, stored as 7, and comes back as 7 * 255 / 9 = 198, so intermediate values
    // need more precision than a byte.
    const uint8_t colour[4] = {200, 17, 255, 9};  // alpha 9 puts premultiplied precision to the test
    for (const FlatCase& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.layout) << " " << c.from.width << "x" << c.from.height << " to "
                                        << c.to.width << "x" << c.to.height);
        const Raster in = MakeRaster(c.from, c.layout, [&](uint32_t, uint32_t, uint32_t ch) { return colour[ch]; });
        const Raster out = ResampleOk(in, c.to);
        ASSERT_EQ(out.GetSize(), c.to);
        ASSERT_EQ(out.GetLayout(), c.layout);
        const uint32_t bpp = img::BytesPerPixel(c.layout);
        for (uint32_t y = 0; y < c.to.height; ++y)
            for (uint32_t x = 0; x < c.to.width; ++x)
                ASSERT_EQ(std::memcmp(out.Row(y) + x * bpp, colour, bpp), 0) << "at " << x << "," << y;
    }
}

// Opaque red beside transparent black: filtered premultiplied, every visible pixel stays pure red.
TEST(ImagingResample, AlphaEdgeHasNoDarkHalo)
{
    // Columns 0 to 16 are opaque red and 17 to 39 are zero in all channels. At 13 columns wide the
    // edge lands at 17 * 13 / 40 = 5.5, inside an output pixel, which forces a mix of both sides.
    const Raster in = MakeRaster({40, 10}, Layout::Bgra32, [](uint32_t x, uint32_t, uint32_t ch) -> uint8_t {
        if (x >= 17)
            return 0;
        return ch == 2 || ch == 3 ? 255 : 0;
    });
    for (const Size to : {Size{13, 3}, Size{97, 23}}) {
        const Raster out = ResampleOk(in, to);
        uint32_t partlyTransparent = 0;
        for (uint32_t y = 0; y < to.height; ++y)
            for (uint32_t x = 0; x < to.width; ++x) {
                const uint8_t* p = out.Row(y) + x * 4;
                // A fully transparent pixel shows no colour, so its colour bytes are not checked.
                if (p[3] == 0)
                    continue;
                partlyTransparent += p[3] < 255;
                EXPECT_EQ(p[0], 0);
                EXPECT_EQ(p[1], 0);
                EXPECT_EQ(p[2], 255) << "at " << x << "," << y << " alpha " << int(p[3]);
            }
        // Without this the test could pass on opaque pixels alone and say nothing about the edge.
        EXPECT_GT(partlyTransparent, 0u);
    }
}

// A reduction filters first: one-pixel stripes average out instead of aliasing.
TEST(ImagingResample, ReductionPrefiltersFineDetail)
{
    // Neighbours alternate between 0 and 255 along both axes, so the mean is 127.5 and the bounds
    // below allow about ten levels either way. Taking every fourth pixel unfiltered would keep x +
    // y at one parity and give a solid black or white image.
    const Raster in = MakeRaster({400, 300}, Layout::Bgr24,
                                 [](uint32_t x, uint32_t y, uint32_t) -> uint8_t { return (x + y) % 2 ? 255 : 0; });
    for (const Size to : {Size{100, 75}, Size{37, 29}, Size{160, 120}}) {
        const Raster out = ResampleOk(in, to);
        const auto bytes = PixelBytes(out);
        const auto [low, high] = std::minmax_element(bytes.begin(), bytes.end());
        EXPECT_GE(*low, 118) << to.width;
        EXPECT_LE(*high, 137) << to.width;
    }
}

// Each target shrinks one axis and enlarges the other. A count of 1000 exceeds the rows of the
// source and of both targets, so there are more threads than rows to share out.
TEST(ImagingResample, SameBytesForAnyThreadCount)
{
    for (const Layout layout : {Layout::Bgr24, Layout::Bgra32}) {
        const Raster in = Noise({257, 123}, layout, 5);
        for (const Size to : {Size{61, 200}, Size{500, 41}}) {
            const auto single = PixelBytes(ResampleOk(in, to, 1));
            EXPECT_EQ(PixelBytes(ResampleOk(in, to, 4)), single);
            EXPECT_EQ(PixelBytes(ResampleOk(in, to, 7)), single);
            EXPECT_EQ(PixelBytes(ResampleOk(in, to, 1000)), single);
        }
    }
}

// Runners of each kind a caller may hand in; helpers they keep run only when the test says.
std::mutex g_runnerMutex;
// Filled by HoldingRunner under g_runnerMutex and emptied by the test, which runs the helpers
// itself.
std::vector<std::function<void()>> g_heldHelpers;
// Each thread in here must be joined before it is destroyed, because destroying a joinable
// std::thread terminates the process.
std::vector<std::thread> g_helperThreads;

// Returning false declines the helper, and the resampler has to finish the work without it.
bool RefusingRunner(std::function<void()>&&) noexcept { return false; }

// The helper has run to its end on the calling thread before the resampler regains control.
bool InlineRunner(std::function<void()>&& helper) noexcept
{
    helper();
    return true;
}

// Reports success although nothing has run. The test releases the helpers only after the resampler
// returns, so a resampler that waited for each accepted helper to start would hang here.
bool HoldingRunner(std::function<void()>&& helper) noexcept
{
    std::lock_guard lock(g_runnerMutex);
    g_heldHelpers.push_back(std::move(helper));
    return true;
}

// The helper may start before this function returns and runs alongside the caller; the lock guards
// only the vector.
bool ThreadRunner(std::function<void()>&& helper) noexcept
{
    std::lock_guard lock(g_runnerMutex);
    g_helperThreads.emplace_back(std::move(helper));
    return true;
}

TEST(ImagingResample, SameBytesWhateverTheRunnerDoesWithTheHelpers)
{
    struct Case {
        const char* name;
        img::TaskRunner* run;
    };
    const Case cases[] = {{.name = "refusing", .run = RefusingRunner},
                          {.name = "inline", .run = InlineRunner},
                          {.name = "holding until after the call", .run = HoldingRunner},
                          {.name = "a thread each", .run = ThreadRunner}};
    const Raster in = Noise({257, 123}, Layout::Bgr24, 5);
    const Size to{61, 200};
    const auto single = PixelBytes(ResampleOk(in, to, 1));
    for (const Case& c : cases) {
        EXPECT_EQ(PixelBytes(ResampleOk(in, to, 6, c.run)), single) << c.name;
        // Helpers that run after the call find nothing left and touch nothing of it.
        std::vector<std::function<void()>> held;
        std::vector<std::thread> threads;
        {
            // Swapping under the lock leaves both globals empty for the next case and lets the
            // helpers run without the mutex held.
            std::lock_guard lock(g_runnerMutex);
            held.swap(g_heldHelpers);
            threads.swap(g_helperThreads);
        }
        // ResampleOk has returned by now, so the options it passed and the raster it produced are
        // already gone.
        for (std::function<void()>& helper : held)
            helper();
        for (std::thread& thread : threads)
            thread.join();
    }
}

// Resolution scales with each axis separately, which keeps the physical size: 300 * 200 / 400 =
// 150 across and 300 * 100 / 300 = 100 down.
TEST(ImagingResample, ResolutionFollowsTheSize)
{
    Raster in = Noise({400, 300}, Layout::Bgr24, 3);
    in.SetResolution({300, 300});
    const Raster out = ResampleOk(in, {200, 100});
    EXPECT_DOUBLE_EQ(out.GetResolution().x, 150);
    EXPECT_DOUBLE_EQ(out.GetResolution().y, 100);
}

TEST(ImagingResample, CancelAndBadArgumentsLeaveNoResult)
{
    const Raster in = Noise({64, 64}, Layout::Bgr24, 9);
    std::atomic<uint8_t> cancel{1};
    img::ResampleOptions options;
    options.threads = 4;
    options.cancel = &cancel;
    Raster out;
    EXPECT_EQ(img::Resample(in, {10, 10}, options, out), Status::Cancelled);
    // A target of the source's own size must heed the flag too, even though it needs no filtering.
    EXPECT_EQ(img::Resample(in, {64, 64}, options, out), Status::Cancelled);
    EXPECT_TRUE(out.Empty());

    // Clearing the flag lets the following calls reach the argument checks. The same out is
    // reused, so the last expectation covers all three.
    cancel = 0;
    EXPECT_EQ(img::Resample(Raster{}, {10, 10}, options, out), Status::InvalidArgument);
    EXPECT_EQ(img::Resample(in, {0, 10}, options, out), Status::InvalidArgument);
    EXPECT_EQ(img::Resample(in, {1u << 20, 1u << 20}, options, out), Status::TooLarge);
    EXPECT_TRUE(out.Empty());
}

// Two neighbouring corners are enough to tell the eight orientations apart: the first fixes the
// position, the second the direction of the stored top row.
struct OrientationCase {
    uint8_t orientation;
    Size size;
    std::array<uint32_t, 2> topLeftGoesTo;  // where the stored top-left pixel lands
    std::array<uint32_t, 2> topRightGoesTo;  // and the stored top-right one
};

TEST(ImagingResample, OrientationTurnsThePixelsUpright)
{
    // Stored 3 × 2, every pixel distinct.
    Raster in = MakeRaster({3, 2}, Layout::Bgr24,
                           [](uint32_t x, uint32_t y, uint32_t c) { return uint8_t(10 * (y * 3 + x) + c); });
    // Unequal values reveal whether the two resolutions change places along with the axes.
    in.SetResolution({300, 72});
    const OrientationCase cases[] = {
        {1, {3, 2}, {0, 0}, {2, 0}}, {2, {3, 2}, {2, 0}, {0, 0}}, {3, {3, 2}, {2, 1}, {0, 1}},
        {4, {3, 2}, {0, 1}, {2, 1}}, {5, {2, 3}, {0, 0}, {0, 2}}, {6, {2, 3}, {1, 0}, {1, 2}},
        {7, {2, 3}, {1, 2}, {1, 0}}, {8, {2, 3}, {0, 2}, {0, 0}},
    };
    // For orientation 6 the 3 x 2 input becomes 2 x 3: the stored top-left pixel lands at column
    // 1, row 0 and the top-right one at column 1, row 2, so the top row now runs down the right
    // edge.
    for (const OrientationCase& c : cases) {
        SCOPED_TRACE(int(c.orientation));
        Raster out;
        ASSERT_EQ(img::ApplyOrientation(in, c.orientation, out), Status::Ok);
        ASSERT_EQ(out.GetSize(), c.size);
        // Targets are given as column and row, so the row index comes second and the column is
        // multiplied by 3 bytes per pixel. The offset of 6 on the next line is the third stored
        // pixel.
        EXPECT_EQ(std::memcmp(out.Row(c.topLeftGoesTo[1]) + 3 * c.topLeftGoesTo[0], in.Row(0), 3), 0);
        EXPECT_EQ(std::memcmp(out.Row(c.topRightGoesTo[1]) + 3 * c.topRightGoesTo[0], in.Row(0) + 6, 3), 0);
        // A width of 3 means that the axes kept their places, so x stays 300; in the turned cases
        // x takes the former y value, 72.
        EXPECT_EQ(out.GetResolution().x, c.size.width == 3 ? 300 : 72);
    }
    Raster out;
    // Valid orientations run from 1 to 8, and these are the values just outside.
    EXPECT_EQ(img::ApplyOrientation(in, 0, out), Status::InvalidArgument);
    EXPECT_EQ(img::ApplyOrientation(in, 9, out), Status::InvalidArgument);
}

// A zero side of the box sets no bound when exact is false; when it is true, that side keeps the
// source's length. Exact sizes may therefore change the aspect, as 400 x 300 with box 100 x 0
// gives 100 x 300.
struct FitCase {
    Size source;
    Size box;
    bool exact;
    Size expected;
};

TEST(ImagingResample, FitTargetKeepsTheAspectAndNeverEnlarges)
{
    // The tighter side decides: 1000 x 500 in 400 x 100 allows factors of 0.4 and 0.2, and 0.2
    // gives 200 x 100. For 999 x 333 in 100 x 100 the height is 333 * 100 / 999 = 33.3, cut to 33.
    // For 100000 x 10 it would be 0.01 and is raised to 1.
    const FitCase cases[] = {
        {{1600, 1200}, {800, 0}, false, {800, 600}},
        {{400, 300}, {800, 0}, false, {400, 300}},  // fits: keeps its size
        {{400, 300}, {800, 600}, false, {400, 300}},  // fits: not enlarged
        {{1000, 500}, {200, 200}, false, {200, 100}},
        {{1000, 500}, {400, 100}, false, {200, 100}},
        {{500, 1000}, {0, 300}, false, {150, 300}},
        {{999, 333}, {100, 100}, false, {100, 33}},  // truncated toward zero
        {{100000, 10}, {100, 100}, false, {100, 1}},  // never below one pixel
        {{400, 300}, {100, 100}, true, {100, 100}},
        {{400, 300}, {100, 0}, true, {100, 300}},
        {{400, 300}, {0, 0}, false, {400, 300}},
        {{400, 300}, {0, 0}, true, {400, 300}},
    };
    for (const FitCase& c : cases)
        EXPECT_EQ(img::FitTarget(c.source, c.box, c.exact), c.expected)
            << c.source.width << "x" << c.source.height << " in " << c.box.width << "x" << c.box.height;
}

}  // namespace
