/*
 * Checks the JPEG encoder, decoder, header reader and EXIF orientation reader, and how img::Image
 * holds JPEG data and bitmaps. Most tests make a Gradient, turn it into a file with Encode or
 * EncodeWithLibjpeg, decode it and measure the loss with Compare, since JPEG does not return exact
 * pixels. EncodeWithLibjpeg serves for variants such as grey, untagged RGB and progressive files.
 * Tests that need a damaged or altered file find the bytes to patch with PayloadOf.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include <jpeglib.h>

#include "platform/imaging/decoded_image.h"
#include "platform/imaging/encoders.h"
#include "platform/imaging/image.h"
#include "platform/imaging/jpeg_metadata.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A smooth picture, so that JPEG's error stays small.
img::Raster Gradient(img::Size size, img::Layout layout = img::Layout::Bgr24)
{
    img::Raster raster;
    EXPECT_EQ(img::Raster::Allocate(size, layout, raster), img::Status::Ok);
    const uint32_t channels = img::BytesPerPixel(layout);
    // The two terms add up to less than 240 in each of up to four channels (40 + 200, 90 + 150,
    // 140 + 100, 190 + 50), so no value wraps. A wrap would make a hard edge, which JPEG
    // reproduces badly.
    for (uint32_t y = 0; y < size.height; ++y)
        for (uint32_t x = 0; x < size.width; ++x)
            for (uint32_t c = 0; c < channels; ++c)
                raster.Row(y)[x * channels + c] =
                    static_cast<uint8_t>((x * (40 + 50 * c) / size.width + y * (200 - 50 * c) / size.height) % 256);
    return raster;
}

Bytes Encode(const img::Raster& raster, img::JpegEncodeOptions options = {})
{
    Bytes out;
    EXPECT_EQ(img::EncodeJpeg(raster, options, out), img::Status::Ok);
    return out;
}

img::JpegEncodeOptions Quality(int quality)
{
    img::JpegEncodeOptions options;
    options.quality = quality;
    return options;
}

img::Status Decode(const Bytes& file, img::DecodedImage& out, img::DecodeOptions options = {})
{
    return img::DecodeJpeg(file, options, out);
}

// Absolute differences per channel byte, not per pixel.
struct Difference {
    int most = 0;
    double mean = 0;
};

Difference Compare(const img::Raster& a, const img::Raster& b)
{
    Difference difference;
    // Non-fatal checks: a mismatch is reported, and the loops below then stay within the part both
    // rasters have.
    EXPECT_EQ(a.GetSize(), b.GetSize());
    EXPECT_EQ(a.GetLayout(), b.GetLayout());
    size_t count = 0;
    for (uint32_t y = 0; y < a.Height() && y < b.Height(); ++y) {
        const auto rowA = a.RowPixels(y), rowB = b.RowPixels(y);
        for (size_t i = 0; i < rowA.size() && i < rowB.size(); ++i) {
            const int delta = std::abs(rowA[i] - rowB[i]);
            difference.most = std::max(difference.most, delta);
            difference.mean += delta;
            ++count;
        }
    }
    // Until here mean holds the sum. With nothing compared it is divided by 1 and stays 0.
    difference.mean /= count ? double(count) : 1.0;
    return difference;
}

// Encodes BGR rows with libjpeg itself, so that a test can make files our encoder never writes.
Bytes EncodeWithLibjpeg(const img::Raster& bgr, const std::function<void(jpeg_compress_struct&)>& tweak)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    // The standard handler ends the process on a fatal error, so a tweak has to leave settings
    // that libjpeg accepts.
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the buffer and sets the pointer and size when compression finishes. It
    // belongs to the caller, hence the free below.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = bgr.Width();
    cinfo.image_height = bgr.Height();
    cinfo.input_components = 3;
    // An extension of libjpeg-turbo that takes the raster's BGR rows as they are.
    cinfo.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    // Runs after the defaults and quality, which would otherwise overwrite its changes, and before
    // jpeg_start_compress, after which parameters must not change.
    tweak(cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    for (uint32_t y = 0; y < bgr.Height(); ++y) {
        JSAMPROW row = const_cast<JSAMPROW>(bgr.Row(y));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// The offset of the first byte after the given marker's length field.
size_t PayloadOf(const Bytes& file, uint8_t marker)
{
    // Starts after the two-byte SOI and steps from segment to segment. This works up to the first
    // scan header; the coded data behind it has no length fields. 0 means not found, as no payload
    // can start there.
    for (size_t i = 2; i + 4 <= file.size();) {
        if (file[i] != 0xFF)
            return 0;
        if (file[i + 1] == marker)
            return i + 4;
        // The length field counts its own two bytes but not the marker's: a length of 16 moves on
        // by 18.
        i += 2 + (size_t{file[i + 2]} << 8 | file[i + 3]);
    }
    return 0;
}

TEST(ImagingJpeg, RoundTripKeepsThePixels)
{
    // Neither side is a multiple of 8, so the partly filled blocks at the right and bottom edges
    // are tested too.
    const img::Raster source = Gradient({67, 45});
    const Bytes file = Encode(source, Quality(95));
    img::JpegInfo info;
    ASSERT_EQ(img::ReadJpegInfo(file, info), img::Status::Ok);
    EXPECT_EQ(info.size, (img::Size{67, 45}));
    EXPECT_EQ(info.components, 3);
    EXPECT_FALSE(info.cmyk || info.progressive);

    img::DecodedImage decoded;
    ASSERT_EQ(Decode(file, decoded), img::Status::Ok);
    EXPECT_EQ(decoded.codec, img::Codec::Jpeg);
    // The default orientation, as the encoder was given none.
    EXPECT_EQ(decoded.orientation, 1);
    EXPECT_TRUE(decoded.icc.empty());
    const Difference difference = Compare(source, decoded.raster);
    EXPECT_LE(difference.most, 8);
    EXPECT_LT(difference.mean, 1.5);
}

TEST(ImagingJpeg, GrayDecodesToBgr)
{
    // Choosing a grey colour space makes libjpeg convert the BGR input and store a single
    // component.
    const Bytes file =
        EncodeWithLibjpeg(Gradient({16, 16}), [](jpeg_compress_struct& c) { jpeg_set_colorspace(&c, JCS_GRAYSCALE); });
    img::DecodedImage decoded;
    ASSERT_EQ(Decode(file, decoded), img::Status::Ok);
    // Fatal, because the loop below steps three bytes per pixel.
    ASSERT_EQ(decoded.raster.GetLayout(), img::Layout::Bgr24);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x) {
            const uint8_t* pixel = decoded.raster.Row(y) + 3 * x;
            EXPECT_EQ(pixel[0], pixel[1]);
            EXPECT_EQ(pixel[1], pixel[2]);
        }
}

TEST(ImagingJpeg, ColorTransformZeroKeepsRgbComponents)
{
    // RGB components without the markers or component IDs that would tell libjpeg so.
    const img::Raster source = Gradient({32, 32});
    const Bytes file = EncodeWithLibjpeg(source, [](jpeg_compress_struct& c) {
        // This call itself turns on the Adobe marker and sets the component IDs to R, G and B, so
        // the lines below must come after it. With IDs 1, 2, 3 and no markers, libjpeg assumes
        // YCbCr.
        jpeg_set_colorspace(&c, JCS_RGB);
        c.write_Adobe_marker = FALSE;
        c.write_JFIF_header = FALSE;
        for (int i = 0; i < 3; ++i)
            c.comp_info[i].component_id = i + 1;
    });
    img::DecodedImage asYcc, asRgb;
    ASSERT_EQ(Decode(file, asYcc), img::Status::Ok);
    ASSERT_EQ(img::DecodeJpeg(file, {}, img::JpegColorOptions{.componentsAreRgb = true}, asRgb), img::Status::Ok);
    // Both decodes succeed; the colours alone tell them apart. The caller's option keeps the
    // source within 6, while the assumed YCbCr conversion moves some byte by more than 40.
    EXPECT_LE(Compare(source, asRgb.raster).most, 6);
    EXPECT_GT(Compare(source, asYcc.raster).most, 40);
}

TEST(ImagingJpeg, ResolutionIsWrittenAndRead)
{
    img::Raster source = Gradient({8, 8});
    // JFIF stores whole densities, so these come back rounded to 150 and 300.
    source.SetResolution({150.4, 299.6});
    Bytes file = Encode(source);
    img::DecodedImage decoded;
    ASSERT_EQ(Decode(file, decoded), img::Status::Ok);
    EXPECT_EQ(decoded.raster.GetResolution().x, 150);
    EXPECT_EQ(decoded.raster.GetResolution().y, 300);

    // The JFIF unit byte: dots per inch, per centimetre, or an aspect ratio only.
    const size_t jfif = PayloadOf(file, 0xE0);
    ASSERT_NE(jfif, 0u);
    ASSERT_EQ(std::memcmp(&file[jfif], "JFIF", 5), 0);
    const struct {
        uint8_t unit;
        double x, y;
    } cases[] = {{1, 150, 300}, {2, 150 * 2.54, 300 * 2.54}, {0, 96, 96}, {7, 96, 96}};
    for (const auto& c : cases) {
        // The unit follows the five-byte identifier and two version bytes. The stored numbers
        // remain 150 and 300: unit 2 makes them 381 and 762 dpi, while 0 and the undefined 7 give
        // the default of 96.
        file[jfif + 7] = c.unit;
        img::JpegInfo info;
        ASSERT_EQ(img::ReadJpegInfo(file, info), img::Status::Ok);
        EXPECT_DOUBLE_EQ(info.resolution.x, c.x) << int(c.unit);
        EXPECT_DOUBLE_EQ(info.resolution.y, c.y) << int(c.unit);
    }
}

TEST(ImagingJpeg, DctScalingPicksTheSmallestScaleCoveringTheMinimum)
{
    img::Raster source = Gradient({800, 600});
    // With 96 dpi at full size, the 100-pixel-wide result must report 12 dpi.
    source.SetResolution({96, 96});
    const Bytes file = Encode(source);
    // Scales are eighths of 800 x 600, and both sides must reach the minimum. Width 100 is exactly
    // 1/8 but 101 needs 2/8; height 376 is just over 5/8, so 6/8 is taken. A zero side asks for
    // nothing, and a minimum above the full size does not enlarge.
    const struct {
        img::Size minimum, expected;
    } cases[] = {
        {{0, 0}, {800, 600}},   {{100, 75}, {100, 75}}, {{101, 75}, {200, 150}},    {{1, 376}, {600, 450}},
        {{401, 0}, {500, 375}}, {{799, 1}, {800, 600}}, {{2000, 2000}, {800, 600}},
    };
    for (const auto& c : cases) {
        img::DecodeOptions options;
        options.minimumSize = c.minimum;
        img::DecodedImage decoded;
        ASSERT_EQ(Decode(file, decoded, options), img::Status::Ok);
        EXPECT_EQ(decoded.raster.GetSize(), c.expected) << c.minimum.width << "x" << c.minimum.height;
        // The physical size stays: the resolution scales with the pixels.
        EXPECT_DOUBLE_EQ(decoded.raster.GetResolution().x, 96.0 * c.expected.width / 800);
    }
}

TEST(ImagingJpeg, CmykRoundTripKeepsInkAndWritesAdobeInvertedData)
{
    const img::Raster source = Gradient({40, 24}, img::Layout::Cmyk32);
    const Bytes file = Encode(source, Quality(100));
    img::JpegInfo info;
    ASSERT_EQ(img::ReadJpegInfo(file, info), img::Status::Ok);
    EXPECT_TRUE(info.cmyk);
    EXPECT_TRUE(info.adobe);
    EXPECT_EQ(info.components, 4);

    img::DecodedImage decoded;
    ASSERT_EQ(Decode(file, decoded), img::Status::Ok);
    ASSERT_EQ(decoded.raster.GetLayout(), img::Layout::Cmyk32);
    // Compares ink with ink: our decoder has to undo the inversion that is checked on the raw data
    // below.
    EXPECT_LE(Compare(source, decoded.raster).most, 3);

    // Other readers take Adobe CMYK as 255 - ink: the stored values must be inverted.
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr error{};
    // Plain libjpeg hands out the stored CMYK values without undoing the inversion.
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), file.size());
    ASSERT_EQ(jpeg_read_header(&cinfo, TRUE), JPEG_HEADER_OK);
    jpeg_start_decompress(&cinfo);
    std::vector<uint8_t> row(40 * 4);
    JSAMPROW rows[] = {row.data()};
    jpeg_read_scanlines(&cinfo, rows, 1);
    // Only one of the 24 rows was read, and jpeg_finish_decompress treats unread rows as a fatal
    // error.
    jpeg_abort_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    EXPECT_NEAR(row[0], 255 - source.Row(0)[0], 3);
    // The second ink of the last pixel: the source has 39 * 90 / 40 = 87, so about 168 must be
    // stored.
    EXPECT_NEAR(row[39 * 4 + 1], 255 - source.Row(0)[39 * 4 + 1], 3);
}

TEST(ImagingJpeg, IccProfileAndOrientationRoundTrip)
{
    // A segment holds at most 65533 bytes after its length field, so this size forces the encoder
    // to split the profile and the decoder to join it.
    Bytes icc(70000);  // two APP2 chunks
    // The i / 251 term breaks the 256-byte period of i * 7, so chunks joined wrongly would not
    // compare equal.
    for (size_t i = 0; i < icc.size(); ++i)
        icc[i] = static_cast<uint8_t>(i * 7 + i / 251);
    img::JpegEncodeOptions options;
    options.icc = icc;
    options.orientation = 6;
    img::DecodedImage decoded;
    ASSERT_EQ(Decode(Encode(Gradient({8, 8}), options), decoded), img::Status::Ok);
    EXPECT_EQ(decoded.icc, icc);
    EXPECT_EQ(decoded.orientation, 6);

    EXPECT_EQ(PayloadOf(Encode(Gradient({8, 8})), 0xE1), 0u) << "orientation 1 writes no EXIF";
}

TEST(ImagingJpeg, EncoderRefusesWhatItCannotWrite)
{
    const img::Raster bgr = Gradient({8, 8});
    const img::Raster bgra = Gradient({8, 8}, img::Layout::Bgra32);
    const img::Raster empty;
    // Each row has one fault: no pixels, a layout with alpha, a quality outside 1 to 100 or an
    // orientation outside 1 to 8. The rasters are held by reference and must outlive the table.
    const struct {
        const img::Raster& raster;
        int quality;
        uint8_t orientation;
    } cases[] = {{empty, 75, 1}, {bgra, 75, 1}, {bgr, 0, 1}, {bgr, 101, 1}, {bgr, 75, 0}, {bgr, 75, 9}};
    for (const auto& c : cases) {
        img::JpegEncodeOptions options;
        options.quality = c.quality;
        options.orientation = c.orientation;
        // Filled beforehand, so that the check below shows the encoder clearing it.
        Bytes out{1, 2, 3};
        EXPECT_EQ(img::EncodeJpeg(c.raster, options, out), img::Status::InvalidArgument) << c.quality;
        EXPECT_TRUE(out.empty()) << "no partial file";
    }
}

TEST(ImagingJpeg, ExifOrientationReader)
{
    // The payload is big-endian: six bytes of identifier, an eight-byte TIFF header with the IFD
    // offset ending at byte 13, a two-byte entry count, then the entry from byte 16. The edits
    // below change the low bytes of the offset, type and value. The reader returns 0 for no usable
    // orientation.
    const auto payload = img::jpeg::MakeExifOrientation(3);
    EXPECT_EQ(img::jpeg::ReadExifOrientation(payload), 3);
    // Little-endian TIFF, a second tag before the orientation.
    const uint8_t little[] = {'E', 'x', 'i', 'f', 0,   0, 'I',  'I',  42, 0, 8, 0, 0, 0, 2, 0, 0x0F, 0x01, 2, 0, 4, 0,
                              0,   0,   'a', 'b', 'c', 0, 0x12, 0x01, 3,  0, 1, 0, 0, 0, 8, 0, 0,    0,    0, 0, 0, 0};
    EXPECT_EQ(img::jpeg::ReadExifOrientation(little), 8);
    // The second entry starts at byte 28, so 30 bytes keep its tag but not its type or value.
    EXPECT_EQ(img::jpeg::ReadExifOrientation(std::span(little, 30)), 0) << "entry cut short";
    auto wrongType = payload;
    wrongType[19] = 4;  // LONG
    EXPECT_EQ(img::jpeg::ReadExifOrientation(wrongType), 0);
    auto farIfd = payload;
    farIfd[13] = 0xF0;  // IFD0 beyond the payload
    EXPECT_EQ(img::jpeg::ReadExifOrientation(farIfd), 0);
    auto badValue = payload;
    // Orientations run from 1 to 8.
    badValue[25] = 9;
    EXPECT_EQ(img::jpeg::ReadExifOrientation(badValue), 0);
}

TEST(ImagingJpeg, DamagedDataIsAnError)
{
    const Bytes file = Encode(Gradient({64, 64}));
    const size_t scan = PayloadOf(file, 0xDA);
    ASSERT_NE(scan, 0u);
    Bytes scribbled = file;
    // Forty bytes in is past the scan header, so the coded data is hit and the headers stay
    // readable.
    for (size_t i = scan + 40; i < scan + 80; ++i)
        scribbled[i] = 0xFF;
    // libjpeg only warns about damaged or missing coded data and still delivers pixels, so Corrupt
    // for the scan cases means that the decoder must treat such warnings as failures. Data with a
    // foreign signature and no data at all have statuses of their own.
    const struct {
        const char* name;
        Bytes data;
        img::Status expected;
    } cases[] = {
        {"truncated in the scan", Bytes(file.begin(), file.begin() + std::ssize(file) * 6 / 10), img::Status::Corrupt},
        {"truncated in the header", Bytes(file.begin(), file.begin() + 30), img::Status::Corrupt},
        {"scribbled scan", scribbled, img::Status::Corrupt},
        {"not a JPEG", Bytes{'%', 'P', 'D', 'F', '-', '1'}, img::Status::UnknownFormat},
        {"empty", Bytes{}, img::Status::InvalidArgument},
    };
    for (const auto& c : cases) {
        img::DecodedImage decoded;
        EXPECT_EQ(Decode(c.data, decoded), c.expected) << c.name;
        EXPECT_TRUE(decoded.raster.Empty()) << c.name;
    }
}

TEST(ImagingJpeg, EveryProperPrefixIsAnError)
{
    // A progressive file cut between scans would still give a coarse picture of the full size, and
    // even that must be refused. The longest prefix lacks just the last byte of the end marker.
    for (const bool progressive : {false, true}) {
        const Bytes file = EncodeWithLibjpeg(Gradient({24, 16}), [&](jpeg_compress_struct& c) {
            if (progressive)
                jpeg_simple_progression(&c);
        });
        for (std::ptrdiff_t length = 0; length < std::ssize(file); ++length) {
            img::DecodedImage decoded;
            const img::Status status = Decode(Bytes(file.begin(), file.begin() + length), decoded);
            EXPECT_NE(status, img::Status::Ok) << length << " of " << file.size();
            EXPECT_TRUE(decoded.raster.Empty());
        }
    }
}

TEST(ImagingJpeg, HostileDimensionsAreRefusedBeforeAllocation)
{
    Bytes file = Encode(Gradient({16, 16}));
    const size_t frame = PayloadOf(file, 0xC0);
    ASSERT_NE(frame, 0u);
    // The frame header's payload starts with one precision byte; the next four are height and
    // width.
    for (size_t i = frame + 1; i < frame + 5; ++i)
        file[i] = 0xFF;  // 65535 x 65535
    img::DecodedImage decoded;
    EXPECT_EQ(Decode(file, decoded), img::Status::TooLarge);
    // FromJpeg returns an object even for a file it refuses, and the failure is read from its
    // status.
    EXPECT_EQ(img::Image::FromJpeg(file)->GetLastStatus(), img::Status::TooLarge);

    img::DecodeOptions small;
    // One below 16 * 16 = 256.
    small.limits.maxPixels = 255;
    EXPECT_EQ(Decode(Encode(Gradient({16, 16})), decoded, small), img::Status::TooLarge);
}

TEST(ImagingJpeg, TwelveBitDataIsUnsupported)
{
    // SOI, an extended sequential frame header with 12-bit precision (16 x 16, one component)
    // and the start of its scan.
    const Bytes file = {0xFF, 0xD8, 0xFF, 0xC1, 0, 11, 12, 0, 16, 0,  16, 1,    1,   0x11,
                        0,    0xFF, 0xDA, 0,    8, 1,  1,  0, 0,  63, 0,  0xFF, 0xD9};
    // The data has no quantisation or Huffman tables, so Unsupported must come from the frame
    // header, before their absence would count as corruption. The decoder, header reader and Image
    // all have to agree.
    img::DecodedImage decoded;
    EXPECT_EQ(Decode(file, decoded), img::Status::Unsupported);
    img::JpegInfo info;
    EXPECT_EQ(img::ReadJpegInfo(file, info), img::Status::Unsupported);
    EXPECT_EQ(img::Image::FromJpeg(file)->GetLastStatus(), img::Status::Unsupported);
}

TEST(ImagingJpeg, ProgressiveScansAreCapped)
{
    const Bytes file = EncodeWithLibjpeg(Gradient({32, 32}), [](jpeg_compress_struct& c) {
        jpeg_simple_progression(&c);  // 10 scans for YCbCr
    });
    img::JpegInfo info;
    // Reading the header succeeds whatever the number of scans; the cap is tested on decoding.
    ASSERT_EQ(img::ReadJpegInfo(file, info), img::Status::Ok);
    EXPECT_TRUE(info.progressive);
    img::DecodeOptions options;
    img::DecodedImage decoded;
    // The cap is inclusive: exactly 10 scans pass, and a cap of 9 refuses the same file.
    options.limits.maxJpegScans = 10;
    EXPECT_EQ(Decode(file, decoded, options), img::Status::Ok);
    options.limits.maxJpegScans = 9;
    EXPECT_EQ(Decode(file, decoded, options), img::Status::TooLarge);
    EXPECT_TRUE(decoded.raster.Empty());
}

TEST(ImagingImage, JpegDataIsCopiedAndDecodedOnDemand)
{
    img::Raster source = Gradient({320, 200});
    source.SetResolution({72, 72});
    Bytes file = Encode(source);
    const auto image = img::Image::FromJpeg(file);
    ASSERT_EQ(image->GetLastStatus(), img::Status::Ok);
    EXPECT_EQ(image->GetSourceCodec(), img::Codec::Jpeg);
    EXPECT_EQ(image->GetSize(), (img::Size{320, 200}));
    EXPECT_EQ(image->GetResolution().x, 72);
    std::fill(file.begin(), file.end(), 0);  // the image keeps its own copy
    EXPECT_EQ(image->JpegData().size(), file.size());

    img::Raster full, scaled;
    // Decoded after the caller's bytes were zeroed, so the pixels can only come from the image's
    // own copy.
    ASSERT_EQ(image->Pixels({}, full), img::Status::Ok);
    EXPECT_EQ(full.GetSize(), (img::Size{320, 200}));
    EXPECT_LT(Compare(source, full).mean, 2.0);
    // Width 80 of 320 needs 2/8, and height 40 of 200 needs more than 1/8, so 2/8 is used and the
    // height comes out as 50.
    ASSERT_EQ(image->Pixels({80, 40}, scaled), img::Status::Ok);
    EXPECT_EQ(scaled.GetSize(), (img::Size{80, 50}));

    EXPECT_EQ(img::Image::FromJpeg(Bytes{1, 2, 3})->GetLastStatus(), img::Status::UnknownFormat);
}

TEST(ImagingImage, BitmapSharesItsRows)
{
    img::Raster source = Gradient({10, 4});
    // Taken before the raster is moved away; the address is compared later to show that no rows
    // were copied.
    const uint8_t* rows = source.Row(0);
    const auto image = img::Image::FromRaster(std::move(source));
    ASSERT_EQ(image->GetLastStatus(), img::Status::Ok);
    EXPECT_TRUE(image->JpegData().empty());
    img::Raster pixels;
    // A minimum size does not shrink a bitmap: the full rows come back, shared.
    ASSERT_EQ(image->Pixels({1, 1}, pixels), img::Status::Ok);
    EXPECT_EQ(pixels.Row(0), rows);
    EXPECT_EQ(img::Image::FromRaster(img::Raster{})->GetLastStatus(), img::Status::InvalidArgument);
}

}  // namespace
