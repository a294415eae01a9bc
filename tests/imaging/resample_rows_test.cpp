// The resampler over rows read in order: the same bytes as over the whole raster, every row read
// once and in order, and a source's failure or a cancel ending it without a result.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "imaging/support/pixel_bytes.h"
#include "platform/imaging/resample.h"

namespace {

using imagingtest::PixelBytes;
using img::Layout;
using img::Raster;
using img::Size;
using img::Status;

// The seed runs on from byte to byte, so equal arguments give equal noise. Only pixel bytes are
// filled, not row padding. EXPECT is used because the ASSERT macros need a function that returns
// void.
Raster Noise(Size size, Layout layout, uint32_t seed)
{
    Raster raster;
    EXPECT_EQ(Raster::Allocate(size, layout, raster), Status::Ok);
    for (uint32_t y = 0; y < size.height; ++y)
        for (uint8_t& byte : std::span(raster.Row(y), raster.RowPixels(y).size())) {
            seed = seed * 1664525u + 1013904223u;
            byte = uint8_t(seed >> 24);
        }
    return raster;
}

// The rows of a raster, handed out as a decoder would; a read out of order or beyond the end
// fails the test. Fails with failure once failAt rows were read.
class RasterRows final : public img::RowSource {
public:
    // With the default failAt the end of the raster is what stops the reading. The raster is held
    // by reference and must outlive this source.
    explicit RasterRows(const Raster& raster, uint32_t failAt = UINT32_MAX, Status failure = Status::Corrupt)
        : m_raster(raster), m_failAt(failAt), m_failure(failure)
    {}
    Size GetSize() const noexcept override { return m_raster.GetSize(); }
    Layout GetLayout() const noexcept override { return m_raster.GetLayout(); }
    // m_next carries over between calls, so successive calls continue down the raster however many
    // rows each one asks for. Every pointer passed in needs room for one row of pixel bytes.
    Status Read(std::span<uint8_t* const> rows) noexcept override
    {
        // This only records a test failure and goes on; the bound in the loop is what keeps the
        // copy inside the raster.
        EXPECT_LE(m_next + rows.size(), m_raster.Height());
        for (uint8_t* row : rows) {
            // Rows before the failing one are already copied by then. With failAt 250, rows 0 to
            // 249 are delivered, m_next stays at 250 and a further call fails at the same place.
            if (m_next == m_failAt || m_next >= m_raster.Height())
                return m_failure;
            std::copy_n(m_raster.Row(m_next), m_raster.RowPixels(m_next).size(), row);
            ++m_next;
        }
        return Status::Ok;
    }
    // The count only grows, one for each row copied, so a value equal to the height means that
    // each row was handed out exactly once.
    uint32_t RowsRead() const noexcept { return m_next; }

private:
    const Raster& m_raster;
    uint32_t m_next = 0;
    uint32_t m_failAt;
    Status m_failure;
};

// One parameter set of the suite. The name becomes part of the test name, so it must be unique and
// made of letters, digits and underscores.
struct RowsCase {
    const char* name;
    Layout layout;
    Size from;
    Size to;
    unsigned threads;
};

class ResampleRowsTest : public testing::TestWithParam<RowsCase> {};

// The whole-raster resampler supplies the expected bytes, so this proves that both paths agree,
// not that either filters well.
TEST_P(ResampleRowsTest, SameBytesAndResolutionAsTheWholeRasterWithEveryRowReadOnce)
{
    const RowsCase& c = GetParam();
    Raster in = Noise(c.from, c.layout, 7);
    // The axes differ so that swapping them would show.
    in.SetResolution({300, 200});
    img::ResampleOptions options;
    options.threads = c.threads;
    Raster whole;
    ASSERT_EQ(img::Resample(in, c.to, options, whole), Status::Ok);

    // A row source reports only size and layout, which is why the resolution is passed separately
    // below.
    RasterRows rows(in);
    Raster streamed;
    ASSERT_EQ(img::ResampleRows(rows, in.GetResolution(), c.to, options, streamed), Status::Ok);
    EXPECT_EQ(rows.RowsRead(), c.from.height);
    EXPECT_EQ(streamed.GetSize(), c.to);
    EXPECT_EQ(PixelBytes(streamed), PixelBytes(whole));
    EXPECT_DOUBLE_EQ(streamed.GetResolution().x, whole.GetResolution().x);
    EXPECT_DOUBLE_EQ(streamed.GetResolution().y, whole.GetResolution().y);
}

// The cases cross reductions, enlargements and single-axis changes with different thread counts.
// In the third, 2000 rows become 7, so each output row draws on roughly 286 source rows.
INSTANTIATE_TEST_SUITE_P(ImagingResampleRows, ResampleRowsTest,
                         testing::Values(RowsCase{"HalvedInManyBlocks", Layout::Bgr24, {301, 1500}, {150, 750}, 3},
                                         RowsCase{"ToATenthAlone", Layout::Bgr24, {97, 900}, {10, 90}, 1},
                                         // One window is longer than a band's least rows: the block holds it whole.
                                         RowsCase{"WindowsLongerThanABand", Layout::Bgr24, {40, 2000}, {40, 7}, 4},
                                         RowsCase{"PremultipliedAlpha", Layout::Bgra32, {123, 401}, {50, 77}, 2},
                                         RowsCase{"Cmyk", Layout::Cmyk32, {64, 300}, {33, 100}, 5},
                                         RowsCase{"Enlarged", Layout::Bgr24, {9, 13}, {40, 61}, 3},
                                         RowsCase{"WidthOnly", Layout::Bgr24, {200, 150}, {70, 150}, 2},
                                         RowsCase{"HeightOnlyTaller", Layout::Bgr24, {60, 80}, {60, 500}, 8},
                                         RowsCase{"OwnSize", Layout::Bgra32, {31, 17}, {31, 17}, 2},
                                         RowsCase{"OneRowOut", Layout::Bgr24, {50, 333}, {25, 1}, 3}),
                         [](const testing::TestParamInfo<RowsCase>& test) { return std::string(test.param.name); });

TEST(ImagingResampleRows, ASourceFailureOrACancelEndsItWithoutAResult)
{
    const Raster in = Noise({80, 600}, Layout::Bgr24, 3);
    img::ResampleOptions options;
    options.threads = 3;
    // The failure falls on the first row, the second, one in the middle and the last of the 600.
    for (const uint32_t failAt : {0u, 1u, 250u, 599u}) {
        RasterRows rows(in, failAt, Status::Corrupt);
        Raster out;
        EXPECT_EQ(img::ResampleRows(rows, {}, {40, 300}, options, out), Status::Corrupt) << failAt;
        EXPECT_TRUE(out.Empty()) << failAt;
        // The second run asks for the source's own size, where nothing needs scaling, and uses
        // another status to show that the source's own failure is passed on unchanged.
        RasterRows same(in, failAt, Status::OutOfMemory);
        EXPECT_EQ(img::ResampleRows(same, {}, {80, 600}, options, out), Status::OutOfMemory) << failAt;
        EXPECT_TRUE(out.Empty()) << failAt;
    }

    // The flag is set before the call starts, so the outcome does not depend on timing.
    std::atomic<uint8_t> cancel{1};
    options.cancel = &cancel;
    RasterRows rows(in);
    Raster out;
    EXPECT_EQ(img::ResampleRows(rows, {}, {40, 300}, options, out), Status::Cancelled);
    EXPECT_TRUE(out.Empty());
    // With the flag still set, Cancelled could hide the argument errors expected next.
    cancel = 0;
    EXPECT_EQ(img::ResampleRows(rows, {}, {0, 300}, options, out), Status::InvalidArgument);
    EXPECT_EQ(img::ResampleRows(rows, {}, {1u << 20, 1u << 20}, options, out), Status::TooLarge);
    EXPECT_TRUE(out.Empty());
}

}  // namespace
