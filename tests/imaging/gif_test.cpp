/*
 * Builds small GIFs in memory with giflib and checks what img::DecodeGif makes of them: pixels,
 * palette, frame count and status. MakeGif turns a list of Frame values into file bytes, with
 * giflib handing its output to Append, and Decode reads them back under default options. The tests
 * for damaged input start from such a file and then cut or overwrite bytes at known offsets, so
 * they depend on the exact layout MakeGif produces.
 */
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <vector>

#include "imaging/support/pixel_bytes.h"
#include "platform/imaging/decoded_image.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One image of the file. MakeGif slices indices by y * width, so they must hold width * height
// entries. The tests fill the fields by position, so their order matters.
struct Frame {
    int left = 0, top = 0, width = 0, height = 0;
    Bytes indices;  // rows top to bottom
    // Negative means that no graphics control extension is written; 0 cannot serve for that, being
    // a valid palette index.
    int transparent = -1;
    bool interlace = false;
};

int Append(GifFileType* gif, const GifByteType* data, int length)
{
    // UserData is the buffer passed to EGifOpen. giflib takes a returned count other than length
    // as a write error.
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

// Red, green, blue, white, then greys up to 16 entries.
std::vector<GifColorType> Colours()
{
    std::vector<GifColorType> colours = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    // Entry i is the grey i * 16, from 64 for 4 to 240 for 15. The total of 16 matters too:
    // GifMakeMapObject accepts only powers of two.
    for (uint8_t i = 4; i < 16; ++i)
        colours.push_back({static_cast<uint8_t>(i * 16), static_cast<uint8_t>(i * 16), static_cast<uint8_t>(i * 16)});
    return colours;
}

Bytes MakeGif(int screenWidth, int screenHeight, const std::vector<Frame>& frames)
{
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, Append, &error);
    EXPECT_NE(gif, nullptr);
    // Must precede EGifPutScreenDesc, which writes the signature with the version in it.
    EGifSetGifVersion(gif, true);
    auto colours = Colours();
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
    EGifPutScreenDesc(gif, screenWidth, screenHeight, 8, 0, map);
    for (const Frame& f : frames) {
        if (f.transparent >= 0) {
            GraphicsControlBlock control{};
            control.TransparentColor = f.transparent;
            GifByteType extension[4];
            EGifGCBToExtension(&control, extension);
            // A graphics control extension applies to the image that follows it, so it goes out
            // before the descriptor.
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension);
        }
        EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlace, nullptr);
        std::vector<int> order;
        // giflib writes lines in the order given, so the four interlace passes are laid out here.
        // Ten rows go out as 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
        if (f.interlace) {
            for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
                for (int y = start; y < f.height; y += step)
                    order.push_back(y);
        } else {
            for (int y = 0; y < f.height; ++y)
                order.push_back(y);
        }
        for (const int y : order) {
            // A copy, because EGifPutLine takes a mutable line and masks its pixels in place.
            Bytes row(f.indices.begin() + y * f.width, f.indices.begin() + (y + 1) * f.width);
            EGifPutLine(gif, row.data(), f.width);
        }
    }
    // Closing writes the trailer, so out is complete only after this. giflib made its own copy of
    // the colour map, which leaves ours to be freed.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

img::Status Decode(const Bytes& file, img::DecodedImage& out) { return img::DecodeGif(file, {}, out); }

const Frame kSmall = {0, 0, 3, 2, {0, 1, 2, 3, 2, 1}};

TEST(ImagingGif, DecodesAnOpaqueFrameWithItsPalette)
{
    img::DecodedImage image;
    const Bytes file = MakeGif(3, 2, {kSmall});
    EXPECT_EQ(img::Sniff(file), img::Codec::Gif);
    ASSERT_EQ(Decode(file, image), img::Status::Ok);
    EXPECT_EQ(image.codec, img::Codec::Gif);
    EXPECT_EQ(image.raster.GetLayout(), img::Layout::Bgr24);
    EXPECT_TRUE(image.indexed);
    EXPECT_FALSE(image.transparent);
    EXPECT_EQ(image.frames, 1u);
    ASSERT_EQ(image.palette.size(), 16u);
    EXPECT_EQ(image.palette[0], 0xFFFF0000u);
    // Six pixels of three bytes in B, G, R order: red, green, blue, then white, blue, green.
    EXPECT_EQ(imagingtest::PixelBytes(image.raster),
              (Bytes{0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 0, 0, 0, 255, 0}));
}

TEST(ImagingGif, CountsTheFramesOfAnAnimation)
{
    Frame second = kSmall;
    second.indices = {3, 3, 3, 3, 3, 3};
    img::DecodedImage image;
    ASSERT_EQ(Decode(MakeGif(3, 2, {kSmall, second, second}), image), img::Status::Ok);
    EXPECT_EQ(image.frames, 3u);
    EXPECT_EQ(imagingtest::PixelBytes(image.raster)[0], 0);  // the first frame's red, not the later white
}

TEST(ImagingGif, TransparentIndexAndUncoveredScreenHaveNoAlpha)
{
    // A 4 × 1 frame at x = 2 on a 5 × 1 screen, reaching past its right edge: clipped.
    Frame f = {2, 0, 4, 1, {1, 0, 2, 2}, 1};
    img::DecodedImage image;
    ASSERT_EQ(Decode(MakeGif(5, 1, {f}), image), img::Status::Ok);
    EXPECT_EQ(image.raster.GetLayout(), img::Layout::Bgra32);
    EXPECT_TRUE(image.transparent);
    EXPECT_EQ(image.palette[1] >> 24, 0u);
    // Columns 0 and 1 are uncovered and stay all zero. Column 2 has the transparent index 1 and
    // keeps its green with alpha 0; red and blue follow, and the fourth frame pixel falls off the
    // screen.
    EXPECT_EQ(imagingtest::PixelBytes(image.raster),
              (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 255, 255, 0, 0, 255}));
}

TEST(ImagingGif, InterlacedRowsLandInPlace)
{
    Frame f = {0, 0, 1, 10, {}, -1, true};
    // Each row gets its own grey, 64 for row 0 up to 208 for row 9, so a row in the wrong place
    // shows.
    for (uint8_t y = 0; y < 10; ++y)
        f.indices.push_back(static_cast<uint8_t>(y + 4));
    img::DecodedImage image;
    ASSERT_EQ(Decode(MakeGif(1, 10, {f}), image), img::Status::Ok);
    for (uint32_t y = 0; y < 10; ++y)
        EXPECT_EQ(image.raster.Row(y)[0], (y + 4) * 16) << y;
}

TEST(ImagingGif, HostileFilesAreRefused)
{
    img::DecodedImage image;
    Bytes huge = MakeGif(3, 2, {kSmall});
    // Bytes 6 to 9 are the screen width and height; the frame itself stays 3 × 2.
    huge[6] = huge[7] = huge[8] = huge[9] = 0xFF;  // a 65535 × 65535 screen
    EXPECT_EQ(Decode(huge, image), img::Status::TooLarge);
    EXPECT_EQ(Decode(Bytes{'G', 'I', 'F', '8', '9', 'a'}, image), img::Status::Corrupt);
    EXPECT_EQ(Decode(Bytes{'B', 'M', 0, 0, 0, 0}, image), img::Status::UnknownFormat);

    img::DecodeOptions small;
    // One less than the 3 × 2 = 6 pixels of the screen.
    small.limits.maxPixels = 5;
    EXPECT_EQ(img::DecodeGif(MakeGif(3, 2, {kSmall}), small, image), img::Status::TooLarge);
    EXPECT_TRUE(image.raster.Empty());
}

TEST(ImagingGif, EveryTruncationIsAnError)
{
    Frame second = kSmall;
    // Adds an extension, so cuts fall inside one as well. A cut after the complete first frame
    // must fail too, as must the loss of the trailer alone.
    second.transparent = 2;
    const Bytes file = MakeGif(3, 2, {kSmall, second});
    for (size_t size = 0; size < file.size(); ++size) {
        img::DecodedImage image;
        EXPECT_NE(Decode(Bytes(file.begin(), file.begin() + static_cast<ptrdiff_t>(size)), image), img::Status::Ok)
            << size;
    }
}

TEST(ImagingGif, CorruptCodesAreAnError)
{
    Bytes file = MakeGif(3, 2, {kSmall});
    // The first code after the minimum code size: replace the data block by codes beyond the table.
    const size_t descriptor = 13 + 16 * 3;
    // The header and screen descriptor take 13 bytes and the colour table 48, so the image
    // separator must be at 61.
    ASSERT_EQ(file[descriptor], 0x2C);
    const size_t data = descriptor + 10 + 1;  // block size byte follows the code size
    // The length byte stays, so the block structure holds and only the codes are bad. With 16
    // colours codes start at 5 bits, so the first reads as 31, beyond the clear code 16 and end
    // code 17.
    for (size_t i = data + 1; i < data + 1 + file[data]; ++i)
        file[i] = 0xFF;
    img::DecodedImage image;
    EXPECT_NE(Decode(file, image), img::Status::Ok);
}

}  // namespace
