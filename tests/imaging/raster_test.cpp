/*
 * Exercises raster storage, signature sniffing and decoder dispatch, checking the returned status
 * first and then sizes, addresses or bytes. Each test builds its own rasters, so the tests share
 * no state and need no order among themselves. The last one closes a loop in memory: a raster
 * filled with known bytes is encoded as BMP and as PNG, and both results must decode to the same
 * size and the same final byte.
 */
#include "platform/imaging/raster.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/imaging/decoded_image.h"
#include "platform/imaging/encoders.h"

namespace {

TEST(ImagingRaster, DimensionsAreCheckedBeforeAllocation)
{
    img::Limits small;
    small.maxPixels = 100;
    EXPECT_EQ(img::CheckDimensions(10, 10, small), img::Status::Ok);
    // The limit is inclusive: 10 x 10 is exactly 100 pixels and passes, 10 x 11 is 110 and does
    // not.
    EXPECT_EQ(img::CheckDimensions(10, 11, small), img::Status::TooLarge);
    EXPECT_EQ(img::CheckDimensions(0, 5), img::Status::InvalidArgument);
    // Cut to 32 bits this width would become 0 and be reported as InvalidArgument, so TooLarge
    // shows that the full 64-bit value is checked.
    EXPECT_EQ(img::CheckDimensions(uint64_t{1} << 40, 1), img::Status::TooLarge);
    img::Raster raster;
    // 65536 x 65536 is 2^32 pixels, a product that wraps to 0 in 32-bit arithmetic.
    EXPECT_EQ(img::Raster::Allocate({65536, 65536}, img::Layout::Bgra32, raster), img::Status::TooLarge);
    EXPECT_TRUE(raster.Empty());
}

TEST(ImagingRaster, RowsArePaddedSharedAndCloned)
{
    img::Raster raster;
    ASSERT_EQ(img::Raster::Allocate({5, 2}, img::Layout::Bgr24, raster), img::Status::Ok);
    // Five 3-byte pixels fill 15 bytes and the stride rounds that up to 16; RowPixels leaves the
    // padding byte out.
    EXPECT_EQ(raster.Stride(), 16u);
    EXPECT_EQ(raster.RowPixels(1).size(), 15u);
    raster.Row(1)[14] = 7;
    img::Raster shared = raster.Share();
    EXPECT_EQ(shared.Row(1), raster.Row(1));
    img::Raster copy;
    ASSERT_EQ(raster.Clone(copy), img::Status::Ok);
    EXPECT_NE(copy.Row(1), raster.Row(1));
    EXPECT_EQ(copy.Row(1)[14], 7);

    uint8_t rows[24] = {};
    img::Raster wrapped;
    // Four 3-byte pixels need 12 bytes, so a stride of 11 would make rows overlap. The 24-byte
    // array holds exactly two rows of 12.
    EXPECT_EQ(img::Raster::Wrap({4, 2}, img::Layout::Bgr24, 11, rows, nullptr, wrapped), img::Status::InvalidArgument);
    EXPECT_EQ(img::Raster::Wrap({4, 2}, img::Layout::Bgr24, 12, rows, nullptr, wrapped), img::Status::Ok);
}

// Large rasters live in a mapping of their own; a shared raster keeps it alive.
TEST(ImagingRaster, LargeRowsOutliveTheirFirstOwner)
{
    img::Raster shared;
    {
        img::Raster large;
        ASSERT_EQ(img::Raster::Allocate({2048, 2049}, img::Layout::Bgra32, large), img::Status::Ok);
        // This is the very last byte of the raster, so the write also shows that the whole size is
        // usable.
        large.Row(2048)[2048 * 4 - 1] = 9;
        shared = large.Share();
    }
    EXPECT_EQ(shared.Row(2048)[2048 * 4 - 1], 9);
}

TEST(ImagingSniff, KnowsTheSignatures)
{
    const auto sniff = [](std::initializer_list<uint8_t> bytes) {
        return img::Sniff(std::span<const uint8_t>(bytes.begin(), bytes.size()));
    };
    EXPECT_EQ(sniff({0xFF, 0xD8, 0xFF, 0xE0}), img::Codec::Jpeg);
    EXPECT_EQ(sniff({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}), img::Codec::Png);
    EXPECT_EQ(sniff({'G', 'I', 'F', '8', '9', 'a'}), img::Codec::Gif);
    EXPECT_EQ(sniff({'B', 'M', 0, 0}), img::Codec::Bmp);
    EXPECT_EQ(sniff({'%', 'P', 'D', 'F'}), img::Codec::None);
    EXPECT_EQ(sniff({}), img::Codec::None);
}

}  // namespace

namespace {

// Decode picks the decoder by signature, whatever the file would be called.
TEST(ImagingDecode, DispatchesOnTheSignature)
{
    img::Raster raster;
    ASSERT_EQ(img::Raster::Allocate({3, 2}, img::Layout::Bgr24, raster), img::Status::Ok);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 9; ++x)
            raster.Row(y)[x] = static_cast<uint8_t>(40 * y + x);
    std::vector<uint8_t> bmp;
    ASSERT_EQ(img::EncodeBmp(raster, bmp), img::Status::Ok);
    std::vector<uint8_t> png;
    ASSERT_EQ(img::EncodePng(raster, {}, png), img::Status::Ok);
    for (const auto& [file, codec] : {std::pair{bmp, img::Codec::Bmp}, std::pair{png, img::Codec::Png}}) {
        img::DecodedImage decoded;
        ASSERT_EQ(img::Decode(file, {}, decoded), img::Status::Ok);
        EXPECT_EQ(decoded.codec, codec);
        ASSERT_EQ(decoded.raster.GetSize(), (img::Size{3, 2}));
        // Row 1, byte 8 was filled with 40 * 1 + 8 = 48. With the rows upside down it would read
        // 8.
        EXPECT_EQ(decoded.raster.Row(1)[8], 48);
    }
    img::DecodedImage none;
    const std::vector<uint8_t> text{'%', 'P', 'D', 'F'};
    EXPECT_EQ(img::Decode(text, {}, none), img::Status::UnknownFormat);
    EXPECT_TRUE(none.raster.Empty());
}

}  // namespace
