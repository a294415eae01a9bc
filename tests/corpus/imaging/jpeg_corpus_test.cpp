// Real JPEG files decoded by the imaging layer and compared with djpeg's output for them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "corpus/support/tool_run.h"
#include "platform/imaging/decoded_image.h"

namespace {

using Bytes = std::vector<uint8_t>;

const std::string kDjpeg = "/usr/bin/djpeg";

std::string CorpusPath(const std::string& name) { return std::string(TRIMORA_IMAGE_CORPUS) + "/jpeg/" + name; }

// A path that cannot be opened gives an empty vector and no error, so callers check the result for
// emptiness.
Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

struct Pixmap {
    uint32_t width = 0;
    uint32_t height = 0;
    std::string rgb;  // width * height * 3 bytes, R G B
};

// A binary PPM (P6, maxval 255) as djpeg writes it.
bool ParsePpm(const std::string& data, Pixmap& out)
{
    std::istringstream header(data);
    std::string magic;
    unsigned maxval = 0;
    if (!(header >> magic >> out.width >> out.height >> maxval) || magic != "P6" || maxval != 255)
        return false;
    // After the last number tellg is just past its digits: in "P6\n4 2\n255\n" it is 10, and the
    // pixels start at 11. Skipping whitespace in general would swallow pixel bytes that happen to
    // equal a space or newline.
    const auto start = static_cast<size_t>(header.tellg()) + 1;  // one whitespace byte
    const size_t bytes = size_t{out.width} * out.height * 3;
    // The first comparison keeps the unsigned subtraction from wrapping. The data must then match
    // the size in the header exactly, so truncated output and trailing bytes both fail.
    if (start > data.size() || data.size() - start != bytes)
        return false;
    out.rgb = data.substr(start);
    return true;
}

// Returns the largest difference of any single channel. Both images must have the same size and
// ours must be Bgr24; the test asserts both before calling, as nothing is checked here.
int MostDifference(const img::Raster& ours, const Pixmap& theirs)
{
    int most = 0;
    for (uint32_t y = 0; y < ours.Height(); ++y) {
        const uint8_t* row = ours.Row(y);
        for (uint32_t x = 0; x < ours.Width(); ++x)
            for (size_t c = 0; c < 3; ++c) {
                // Ours is B G R and the reference R G B, so 2 - c pairs the channels: at x 1, y 1
                // of a 4-pixel-wide image, blue (c 0) is byte 17. The cast matters where char is
                // signed, as 200 would otherwise read as -56.
                const auto reference = static_cast<uint8_t>(theirs.rgb[(size_t{y} * theirs.width + x) * 3 + 2 - c]);
                most = std::max(most, std::abs(row[x * 3 + c] - reference));
            }
    }
    return most;
}

struct Case {
    const char* file;
    unsigned scale;  // M for M/8
};

class JpegCorpus : public testing::TestWithParam<Case> {};

TEST_P(JpegCorpus, MatchesDjpeg)
{
    if (access(kDjpeg.c_str(), X_OK) != 0)
        GTEST_SKIP() << "djpeg is not installed (libjpeg-turbo-progs)";
    const Case& c = GetParam();
    const std::string path = CorpusPath(c.file);
    const Bytes file = ReadFile(path);
    ASSERT_FALSE(file.empty()) << path;

    img::DecodedImage decoded;
    img::DecodeOptions options;
    img::JpegInfo info;
    ASSERT_EQ(img::ReadJpegInfo(file, info), img::Status::Ok);
    // Rounded up to whole pixels: a width of 227 at 4/8 gives (908 + 7) / 8 = 114. At 8/8 the
    // options stay at their defaults.
    if (c.scale != 8)
        options.minimumSize = {(info.size.width * c.scale + 7) / 8, (info.size.height * c.scale + 7) / 8};
    ASSERT_EQ(img::DecodeJpeg(file, options, decoded), img::Status::Ok);
    ASSERT_EQ(decoded.raster.GetLayout(), img::Layout::Bgr24);

    // djpeg writes a file: a tool's standard output is a non-blocking pipe, which stdio cannot
    // fill beyond its buffer.
    const std::string scale = std::to_string(c.scale) + "/8";
    // The process id keeps test processes running at the same time from writing to one file.
    const std::string output = testing::TempDir() + "djpeg_" + std::to_string(getpid()) + ".ppm";
    const corpus::ToolRun run =
        corpus::RunTool({kDjpeg, "-ppm", "-scale", scale, "-outfile", output, path}, std::chrono::seconds(30));
    const Bytes ppm = ReadFile(output);
    // Removed before the assertions, since a failed one returns at once and would leave the file
    // behind.
    std::remove(output.c_str());
    ASSERT_TRUE(run.ExitedWith(0)) << run.Describe();
    Pixmap reference;
    ASSERT_TRUE(ParsePpm(std::string(ppm.begin(), ppm.end()), reference));
    ASSERT_EQ(decoded.raster.GetSize(), (img::Size{reference.width, reference.height}));
    EXPECT_LE(MostDifference(decoded.raster, reference), 2);
}

INSTANTIATE_TEST_SUITE_P(Files, JpegCorpus,
                         testing::Values(Case{"testorig.jpg", 8}, Case{"testimgint.jpg", 8}, Case{"testimgari.jpg", 8},
                                         Case{"testorig.jpg", 4}, Case{"testimgint.jpg", 1}),
                         [](const testing::TestParamInfo<Case>& test) {
                             // Test names may hold only letters, digits and underscores, so the
                             // extension is cut off: "testorig_scale4". The scale tells apart the
                             // cases that share a file.
                             std::string name = test.param.file;
                             name = name.substr(0, name.find('.'));
                             return name + "_scale" + std::to_string(test.param.scale);
                         });

TEST(JpegCorpusRefusals, TwelveBitIsRefused)
{
    const Bytes file = ReadFile(CorpusPath("monkey12.jpg"));
    ASSERT_FALSE(file.empty());
    img::DecodedImage decoded;
    EXPECT_EQ(img::DecodeJpeg(file, {}, decoded), img::Status::Unsupported);
    EXPECT_TRUE(decoded.raster.Empty());
}

}  // namespace
