#include <gtest/gtest.h>

#include <vector>

#include "imaging/support/pixel_bytes.h"
#include "platform/imaging/decoded_image.h"
#include "platform/imaging/encoders.h"

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t Read32(const Bytes& b, size_t offset)
{
    return uint32_t{b[offset]} | uint32_t{b[offset + 1]} << 8 | uint32_t{b[offset + 2]} << 16 |
           uint32_t{b[offset + 3]} << 24;
}
void Write32(Bytes& b, size_t offset, uint32_t v)
{
    for (size_t i = 0; i < 4; ++i)
        b[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put32(Bytes& b, uint32_t v)
{
    b.resize(b.size() + 4);
    Write32(b, b.size() - 4, v);
}

// The offset of the first record of the type, or 0.
size_t FindRecord(const Bytes& file, uint32_t type)
{
    for (size_t pos = 0; pos + 8 <= file.size() && Read32(file, pos + 4) >= 8; pos += Read32(file, pos + 4))
        if (Read32(file, pos) == type)
            return pos;
    return 0;
}

// Inserts a record before the final end-of-file record and fixes the total size.
Bytes WithRecordBeforeEnd(Bytes file, const Bytes& record)
{
    const size_t eof = FindRecord(file, 14);
    file.insert(file.begin() + static_cast<ptrdiff_t>(eof), record.begin(), record.end());
    Write32(file, 48, static_cast<uint32_t>(file.size()));
    return file;
}

// A header-only metafile (88-byte header, then the records given, then the end of file).
Bytes MakeEmf(const Bytes& records)
{
    Bytes b;
    Put32(b, 1);
    Put32(b, 88);
    for (int i = 0; i < 8; ++i)
        Put32(b, i % 4 < 2 ? 0 : 100);  // bounds and frame
    Put32(b, 0x464D4520);
    Put32(b, 0x10000);
    Put32(b, 0);  // size, set below
    Put32(b, 0);
    Put32(b, 1);
    for (int i = 0; i < 3; ++i)
        Put32(b, 0);
    for (int i = 0; i < 4; ++i)
        Put32(b, i < 2 ? 1024 : 300);
    b.insert(b.end(), records.begin(), records.end());
    for (const uint32_t v : {14u, 20u, 0u, 16u, 20u})
        Put32(b, v);
    Write32(b, 48, static_cast<uint32_t>(b.size()));
    return b;
}

const Bytes kLineTo = {54, 0, 0, 0, 16, 0, 0, 0, 10, 0, 0, 0, 20, 0, 0, 0};

img::Raster Pattern(img::Layout layout)
{
    img::Raster raster;
    EXPECT_EQ(img::Raster::Allocate({41, 30}, layout, raster), img::Status::Ok);
    for (uint32_t y = 0; y < raster.Height(); ++y)
        for (size_t i = 0; i < raster.RowPixels(y).size(); ++i)
            raster.Row(y)[i] = static_cast<uint8_t>(y * 9 + i * 5);
    raster.SetResolution({120, 144});
    return raster;
}

Bytes Encoded(img::Layout layout)
{
    Bytes file;
    EXPECT_EQ(img::EncodeEmf(Pattern(layout), file), img::Status::Ok);
    return file;
}

TEST(ImagingEmf, OurMetafileDecodesBackToTheBitmap)
{
    for (const img::Layout layout : {img::Layout::Bgr24, img::Layout::Bgra32}) {
        const Bytes file = Encoded(layout);
        EXPECT_EQ(img::Sniff(file), img::Codec::Emf);
        img::DecodedImage image;
        ASSERT_EQ(img::DecodeEmf(file, {}, image), img::Status::Ok);
        EXPECT_EQ(image.codec, img::Codec::Emf);
        EXPECT_FALSE(image.vectorMetafile);
        EXPECT_EQ(image.raster.GetLayout(), layout);
        EXPECT_EQ(imagingtest::PixelBytes(image.raster), imagingtest::PixelBytes(Pattern(layout)));
        EXPECT_NEAR(image.raster.GetResolution().x, 120, 0.5);
        EXPECT_NEAR(image.raster.GetResolution().y, 144, 0.5);
    }
}

TEST(ImagingEmf, OurMetafileIsAnEmfPlusDualOfPhysicalSize)
{
    const Bytes file = Encoded(img::Layout::Bgr24);
    EXPECT_EQ(Read32(file, 48), file.size());
    // The second record is the comment holding the EMF+ header, flagged dual.
    const size_t comment = Read32(file, 4);
    EXPECT_EQ(Read32(file, comment), 70u);
    EXPECT_EQ(Read32(file, comment + 12), 0x2B464D45u);
    EXPECT_EQ(Read32(file, comment + 16), 0x00014001u);
    // 41 pixels at 120 dpi on a 96-dpi device: 33 device pixels, 868 hundredths of a millimetre.
    const size_t stretch = FindRecord(file, 81);
    ASSERT_NE(stretch, 0u);
    EXPECT_EQ(Read32(file, stretch + 72), 33u);
    EXPECT_EQ(Read32(file, stretch + 76), 20u);
    EXPECT_EQ(Read32(file, 32), 868u - 1);
    EXPECT_EQ(Read32(file, file.size() - 20), 14u);
}

TEST(ImagingEmf, AnythingButOneBitmapIsVector)
{
    for (const Bytes& file :
         {MakeEmf(kLineTo), MakeEmf({}), WithRecordBeforeEnd(Encoded(img::Layout::Bgr24), kLineTo)}) {
        img::DecodedImage image;
        ASSERT_EQ(img::DecodeEmf(file, {}, image), img::Status::Ok);
        EXPECT_TRUE(image.vectorMetafile);
        EXPECT_TRUE(image.raster.Empty());
        EXPECT_EQ(image.frames, 1u);
    }
}

TEST(ImagingEmf, HostileMetafilesAreRefused)
{
    const Bytes good = Encoded(img::Layout::Bgr24);
    const size_t stretch = FindRecord(good, 81);
    const size_t first = Read32(good, 4);  // the record after the header
    const auto patched = [&](size_t offset, uint32_t value) {
        Bytes b = good;
        Write32(b, offset, value);
        return b;
    };
    Bytes noEnd = MakeEmf(kLineTo);
    noEnd.resize(noEnd.size() - 20);
    Write32(noEnd, 48, static_cast<uint32_t>(noEnd.size()));
    const Bytes cases[] = {
        patched(first + 4, 0),  // a record of size 0 would never advance
        patched(first + 4, 0x7FFFFFF0),  // a record past the end
        patched(4, 40),  // a header too short
        patched(48, 0xFFFFFFF0),  // a total size past the end
        patched(stretch + 48, 0xFFFFFF00),  // the DIB header outside its record
        patched(stretch + 60, 0xFFFFFF00),  // the DIB bits outside their record
        patched(stretch + 80 + 4, 0x7FFFFFFF),  // a DIB too wide for its bits
        noEnd,
    };
    for (const Bytes& file : cases) {
        img::DecodedImage image;
        EXPECT_NE(img::DecodeEmf(file, {}, image), img::Status::Ok);
        EXPECT_TRUE(image.raster.Empty());
        EXPECT_FALSE(image.vectorMetafile);
    }
    for (size_t size = 0; size < good.size(); size += 7) {
        img::DecodedImage image;
        EXPECT_NE(img::DecodeEmf(Bytes(good.begin(), good.begin() + static_cast<ptrdiff_t>(size)), {}, image),
                  img::Status::Ok)
            << size;
    }
}

}  // namespace
