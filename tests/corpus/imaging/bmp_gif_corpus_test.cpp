// The BMP and GIF decoders on files we did not write, cross-checked with ImageMagick, and our
// BMP and EMF writers checked by ImageMagick and emf2svg.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "corpus/support/tool_run.h"
#include "platform/imaging/decoded_image.h"
#include "platform/imaging/encoders.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

// Compares pixels as strings of RGBA bytes: Rgba makes one from a decoded raster, MagickRgba gets
// one from ImageMagick for a file, and equal strings mean equal images. The reading tests walk
// whole corpus folders, and a file may be refused if its raster stays empty. The writing tests
// decode a few chosen files, encode them again and give the result to an outside tool. Where a
// tool is missing, the writing tests skip, while the reading tests leave out just the comparison.
const std::string kImages = TRIMORA_IMAGE_CORPUS;
constexpr const char* kConvert = "/usr/bin/convert";
constexpr const char* kIdentify = "/usr/bin/identify";
constexpr const char* kEmf2Svg = "/usr/bin/emf2svg-conv";

std::vector<std::string> FilesUnder(const std::string& folder)
{
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.push_back(entry.path().string());
    // Directory iteration has no fixed order; sorting makes the runs and their failure messages
    // repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

Bytes ReadFile(const std::string& path)
{
    // A file that cannot be opened gives an empty vector and no error here, so it shows up only in
    // what the decoder says.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const Bytes& bytes)
{
    // The stream closes on return, so the tool started next finds the whole file. ASSERT_TRUE
    // leaves only this helper, which is why it returns void.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

// Red, green, blue, alpha bytes, rows top to bottom: the form ImageMagick prints with rgba:-.
std::string Rgba(const img::Raster& raster)
{
    std::string rgba;
    const bool alpha = raster.GetLayout() == img::Layout::Bgra32;
    for (uint32_t y = 0; y < raster.Height(); ++y) {
        const auto row = raster.RowPixels(y);
        // Pixels are stored blue first: the bytes 10, 20, 30 become 30, 20, 10, 255. A row must
        // hold whole pixels of 4 or 3 bytes, or row[i + 2] would read past its end.
        for (size_t i = 0; i < row.size(); i += alpha ? 4 : 3) {
            rgba += static_cast<char>(row[i + 2]);
            rgba += static_cast<char>(row[i + 1]);
            rgba += static_cast<char>(row[i]);
            rgba += static_cast<char>(alpha ? row[i + 3] : 255);
        }
    }
    return rgba;
}

bool Have(const char* tool) { return fs::exists(tool); }

// Written to a file: the tool runner's pipes do not block, so a large image on standard output
// would fail with EAGAIN.
std::string MagickRgba(const std::string& path, const std::string& scratch)
{
    std::error_code ignored;
    // Callers pass the same scratch path for each image. Without the removal, a failed convert
    // would leave the previous image's pixels to be compared.
    fs::remove(scratch, ignored);
    // One byte per channel is what Rgba produces; the "rgba:" prefix sets the raw format whatever
    // the file's extension.
    const corpus::ToolRun run = corpus::RunTool({kConvert, path, "-depth", "8", "rgba:" + scratch}, 60s);
    EXPECT_TRUE(run.ExitedWith(0)) << path << ": " << run.Describe();
    return testsupport::ReadBytes(scratch);
}

// Files with these prefixes are held to more: they must decode, and their pixels must equal
// ImageMagick's. Other files may be refused.
bool IsPlainBmp(const std::string& path)
{
    const std::string name = fs::path(path).filename().string();
    return name.starts_with("Core_") || name.starts_with("Info_");
}

class ImagingBmpGifCorpus : public testsupport::TempFolderTest {};

TEST_F(ImagingBmpGifCorpus, EveryBmpDecodesOrIsRefused)
{
    int decoded = 0;
    int compared = 0;
    for (const std::string& path : FilesUnder(kImages + "/bmp")) {
        img::DecodedImage image;
        const img::Status status = img::DecodeBmp(ReadFile(path), {}, image);
        if (status != img::Status::Ok) {
            EXPECT_TRUE(image.raster.Empty()) << path;
            EXPECT_FALSE(IsPlainBmp(path)) << path << ": " << img::StatusText(status);
            continue;
        }
        ++decoded;
        ASSERT_FALSE(image.raster.Empty()) << path;
        if (IsPlainBmp(path) && Have(kConvert)) {
            // EXPECT_TRUE on the comparison, not EXPECT_EQ, keeps a failure from printing two
            // whole images.
            EXPECT_TRUE(MagickRgba(path, P("magick.rgba")) == Rgba(image.raster))
                << path << " differs from ImageMagick";
            ++compared;
        }
    }
    // Without a minimum, a decoder that refused all but the plain files would still pass the loop.
    EXPECT_GT(decoded, 40);
    if (Have(kConvert)) {
        EXPECT_GE(compared, 15);  // every Core_ and Info_ file
    }
}

// What we write opens in ImageMagick with the same pixels: opaque, alpha, indexed and 16-bit
// sources.
TEST_F(ImagingBmpGifCorpus, WrittenBmpFilesOpenInImageMagick)
{
    if (!Have(kConvert))
        GTEST_SKIP() << "ImageMagick is not installed";
    for (const char* name :
         {"rgb24.bmp", "rgba32.bmp", "pal8rle.bmp", "rgb16-565.bmp", "V5_A1_R5_G5_B5.bmp", "Info_1_Bit_Top_Down.bmp"}) {
        img::DecodedImage image;
        ASSERT_EQ(img::DecodeBmp(ReadFile(kImages + "/bmp/images/" + name), {}, image), img::Status::Ok) << name;
        Bytes written;
        ASSERT_EQ(img::EncodeBmp(image.raster, written), img::Status::Ok) << name;
        WriteFile(P("written.bmp"), written);
        // The expected pixels come from the decoded raster, not from ImageMagick's reading of the
        // source, so this checks the writer alone. Alpha bytes are compared too.
        EXPECT_TRUE(MagickRgba(P("written.bmp"), P("magick.rgba")) == Rgba(image.raster)) << name << " rewritten";
    }
}

TEST_F(ImagingBmpGifCorpus, EveryGifDecodesOrIsRefusedAndAnimationsCountTheirFrames)
{
    int animations = 0;
    for (const std::string& path : FilesUnder(kImages + "/gif")) {
        const Bytes file = ReadFile(path);
        img::DecodedImage image;
        const img::Status status = img::DecodeGif(file, {}, image);
        if (status != img::Status::Ok) {
            EXPECT_TRUE(image.raster.Empty()) << path;
            continue;
        }
        ASSERT_FALSE(image.raster.Empty()) << path;
        // Only files below an anim folder have their frames checked; for the others a raster that
        // is not empty is enough.
        if (path.find("/anim/") == std::string::npos || !Have(kIdentify))
            continue;
        // identify prints one line for each frame.
        const corpus::ToolRun run = corpus::RunTool({kIdentify, path}, 60s);
        ASSERT_TRUE(run.ExitedWith(0)) << path << ": " << run.Describe();
        // The cast gives the count the unsigned type of frames for the comparison. Three lines of
        // output mean three frames.
        const auto lines = static_cast<uint32_t>(std::count(run.out.begin(), run.out.end(), '\n'));
        EXPECT_EQ(image.frames, lines) << path;
        // Adds 1 for more than one frame and 0 for a single one, so a still image in the anim
        // folder does not help to reach the minimum below.
        animations += image.frames > 1;
    }
    if (Have(kIdentify)) {
        EXPECT_GT(animations, 3);
    }
}

TEST_F(ImagingBmpGifCorpus, WrittenMetafilesShowTheirBitmapInEmf2svg)
{
    if (!Have(kEmf2Svg))
        GTEST_SKIP() << "emf2svg-conv is not installed";
    for (const char* name : {"bmp/images/rgb24.bmp", "bmp/images/rgba32.bmp", "bmp/images/Info_8_Bit.bmp"}) {
        img::DecodedImage image;
        ASSERT_EQ(img::DecodeBmp(ReadFile(kImages + "/" + name), {}, image), img::Status::Ok) << name;
        Bytes metafile;
        ASSERT_EQ(img::EncodeEmf(image.raster, metafile), img::Status::Ok) << name;
        WriteFile(P("written.emf"), metafile);
        const corpus::ToolRun run = corpus::RunTool({kEmf2Svg, "-i", P("written.emf"), "-o", P("written.svg")}, 60s);
        ASSERT_TRUE(run.ExitedWith(0)) << name << ": " << run.Describe();
        const std::string svg = testsupport::ReadBytes(P("written.svg"));
        // Exit code 0 alone would not show that the bitmap was drawn, so the SVG must hold an
        // image element. The message quotes at most 400 characters.
        EXPECT_NE(svg.find("<image"), std::string::npos) << name << ": " << svg.substr(0, 400);

        // The search in the SVG says nothing about pixel values; reading the metafile back with
        // DecodeEmf checks those, alpha included.
        img::DecodedImage back;
        ASSERT_EQ(img::DecodeEmf(metafile, {}, back), img::Status::Ok) << name;
        EXPECT_EQ(Rgba(back.raster), Rgba(image.raster)) << name;
    }
}

}  // namespace
