/*
 * Checks the PNG encoder and both ways of reading PNG: DecodePng, which fills a DecodedImage, and
 * OpenPngRows, which delivers rows one at a time. PNG is lossless, so the round trips compare
 * pixels exactly through ExpectSamePixels. FindChunk shows which chunks were written and where to
 * damage a file, and WithDimensions forges a size under a valid checksum. The damaged files go
 * through both readers, which must give the same status.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "imaging/support/icc_profile.h"
#include "platform/imaging/decoded_image.h"
#include "platform/imaging/encoders.h"

namespace {

using Bytes = std::vector<uint8_t>;
using imagingtest::IccProfile;

// A raster whose pixels vary with position, so that row order, padding and channel order show.
img::Raster Pattern(img::Size size, img::Layout layout)
{
    img::Raster raster;
    EXPECT_EQ(img::Raster::Allocate(size, layout, raster), img::Status::Ok);
    const uint32_t bytesPerPixel = img::BytesPerPixel(layout);
    for (uint32_t y = 0; y < size.height; ++y) {
        for (uint32_t x = 0; x < size.width; ++x) {
            uint8_t* pixel = raster.Row(y) + size_t{x} * bytesPerPixel;
            pixel[0] = static_cast<uint8_t>(x * 7 + y);
            pixel[1] = static_cast<uint8_t>(y * 13);
            pixel[2] = static_cast<uint8_t>(x ^ y);
            // Only column 0 is opaque, so a pattern wider than one pixel counts as transparent.
            if (layout == img::Layout::Bgra32)
                pixel[3] = static_cast<uint8_t>(255 - x);
        }
    }
    return raster;
}

// Returns void because the fatal ASSERT macros require it. They leave this helper only, and the
// calling test goes on.
void ExpectSamePixels(const img::Raster& actual, const img::Raster& expected)
{
    ASSERT_EQ(actual.GetSize(), expected.GetSize());
    ASSERT_EQ(actual.GetLayout(), expected.GetLayout());
    for (uint32_t y = 0; y < expected.Height(); ++y) {
        const auto a = actual.RowPixels(y);
        const auto e = expected.RowPixels(y);
        ASSERT_TRUE(std::equal(a.begin(), a.end(), e.begin(), e.end())) << "row " << y;
    }
}

Bytes Encode(const img::Raster& raster, const img::PngEncodeOptions& options = {})
{
    Bytes png;
    EXPECT_EQ(img::EncodePng(raster, options, png), img::Status::Ok);
    return png;
}

img::Status Decode(const Bytes& png, img::DecodedImage& image, const img::DecodeOptions& options = {})
{
    return img::DecodePng(png, options, image);
}

// The offset of the first chunk of the given type (its length field), or 0.
size_t FindChunk(const Bytes& png, std::string_view type)
{
    // Skips the eight-byte signature. Each chunk has 12 bytes besides its data: length, type and
    // checksum. 0 means not found, as the signature is there.
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length =
            uint32_t{png[at]} << 24 | uint32_t{png[at + 1]} << 16 | uint32_t{png[at + 2]} << 8 | png[at + 3];
        if (std::memcmp(png.data() + at + 4, type.data(), 4) == 0)
            return at;
        // Widened first, so that a huge length does not wrap in 32 bits and send the walk
        // backwards.
        at += size_t{length} + 12;
    }
    return 0;
}

// Overwrites four existing bytes, highest first; the caller must make sure that they are there.
void PutBigEndian32(Bytes& bytes, size_t at, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// Rewrites the IHDR dimensions and its checksum, so that only the size is hostile.
Bytes WithDimensions(Bytes png, uint32_t width, uint32_t height)
{
    // IHDR comes first, so its offsets are fixed: width at 16, height at 20, checksum at 29. The
    // checksum covers the type and 13 data bytes, 17 from offset 12, and must be computed after
    // both sides are written.
    PutBigEndian32(png, 16, width);
    PutBigEndian32(png, 20, height);
    PutBigEndian32(png, 29, static_cast<uint32_t>(crc32(0, png.data() + 12, 17)));
    return png;
}

TEST(ImagingPng, RgbAndRgbaRoundTrip)
{
    for (const img::Layout layout : {img::Layout::Bgr24, img::Layout::Bgra32}) {
        SCOPED_TRACE(static_cast<int>(layout));
        const img::Raster source = Pattern({13, 7}, layout);  // odd width: padded rows
        img::DecodedImage image;
        ASSERT_EQ(Decode(Encode(source), image), img::Status::Ok);
        ExpectSamePixels(image.raster, source);
        EXPECT_EQ(image.codec, img::Codec::Png);
        EXPECT_FALSE(image.indexed);
        EXPECT_FALSE(image.lowBitDepth);
        // The pattern's alpha falls below 255 from column 1 on; without an alpha channel nothing
        // is transparent.
        EXPECT_EQ(image.transparent, layout == img::Layout::Bgra32);
        EXPECT_TRUE(image.icc.empty());
    }
}

TEST(ImagingPng, OpaqueAlphaChannelStaysBgraButNotTransparent)
{
    img::Raster source = Pattern({4, 4}, img::Layout::Bgra32);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            source.Row(y)[x * 4 + 3] = 0xFF;
    img::DecodedImage image;
    ASSERT_EQ(Decode(Encode(source), image), img::Status::Ok);
    // The alpha channel alone decides the layout, while the transparent flag depends on the values
    // in it.
    EXPECT_EQ(image.raster.GetLayout(), img::Layout::Bgra32);
    EXPECT_FALSE(image.transparent);
}

TEST(ImagingPng, IndexedRoundTripKeepsThePalette)
{
    // Colours are 0xAARRGGBB. The second has alpha 0x80, so the palette's transparency has to
    // survive as well.
    const std::vector<uint32_t> palette = {0xFF102030, 0x80FF0000, 0xFF00FF00};
    img::Raster source;
    ASSERT_EQ(img::Raster::Allocate({5, 3}, img::Layout::Bgra32, source), img::Status::Ok);
    for (uint32_t y = 0; y < 3; ++y) {
        for (uint32_t x = 0; x < 5; ++x) {
            const uint32_t argb = palette[(x + y) % 3];
            uint8_t* pixel = source.Row(y) + x * 4;
            // The raster stores B, G, R, A, the low byte first: 0xFF102030 becomes 30 20 10 FF.
            pixel[0] = static_cast<uint8_t>(argb);
            pixel[1] = static_cast<uint8_t>(argb >> 8);
            pixel[2] = static_cast<uint8_t>(argb >> 16);
            pixel[3] = static_cast<uint8_t>(argb >> 24);
        }
    }
    img::PngEncodeOptions options;
    options.palette = palette;
    img::DecodedImage image;
    ASSERT_EQ(Decode(Encode(source, options), image), img::Status::Ok);
    EXPECT_TRUE(image.indexed);
    EXPECT_TRUE(image.lowBitDepth);  // three entries fit two bits
    EXPECT_EQ(image.palette, palette);
    EXPECT_TRUE(image.transparent);
    ExpectSamePixels(image.raster, source);

    // A pixel outside the palette: the file is truecolour instead.
    source.Row(2)[0] ^= 1;
    // The changed pixel was 0xFF00FF00 and is now 0xFF00FF01, which no entry matches. The encoder
    // must give up the palette rather than fail or pick the nearest colour.
    ASSERT_EQ(Decode(Encode(source, options), image), img::Status::Ok);
    EXPECT_FALSE(image.indexed);
    ExpectSamePixels(image.raster, source);
}

TEST(ImagingPng, OpaquePaletteOverBgrWritesNoTransparency)
{
    const std::vector<uint32_t> palette = {0xFF000000, 0xFFFFFFFF};
    img::Raster source;
    // Nine is no multiple of 8, so rows packed at one bit per pixel would end in a partly filled
    // byte.
    ASSERT_EQ(img::Raster::Allocate({9, 2}, img::Layout::Bgr24, source), img::Status::Ok);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 9; ++x)
            std::memset(source.Row(y) + x * 3, (x + y) % 2 ? 0xFF : 0, 3);
    img::PngEncodeOptions options;
    options.palette = palette;
    const Bytes png = Encode(source, options);
    // Both entries are opaque, so a transparency chunk would say nothing.
    EXPECT_EQ(FindChunk(png, "tRNS"), 0u);
    img::DecodedImage image;
    ASSERT_EQ(Decode(png, image), img::Status::Ok);
    EXPECT_TRUE(image.indexed);
    EXPECT_EQ(image.palette, palette);
    ExpectSamePixels(image.raster, source);
}

TEST(ImagingPng, ResolutionRoundTrips)
{
    img::Raster source = Pattern({3, 3}, img::Layout::Bgr24);
    source.SetResolution({300, 150});
    img::DecodedImage image;
    ASSERT_EQ(Decode(Encode(source), image), img::Status::Ok);
    // Half a pixel per metre is 0.0127 dpi, hence the tolerance. 150 dpi is 5905.5 pixels per
    // metre; stored as 5906, it reads back as 150.012.
    EXPECT_NEAR(image.raster.GetResolution().x, 300, 0.013);  // pixels per metre are whole
    EXPECT_NEAR(image.raster.GetResolution().y, 150, 0.013);

    // No pHYs: the default resolution.
    source.SetResolution({0, 0});
    const Bytes png = Encode(source);
    EXPECT_EQ(FindChunk(png, "pHYs"), 0u);
    ASSERT_EQ(Decode(png, image), img::Status::Ok);
    EXPECT_EQ(image.raster.GetResolution().x, 96);
}

TEST(ImagingPng, RgbProfileIsCarriedOthersAreNot)
{
    const img::Raster source = Pattern({2, 2}, img::Layout::Bgr24);
    // The colour space signature has four characters, so the trailing space belongs to it.
    const Bytes rgb = IccProfile("RGB ");
    img::PngEncodeOptions options;
    options.icc = rgb;
    img::DecodedImage image;
    ASSERT_EQ(Decode(Encode(source, options), image), img::Status::Ok);
    EXPECT_EQ(image.icc, rgb);

    for (const std::string_view space : {"CMYK", "GRAY"}) {
        const Bytes other = IccProfile(space);
        options.icc = other;
        // Encode expects success here: an unsuitable profile is left out and the picture is still
        // written.
        const Bytes png = Encode(source, options);
        EXPECT_EQ(FindChunk(png, "iCCP"), 0u) << space;
    }
}

TEST(ImagingPng, EncoderRefusesWhatItCannotWrite)
{
    // Filled beforehand, to show that a refusal clears the output.
    Bytes out = {1, 2, 3};
    EXPECT_EQ(img::EncodePng(img::Raster{}, {}, out), img::Status::InvalidArgument);
    EXPECT_TRUE(out.empty());
    // PNG has no CMYK colour type.
    img::Raster cmyk;
    ASSERT_EQ(img::Raster::Allocate({2, 2}, img::Layout::Cmyk32, cmyk), img::Status::Ok);
    EXPECT_EQ(img::EncodePng(cmyk, {}, out), img::Status::InvalidArgument);
}

TEST(ImagingPng, DamagedFilesAreRefused)
{
    img::Raster source = Pattern({40, 30}, img::Layout::Bgr24);
    // Makes the encoder write a pHYs chunk, which the ancillary checksum case needs.
    source.SetResolution({200, 200});
    const Bytes png = Encode(source);
    const size_t idat = FindChunk(png, "IDAT");
    const size_t phys = FindChunk(png, "pHYs");
    ASSERT_NE(idat, 0u);
    ASSERT_NE(phys, 0u);

    struct Case {
        const char* name;
        Bytes bytes;
        img::Status expected;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}, img::Status::UnknownFormat});
    Bytes signature = png;
    signature[1] = 'Q';
    cases.push_back({"bad signature", signature, img::Status::UnknownFormat});
    // The cuts leave the signature alone, part of IHDR, 12 bytes of pixel data, everything but
    // IEND, and everything but the last byte of IEND's checksum. The last two still hold all the
    // pixels and must be refused all the same.
    for (const size_t keep : {size_t{8}, size_t{20}, idat + 20, png.size() - 12, png.size() - 1})
        cases.push_back(
            {"truncated", Bytes(png.begin(), png.begin() + static_cast<ptrdiff_t>(keep)), img::Status::Corrupt});
    Bytes pixels = png;
    // Chunk data starts 8 bytes in, after length and type. The stored checksum is left as it was
    // and no longer matches.
    pixels[idat + 8 + 5] ^= 0x40;
    cases.push_back({"pixel data checksum", pixels, img::Status::Corrupt});
    Bytes ancillary = png;
    // The picture could be read without this chunk, yet its bad checksum condemns the file.
    ancillary[phys + 8] ^= 0x01;
    cases.push_back({"ancillary checksum", ancillary, img::Status::Corrupt});
    cases.push_back({"zero width", WithDimensions(png, 0, 30), img::Status::Corrupt});
    // 0x7FFFFFFF is the largest side PNG allows, so the size is valid in form and must fail on the
    // pixel limit.
    cases.push_back({"hostile size", WithDimensions(png, 0x7FFFFFFF, 0x7FFFFFFF), img::Status::TooLarge});
    // Each side is moderate, but the product is 2^29 pixels.
    cases.push_back({"beyond the cap", WithDimensions(png, 1u << 15, 1u << 14), img::Status::TooLarge});
    // Larger than stated: the pixel data runs out.
    cases.push_back({"short pixel data", WithDimensions(png, 40, 3000), img::Status::Corrupt});

    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        img::DecodedImage image;
        // A value that no decode here would give, so the later check for 1 proves that a failed
        // decode resets the image.
        image.frames = 7;
        EXPECT_EQ(Decode(test.bytes, image), test.expected);
        EXPECT_TRUE(image.raster.Empty());
        EXPECT_EQ(image.frames, 1u);  // left empty

        // Read where it lies, row by row: refused alike, at the opening or at a row or the end.
        img::MemoryBytes bytes(test.bytes);
        std::unique_ptr<img::DecodedRows> rows;
        img::Status status = img::OpenPngRows(bytes, {}, rows);
        if (status == img::Status::Ok) {
            // Three bytes per pixel suffice, as the source is Bgr24. The width comes from the
            // opened file, not from the source, because some cases forge it.
            Bytes row(size_t{rows->GetSize().width} * 3);
            uint8_t* pointers[] = {row.data()};
            // Rows are read one by one up to the first failure. Finish comes only after the last
            // row; it is where damage behind the pixel data, such as a missing IEND, can still be
            // reported.
            for (uint32_t y = 0; y < rows->GetSize().height && status == img::Status::Ok; ++y)
                status = rows->Read(pointers);
            if (status == img::Status::Ok)
                status = rows->Finish();
        }
        EXPECT_EQ(status, test.expected) << "read where it lies";
    }
}

TEST(ImagingPng, CallersCapApplies)
{
    const Bytes png = Encode(Pattern({20, 10}, img::Layout::Bgr24));
    img::DecodeOptions options;
    // The picture has 20 * 10 = 200 pixels, so a cap of 199 refuses it and one of exactly 200 lets
    // it pass.
    options.limits.maxPixels = 199;
    img::DecodedImage image;
    EXPECT_EQ(Decode(png, image, options), img::Status::TooLarge);
    options.limits.maxPixels = 200;
    EXPECT_EQ(Decode(png, image, options), img::Status::Ok);
}

}  // namespace
