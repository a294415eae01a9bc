/*
 * Checks a BMP encoder and decoder against files built byte by byte in memory. MakeBmp turns a
 * BmpLayout into a whole file, and the tables of good and refused files send their data down two
 * paths that must agree: one decode of the complete buffer, and rows pulled one at a time from a
 * byte source. Good files are compared by layout, palette and exact pixels, refused ones by
 * status. Patched overwrites header fields at fixed byte offsets, so the field order that MakeBmp
 * writes is a contract with the refused files.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "imaging/support/pixel_bytes.h"
#include "platform/imaging/decoded_image.h"
#include "platform/imaging/encoders.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Low byte first, as BMP stores its numbers, whatever the byte order of the host: 0x1234 becomes
// 34 12.
void Put16(Bytes& b, uint16_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v)
{
    Put16(b, static_cast<uint16_t>(v));
    Put16(b, static_cast<uint16_t>(v >> 16));
}

// A BMP file with an info header (or a V4 header when v4), then extra (masks, palette), then bits.
struct BmpLayout {
    int32_t width = 0;
    // A negative height marks rows stored top down.
    int32_t height = 0;
    uint16_t bitCount = 0;
    uint32_t compression = 0;
    // May stay 0 although extra holds a palette: the four-bit case does so and still expects two
    // colours, as many as fit before the pixel offset.
    uint32_t colorsUsed = 0;
    Bytes extra{};
    // Copied as they stand, so a case must supply its own row padding and RLE end marks.
    Bytes bits{};
    bool v4 = false;
    std::array<uint32_t, 4> v4Masks{};
};

// Writes file header, info header, extra and bits without checking that they agree, which lets the
// refused cases describe inconsistent files. Patched relies on the resulting offsets: pixel offset
// at 10, header size at 14, width at 18, height at 22, compression at 30, colours used at 46.
Bytes MakeBmp(const BmpLayout& s)
{
    const uint32_t headerSize = s.v4 ? 108 : 40;
    // With a 40-byte header and a palette of two colours this is 14 + 40 + 8 = 62.
    const uint32_t offset = 14 + headerSize + static_cast<uint32_t>(s.extra.size());
    Bytes b = {'B', 'M'};
    Put32(b, offset + static_cast<uint32_t>(s.bits.size()));
    Put32(b, 0);
    Put32(b, offset);
    Put32(b, headerSize);
    Put32(b, static_cast<uint32_t>(s.width));
    Put32(b, static_cast<uint32_t>(s.height));
    Put16(b, 1);
    Put16(b, s.bitCount);
    Put32(b, s.compression);
    Put32(b, static_cast<uint32_t>(s.bits.size()));
    Put32(b, 3780);  // 96 dpi
    Put32(b, 3780);
    Put32(b, s.colorsUsed);
    Put32(b, 0);
    if (s.v4) {
        for (const uint32_t mask : s.v4Masks)
            Put32(b, mask);
        // The first 40 bytes and the 16 bytes of masks leave 108 - 56 = 52 bytes of the V4 header,
        // filled with zeros.
        b.resize(b.size() + 52, 0);
    }
    b.insert(b.end(), s.extra.begin(), s.extra.end());
    b.insert(b.end(), s.bits.begin(), s.bits.end());
    return b;
}

img::Status Decode(const Bytes& file, img::DecodedImage& out) { return img::DecodeBmp(file, {}, out); }

// The file's rows read where they lie (each row asked of the source when it is converted), one
// at a time, into pixels; the status of the opening, of a read or of Finish.
img::Status ReadFromSource(const Bytes& file, Bytes& pixels)
{
    pixels.clear();
    // Declared before rows, so that it is destroyed after the reader that draws on it.
    img::MemoryBytes source(file);
    std::unique_ptr<img::DecodedRows> rows;
    if (const img::Status status = img::OpenBmpRows(source, {}, rows); status != img::Status::Ok)
        return status;
    // One row without the padding of the file: three 24-bit pixels take 9 bytes here but 12 there.
    // The result can then be compared directly with the expected pixels.
    Bytes row(size_t{rows->GetSize().width} * img::BytesPerPixel(rows->GetLayout()));
    uint8_t* pointers[] = {row.data()};
    for (uint32_t y = 0; y < rows->GetSize().height; ++y) {
        if (const img::Status status = rows->Read(pointers); status != img::Status::Ok)
            return status;
        pixels.insert(pixels.end(), row.begin(), row.end());
    }
    // All pixels may have arrived and the status can still be an error, so Finish has the last
    // word.
    return rows->Finish();
}

const Bytes kTwoColours = {0, 0, 255, 0, 255, 0, 0, 0};  // red, blue (B,G,R,reserved)

// Five pixels of three bytes make 15 bytes, so the 24-bit rows also exercise the padding to 16;
// the 32-bit rows need none.
TEST(ImagingBmp, RoundTripsOpaqueAndAlphaRasters)
{
    for (const img::Layout layout : {img::Layout::Bgr24, img::Layout::Bgra32}) {
        img::Raster raster;
        ASSERT_EQ(img::Raster::Allocate({5, 3}, layout, raster), img::Status::Ok);
        // The largest value is 2 * 50 + 19 * 7 = 233, so no byte wraps. In the 32-bit raster the
        // alpha bytes vary (21, 49, 77 and so on), which makes the image count as transparent.
        for (uint32_t y = 0; y < 3; ++y)
            for (size_t i = 0; i < raster.RowPixels(y).size(); ++i)
                raster.Row(y)[i] = static_cast<uint8_t>(y * 50 + i * 7);
        raster.SetResolution({150, 300});
        Bytes file;
        ASSERT_EQ(img::EncodeBmp(raster, file), img::Status::Ok);
        EXPECT_EQ(img::Sniff(file), img::Codec::Bmp);
        img::DecodedImage image;
        ASSERT_EQ(Decode(file, image), img::Status::Ok);
        EXPECT_EQ(image.codec, img::Codec::Bmp);
        EXPECT_EQ(image.raster.GetLayout(), layout);
        EXPECT_EQ(image.transparent, layout == img::Layout::Bgra32);
        EXPECT_FALSE(image.indexed);
        EXPECT_EQ(imagingtest::PixelBytes(image.raster), imagingtest::PixelBytes(raster));
        // BMP keeps whole pixels per metre, and 150 / 0.0254 is 5905.5, so the value cannot come
        // back exactly. One pixel per metre is 0.0254 dpi, which the tolerance covers.
        EXPECT_NEAR(image.raster.GetResolution().x, 150, 0.05);
        EXPECT_NEAR(image.raster.GetResolution().y, 300, 0.05);
    }
}

TEST(ImagingBmp, RefusesCmykAndEmptyRasters)
{
    img::Raster raster;
    Bytes file;
    EXPECT_EQ(img::EncodeBmp(raster, file), img::Status::InvalidArgument);
    ASSERT_EQ(img::Raster::Allocate({2, 2}, img::Layout::Cmyk32, raster), img::Status::Ok);
    EXPECT_EQ(img::EncodeBmp(raster, file), img::Status::InvalidArgument);
}

struct DecodeCase {
    const char* name = "";
    BmpLayout file;
    img::Layout layout = img::Layout::Bgr24;
    Bytes pixels{};  // decoded, top row first
    bool indexed = false;
};

class ImagingBmpDecode : public testing::TestWithParam<DecodeCase> {};

// The asserts on the status end the test before pixels of a failed decode are compared.
TEST_P(ImagingBmpDecode, GivesThePixels)
{
    const DecodeCase& c = GetParam();
    img::DecodedImage image;
    ASSERT_EQ(Decode(MakeBmp(c.file), image), img::Status::Ok);
    EXPECT_EQ(image.raster.GetLayout(), c.layout);
    EXPECT_EQ(image.indexed, c.indexed);
    EXPECT_EQ(imagingtest::PixelBytes(image.raster), c.pixels);
    if (c.indexed) {
        EXPECT_EQ(image.palette.size(), 2u);
    }
    Bytes fromSource;
    ASSERT_EQ(ReadFromSource(MakeBmp(c.file), fromSource), img::Status::Ok);
    EXPECT_EQ(fromSource, c.pixels) << "the same pixels read where they lie";
}

// Red is B,G,R 0,0,255 and blue 255,0,0.
#define RED 0, 0, 255
// Expands to three separate list items, so an alpha value can follow directly: BLUE, 255 gives
// 255, 0, 0, 255.
#define BLUE 255, 0, 0

// In the one-bit case 0b01100000 holds indexes 0, 1, 1, hence the top row red, blue, blue; the
// other three bytes of each row are padding. Four-bit 0x01, 0x10 gives 0, 1, 1 and unused nibbles.
// Pixels that RLE data leaves out take index 0: the lower RLE8 row has a run of two blues and ends
// red. In the RLE4 case 0x10 alternates over a run of three, giving 1, 0, 1. The 16-bit value
// 0xF800 sets just the red bits, 0x001F just the blue ones.
INSTANTIATE_TEST_SUITE_P(
    Files, ImagingBmpDecode,
    testing::Values(
        // 1 bit, bottom-up: the stored first row (blue, red, red) is the bottom one.
        DecodeCase{.name = "OneBitBottomUp",
                   .file = {.width = 3,
                            .height = 2,
                            .bitCount = 1,
                            .colorsUsed = 2,
                            .extra = kTwoColours,
                            .bits = {0b10000000, 0, 0, 0, 0b01100000, 0, 0, 0}},
                   .layout = img::Layout::Bgr24,
                   .pixels = {RED, BLUE, BLUE, BLUE, RED, RED},
                   .indexed = true},
        DecodeCase{.name = "FourBitTopDown",
                   .file = {.width = 3, .height = -1, .bitCount = 4, .extra = kTwoColours, .bits = {0x01, 0x10, 0, 0}},
                   .layout = img::Layout::Bgr24,
                   .pixels = {RED, BLUE, BLUE},
                   .indexed = true},
        // RLE8: a run of 2 blues, end of line; a literal (red, blue, red, pad), a run of 5 that is
        // clipped to the row, end of bitmap.
        DecodeCase{.name = "Rle8WithClippedRun",
                   .file = {.width = 3,
                            .height = 2,
                            .bitCount = 8,
                            .compression = 1,
                            .colorsUsed = 2,
                            .extra = kTwoColours,
                            .bits = {2, 1, 0, 0, 0, 3, 0, 1, 0, 0, 5, 1, 0, 1}},
                   .layout = img::Layout::Bgr24,
                   .pixels = {RED, BLUE, RED, BLUE, BLUE, RED},
                   .indexed = true},
        // RLE4: a delta of one pixel skips to index 0 (red), then a run alternating 1 and 0.
        DecodeCase{.name = "Rle4WithDelta",
                   .file = {.width = 4,
                            .height = 1,
                            .bitCount = 4,
                            .compression = 2,
                            .colorsUsed = 2,
                            .extra = kTwoColours,
                            .bits = {0, 2, 1, 0, 3, 0x10, 0, 1}},
                   .layout = img::Layout::Bgr24,
                   .pixels = {RED, BLUE, RED, BLUE},
                   .indexed = true},
        // 16-bit 5-6-5 bit fields: pure red, pure blue.
        DecodeCase{.name = "Bitfields565",
                   .file = {.width = 2,
                            .height = 1,
                            .bitCount = 16,
                            .compression = 3,
                            .extra = {0, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0},
                            .bits = {0x00, 0xF8, 0x1F, 0x00}},
                   .layout = img::Layout::Bgr24,
                   .pixels = {RED, BLUE},
                   .indexed = false},
        // 32-bit with every fourth byte 0: opaque.
        DecodeCase{.name = "ThirtyTwoBitZeroAlphaIsOpaque",
                   .file = {.width = 2, .height = 1, .bitCount = 32, .bits = {0, 0, 255, 0, 255, 0, 0, 0}},
                   .layout = img::Layout::Bgr24,
                   .pixels = {RED, BLUE},
                   .indexed = false},
        // V4 header whose alpha mask names a varying alpha.
        DecodeCase{.name = "V4Alpha",
                   .file = {.width = 2,
                            .height = 1,
                            .bitCount = 32,
                            .compression = 3,
                            .bits = {0, 0, 255, 128, 255, 0, 0, 255},
                            .v4 = true,
                            .v4Masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}},
                   .layout = img::Layout::Bgra32,
                   .pixels = {RED, 128, BLUE, 255},
                   .indexed = false}),
    [](const testing::TestParamInfo<DecodeCase>& test) { return std::string(test.param.name); });

struct HostileCase {
    const char* name;
    Bytes file;
    img::Status status;
};

// Works on a copy, so the caller's file stays as it was. All four bytes must lie inside the file,
// because the index is not checked. A value of 20 at offset 10 writes the hex bytes 14 00 00 00
// over the pixel offset.
Bytes Patched(Bytes file, size_t offset, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i)
        file[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    return file;
}

// A good file of 14 + 40 + 8 + 4 = 66 bytes, so a refusal after a patch comes from the patched
// field. kTwoColours must stand above it: namespace-scope objects of one file are initialised in
// order, and its bytes are copied here.
const Bytes kValidFourBit =
    MakeBmp({.width = 3, .height = -1, .bitCount = 4, .extra = kTwoColours, .bits = {0x01, 0x10, 0, 0}});
// One run of three blues and the end mark. Its height is positive, since RLE rows must be stored
// bottom up.
const Bytes kValidRle8 = MakeBmp({.width = 3,
                                  .height = 1,
                                  .bitCount = 8,
                                  .compression = 1,
                                  .colorsUsed = 2,
                                  .extra = kTwoColours,
                                  .bits = {3, 1, 0, 1}});

class ImagingBmpHostile : public testing::TestWithParam<HostileCase> {};

// A refusal must leave the raster empty. ReadFromSource may meet the error on opening, in a row or
// in Finish; the test does not ask which.
TEST_P(ImagingBmpHostile, IsRefused)
{
    img::DecodedImage image;
    EXPECT_EQ(Decode(GetParam().file, image), GetParam().status);
    EXPECT_TRUE(image.raster.Empty());
    Bytes pixels;
    EXPECT_EQ(ReadFromSource(GetParam().file, pixels), GetParam().status) << "read where it lies";
}

// Four rows of three 24-bit pixels need 4 * 12 = 48 bytes, and ShortPixelRows has 30. The literal
// of 200 has two bytes left. Two line ends put a run below an image of one row, as a delta of nine
// rows does. The masks 0xFF and 0x0F share their low four bits. The height 0x80000000 has no
// positive counterpart in 32 signed bits, so it cannot simply be negated. Compression 4 means an
// embedded JPEG, a known kind of BMP, hence Unsupported and not Corrupt.
INSTANTIATE_TEST_SUITE_P(
    Files, ImagingBmpHostile,
    testing::Values(HostileCase{"HugeDimensions", Patched(Patched(kValidFourBit, 18, 0x7FFFFFFF), 22, 0x7FFFFFFF),
                                img::Status::TooLarge},
                    HostileCase{"MostNegativeHeight", Patched(kValidFourBit, 22, 0x80000000), img::Status::TooLarge},
                    HostileCase{"ZeroWidth", Patched(kValidFourBit, 18, 0), img::Status::Corrupt},
                    HostileCase{"HugePaletteCount", Patched(kValidFourBit, 46, 1000000000), img::Status::Corrupt},
                    HostileCase{"PixelOffsetPastTheEnd", Patched(kValidFourBit, 10, 100000), img::Status::Corrupt},
                    HostileCase{"PixelOffsetInsideTheHeader", Patched(kValidFourBit, 10, 20), img::Status::Corrupt},
                    HostileCase{"HeaderSizePastTheEnd", Patched(kValidFourBit, 14, 5000), img::Status::Corrupt},
                    HostileCase{"ShortPixelRows",
                                MakeBmp({.width = 3, .height = 4, .bitCount = 24, .bits = Bytes(30, 0)}),
                                img::Status::Corrupt},
                    HostileCase{"LiteralRunPastTheData",
                                MakeBmp({.width = 3,
                                         .height = 1,
                                         .bitCount = 8,
                                         .compression = 1,
                                         .colorsUsed = 2,
                                         .extra = kTwoColours,
                                         .bits = {0, 200, 1, 1}}),
                                img::Status::Corrupt},
                    HostileCase{"RunBelowTheLastRow",
                                MakeBmp({.width = 3,
                                         .height = 1,
                                         .bitCount = 8,
                                         .compression = 1,
                                         .colorsUsed = 2,
                                         .extra = kTwoColours,
                                         .bits = {0, 0, 0, 0, 2, 1, 0, 1}}),
                                img::Status::Corrupt},
                    HostileCase{"DeltaBelowTheImage",
                                MakeBmp({.width = 3,
                                         .height = 1,
                                         .bitCount = 8,
                                         .compression = 1,
                                         .colorsUsed = 2,
                                         .extra = kTwoColours,
                                         .bits = {0, 2, 0, 9, 0, 1}}),
                                img::Status::Corrupt},
                    HostileCase{"RleWithoutItsEnd",
                                MakeBmp({.width = 3,
                                         .height = 2,
                                         .bitCount = 8,
                                         .compression = 1,
                                         .colorsUsed = 2,
                                         .extra = kTwoColours,
                                         .bits = {3, 1}}),
                                img::Status::Corrupt},
                    HostileCase{"TopDownRle", Patched(kValidRle8, 22, static_cast<uint32_t>(-1)), img::Status::Corrupt},
                    HostileCase{"OverlappingMasks",
                                MakeBmp({.width = 1,
                                         .height = 1,
                                         .bitCount = 16,
                                         .compression = 3,
                                         .extra = {0xFF, 0, 0, 0, 0x0F, 0, 0, 0, 0, 0xFF, 0, 0},
                                         .bits = {0, 0, 0, 0}}),
                                img::Status::Corrupt},
                    HostileCase{"JpegInside", Patched(kValidFourBit, 30, 4), img::Status::Unsupported},
                    HostileCase{"NotABmp", Bytes{'P', 'K', 3, 4}, img::Status::UnknownFormat}),
    [](const testing::TestParamInfo<HostileCase>& test) { return std::string(test.param.name); });

// Starts with the empty file and ends one byte short of the whole. That last cut must fail too,
// although in the four-bit file it removes just row padding; in the RLE file it removes half of
// the end mark.
TEST(ImagingBmp, EveryTruncationIsAnError)
{
    for (const Bytes& file : {kValidFourBit, kValidRle8}) {
        for (size_t size = 0; size < file.size(); ++size) {
            img::DecodedImage image;
            const Bytes prefix(file.begin(), file.begin() + static_cast<ptrdiff_t>(size));
            EXPECT_NE(Decode(prefix, image), img::Status::Ok) << size;
            Bytes pixels;
            EXPECT_NE(ReadFromSource(prefix, pixels), img::Status::Ok) << size;
        }
    }
}

TEST(ImagingBmp, PixelCapAppliesBeforeAllocation)
{
    img::DecodeOptions options;
    // The valid file has 3 * 1 pixels, one above the cap, so the refusal can come only from this
    // option.
    options.limits.maxPixels = 2;
    img::DecodedImage image;
    EXPECT_EQ(img::DecodeBmp(kValidFourBit, options, image), img::Status::TooLarge);
}

}  // namespace
