// Stand-alone images through the image pass: the formats a record selects, transparency, CMYK,
// orientation and profiles, the pass's refusals, cancel, and the destination's safety.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/slimming/passes/image/image_candidates.h"
#include "engine/slimming/passes/image/image_row_passes.h"
#include "engine/slimming/passes/image/image_run.h"
#include "engine/slimming/passes/image/image_slimming.h"
#include "platform/imaging/resample.h"
#include "slimming/support/image_files.h"
#include "support/temp_folder.h"

namespace {

using namespace imagefiles;
using testsupport::Exists;

// Runs the pass from the file "in" to the file "out" in a temporary folder. A test writes its
// source with Source, calls Slim with a record, then looks at the returned code, type_ and Output.
// Files stay between calls within one test, so a test that expects no output must start without
// one or remove it first.
class ImageSlimmingTest : public testsupport::TempFolderTest {
protected:
    // Only the output type is set; flags, sizes and quality stay as InitImageParamRecord leaves
    // them, and a test changes what it needs on the returned copy.
    static TrimoraParamForImage Record(TrimoraDataType newType)
    {
        TrimoraParamForImage record;
        InitImageParamRecord(&record);
        record.NewDataType = newType;
        return record;
    }
    void Source(const Bytes& bytes, std::string_view name = "in") { testsupport::WriteBytes(P(name), AsText(bytes)); }
    HRESULT Slim(const TrimoraParamForImage& record, const CancelFlag* cancel = nullptr)
    {
        // Set to a value that no test expects, so that a call which returns without writing the
        // type is noticed instead of passing with the result of the call before.
        type_ = 0xDEAD;
        return SlimImageFile(W("in").c_str(), W("out").c_str(), &record, &type_, cancel);
    }
    Bytes Output() const { return AsBytes(testsupport::ReadBytes(P("out"))); }
    // Nothing but the named files is left in the folder.
    std::vector<std::string> FolderNames() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(root_))
            names.push_back(entry.path().filename().string());
        // The order in which a directory is listed is unspecified, so the names are sorted to be
        // comparable with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    TrimoraDataType type_ = 0;
};

TEST_F(ImageSlimmingTest, ZeroAndAnyKeepTheSourcesOwnType)
{
    const img::Raster pixels = Flat({32, 24}, 10, 20, 30);
    Source(Png(pixels));
    // DataTypeUnsupported has two uses: as a mask here it asks for the source's own type, while in
    // type_ it reports that no result was made.
    for (const TrimoraDataType mask : {DataTypeUnsupported, DataTypeAny}) {
        ASSERT_EQ(Slim(Record(mask)), S_OK) << mask;
        EXPECT_EQ(type_, DataTypePng);
        const img::DecodedImage out = Decoded(Output());
        EXPECT_EQ(out.codec, img::Codec::Png);
        EXPECT_EQ(PixelBytes(out.raster), PixelBytes(pixels));
    }
    // Looks at the whole folder, because a temporary file left behind would not show in the output
    // or the returned code.
    EXPECT_EQ(FolderNames(), (std::vector<std::string>{"in", "out"})) << "no temporary file left";
}

TEST_F(ImageSlimmingTest, TheSmallestSelectedFormatWins)
{
    const TrimoraDataType all = DataTypeJpeg | DataTypePng | DataTypeEmf | DataTypeBmp;
    // Content decides the winner although the mask is the same in the first two runs: the photo is
    // smallest as JPEG, and the single colour is smallest as PNG.
    Source(Png(Photo({96, 96})));
    ASSERT_EQ(Slim(Record(all)), S_OK);
    EXPECT_EQ(type_, DataTypeJpeg);
    EXPECT_EQ(Decoded(Output()).codec, img::Codec::Jpeg);

    Source(Png(Flat({96, 96}, 200, 100, 50)));
    ASSERT_EQ(Slim(Record(all)), S_OK);
    EXPECT_EQ(type_, DataTypePng);

    Source(Png(Flat({96, 96}, 200, 100, 50)));
    ASSERT_EQ(Slim(Record(DataTypeBmp | DataTypeEmf)), S_OK);
    EXPECT_EQ(type_, DataTypeBmp) << "the metafile wraps the same bitmap in records of its own";
}

TEST_F(ImageSlimmingTest, MasksThatSelectNoWritableFormatFail)
{
    Source(Png(Flat({8, 8}, 1, 2, 3)));
    // The codes differ on purpose: a mask without a writable format is a failure, E_FAIL, whereas
    // an image that the pass leaves alone gives TRIMORA_S_NOT_PROCESSED.
    for (const TrimoraDataType mask : {DataTypeImageCategory, DataTypeGif}) {
        EXPECT_EQ(Slim(Record(mask)), E_FAIL) << mask;
        EXPECT_EQ(type_, DataTypeUnsupported);
        EXPECT_FALSE(Exists(P("out")));
    }
    Source(Gif(1));
    EXPECT_EQ(Slim(Record(0)), E_FAIL) << "a GIF keeps its type, and GIF is never written";
    ASSERT_EQ(Slim(Record(DataTypePng)), S_OK) << "a single-frame GIF becomes a PNG";
    EXPECT_EQ(type_, DataTypePng);
}

TEST_F(ImageSlimmingTest, MultiFrameGifIsLeftAlone)
{
    // Even though PNG and JPEG can be written, three frames would be reduced to one, so the file
    // is left alone and no output appears.
    Source(Gif(3));
    EXPECT_EQ(Slim(Record(DataTypePng | DataTypeJpeg)), TRIMORA_S_NOT_PROCESSED);
    EXPECT_EQ(type_, DataTypeUnsupported);
    EXPECT_FALSE(Exists(P("out")));
}

// A metafile holding only its header: nothing that could be drawn into pixels here.
Bytes VectorMetafile()
{
    // Starts from a real bitmap metafile so that the header is a valid one, then keeps the header
    // and drops the records that draw the bitmap.
    Bytes bitmap;
    EXPECT_EQ(img::EncodeEmf(Flat({4, 4}, 0, 0, 0), bitmap), img::Status::Ok);
    // The size of an EMF header is stored in its bytes 4 to 7, lowest byte first, and is read from
    // there since headers of different lengths exist.
    const uint32_t headerSize =
        uint32_t{bitmap[4]} | uint32_t{bitmap[5]} << 8 | uint32_t{bitmap[6]} << 16 | uint32_t{bitmap[7]} << 24;
    Bytes file(bitmap.begin(), bitmap.begin() + headerSize);
    const uint8_t endOfFile[20] = {14, 0, 0, 0, 20, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0, 0, 20, 0, 0, 0};
    file.insert(file.end(), std::begin(endOfFile), std::end(endOfFile));
    // The header still holds the length of the full bitmap metafile at offset 48. It is
    // overwritten with the length of the shortened file, lowest byte first, so that the two agree.
    const auto total = static_cast<uint32_t>(file.size());
    for (size_t i = 0; i < 4; ++i)
        file[48 + i] = static_cast<uint8_t>(total >> (8 * i));
    return file;
}

TEST_F(ImageSlimmingTest, BitmapMetafilesAreProcessedVectorOnesLeftAlone)
{
    Bytes bitmap;
    ASSERT_EQ(img::EncodeEmf(Photo({16, 16}), bitmap), img::Status::Ok);
    Source(bitmap);
    ASSERT_EQ(Slim(Record(0)), S_OK);
    EXPECT_EQ(type_, DataTypeEmf);
    EXPECT_EQ(Decoded(Output()).codec, img::Codec::Emf);

    // Removes the result of the first half; otherwise the check at the end would find that file.
    std::filesystem::remove(P("out"));
    Source(VectorMetafile());
    // Makes sure that the file is decoded as a vector metafile, so that the refusal below has that
    // reason and not a broken file.
    ASSERT_TRUE(Decoded(VectorMetafile()).vectorMetafile);
    EXPECT_EQ(Slim(Record(DataTypePng | DataTypeEmf)), TRIMORA_S_NOT_PROCESSED);
    EXPECT_FALSE(Exists(P("out")));
}

TEST_F(ImageSlimmingTest, TransparencyGetsNoJpegAndStaysExactInPng)
{
    // Columns 0 to 9 are fully transparent, 10 to 19 have an alpha that grows with y, and the rest
    // is opaque. The transparent pixels have colours too: at x = 5, y = 3 the bytes are 25, 21, 8
    // and 0. Comparing all bytes later therefore also shows that colours under zero alpha survive.
    const img::Raster pixels = Painted({40, 30}, img::Layout::Bgra32, [](uint32_t x, uint32_t y, uint8_t* p) {
        p[0] = static_cast<uint8_t>(x * 5);
        p[1] = static_cast<uint8_t>(y * 7);
        p[2] = static_cast<uint8_t>(x + y);
        p[3] = x < 10 ? 0 : (x < 20 ? static_cast<uint8_t>(y * 8) : 255);
    });
    Source(Png(pixels));
    // This is an image left alone, not a failure: JPEG was selected and writable, and the
    // transparency alone ruled it out.
    EXPECT_EQ(Slim(Record(DataTypeJpeg)), TRIMORA_S_NOT_PROCESSED) << "the PNG-to-JPEG record";
    EXPECT_EQ(type_, DataTypeUnsupported);
    EXPECT_FALSE(Exists(P("out")));

    ASSERT_EQ(Slim(Record(DataTypeJpeg | DataTypePng)), S_OK);
    EXPECT_EQ(type_, DataTypePng);
    const img::DecodedImage out = Decoded(Output());
    ASSERT_EQ(out.raster.GetLayout(), img::Layout::Bgra32);
    EXPECT_EQ(PixelBytes(out.raster), PixelBytes(pixels));
}

TEST_F(ImageSlimmingTest, CmykJpegStaysCmykWithItsMarkerAndProfile)
{
    const Bytes icc = IccProfile();
    img::JpegEncodeOptions options;
    options.icc = icc;
    Source(Jpeg(Photo({48, 32}, img::Layout::Cmyk32), options));
    // Here the result is E_FAIL, unlike the transparent image above, although both end up without
    // a format to write.
    EXPECT_EQ(Slim(Record(DataTypePng | DataTypeBmp)), E_FAIL) << "CMYK gets JPEG only";
    EXPECT_FALSE(Exists(P("out")));

    ASSERT_EQ(Slim(Record(DataTypeJpeg | DataTypePng | DataTypeBmp)), S_OK);
    EXPECT_EQ(type_, DataTypeJpeg);
    img::JpegInfo info;
    ASSERT_EQ(img::ReadJpegInfo(Output(), info), img::Status::Ok);
    // The marker is checked along with the colour space, because readers use it to tell how the
    // four channels are stored, and without it the colours can come out inverted.
    EXPECT_TRUE(info.cmyk);
    EXPECT_TRUE(info.adobe);
    const img::DecodedImage out = Decoded(Output());
    EXPECT_EQ(out.raster.GetLayout(), img::Layout::Cmyk32);
    EXPECT_EQ(out.icc, icc);
}

TEST_F(ImageSlimmingTest, ExifOrientationIsAppliedToThePixels)
{
    // Left half red, right half blue, stored on its side: turned 90 degrees clockwise to stand.
    const img::Raster stored = Painted({40, 20}, img::Layout::Bgr24, [](uint32_t x, uint32_t, uint8_t* p) {
        p[0] = x < 20 ? 0 : 255;
        p[1] = 0;
        p[2] = x < 20 ? 255 : 0;
    });
    img::JpegEncodeOptions options;
    options.orientation = 6;
    Source(Jpeg(stored, options));
    ASSERT_EQ(Slim(Record(DataTypePng)), S_OK);
    const img::DecodedImage out = Decoded(Output());
    // The pixels are already turned, so the orientation must be back at 1; a leftover 6 would make
    // a viewer turn them again.
    EXPECT_EQ(out.orientation, 1);
    ASSERT_EQ(out.raster.GetSize(), (img::Size{20, 40}));
    // Turning clockwise brings the stored left edge to the top, so output row 5 comes from stored
    // column 5, which is red, and row 34 from column 34, which is blue. Both rows keep away from
    // the colour change at row 20, where JPEG blurs. The bytes are in the order blue, green, red,
    // and the wide limits of 200 and 60 allow for JPEG loss.
    const uint8_t* top = out.raster.Row(5) + 10 * 3;
    const uint8_t* bottom = out.raster.Row(34) + 10 * 3;
    EXPECT_GT(top[2], 200);
    EXPECT_LT(top[0], 60);
    EXPECT_GT(bottom[0], 200);
    EXPECT_LT(bottom[2], 60);
}

TEST_F(ImageSlimmingTest, ProfileIsCarriedIntoJpegAndPng)
{
    const Bytes icc = IccProfile();
    img::PngEncodeOptions options;
    options.icc = icc;
    Source(Png(Photo({32, 32}), options));
    for (const TrimoraDataType format : {DataTypeJpeg, DataTypePng}) {
        ASSERT_EQ(Slim(Record(format)), S_OK) << format;
        EXPECT_EQ(Decoded(Output()).icc, icc) << format;
    }
}

// Squares of four colours, the entries of kFourColours.
const uint32_t kFourColours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
// Squares of 4 x 4 pixels step through the palette along both axes: pixel (4, 4) has index 1 + 1 =
// 2, blue, and is written as 255, 0, 0. Since only palette colours occur, an indexed PNG can hold
// the picture without loss.
img::Raster FourColours(img::Size size)
{
    return Painted(size, img::Layout::Bgr24, [&](uint32_t x, uint32_t y, uint8_t* p) {
        const uint32_t argb = kFourColours[(x / 4 + y / 4) % 4];
        p[0] = static_cast<uint8_t>(argb);
        p[1] = static_cast<uint8_t>(argb >> 8);
        p[2] = static_cast<uint8_t>(argb >> 16);
    });
}

TEST_F(ImageSlimmingTest, IndexedPngIsProcessedAndKeepsItsPalette)
{
    const std::span<const uint32_t> palette = kFourColours;
    const img::Raster pixels = FourColours({16, 16});
    img::PngEncodeOptions options;
    options.palette = palette;
    Source(Png(pixels, options));
    // Confirms that the source really is indexed; with a true-colour source the test would say
    // nothing about the palette.
    ASSERT_TRUE(Decoded(AsBytes(testsupport::ReadBytes(P("in")))).indexed);
    ASSERT_EQ(Slim(Record(0)), S_OK);
    EXPECT_EQ(type_, DataTypePng);
    const img::DecodedImage out = Decoded(Output());
    EXPECT_TRUE(out.indexed);
    EXPECT_EQ(PixelBytes(out.raster), PixelBytes(pixels));

    // Averaging neighbouring pixels makes colours that the four entries do not contain, so the
    // size is checked here and not the palette.
    TrimoraParamForImage resized = Record(DataTypePng);
    resized.Flags = ParamFlagTargetSize;
    resized.NewWidth = 8;
    ASSERT_EQ(Slim(resized), S_OK) << "resampled in true colour, never in the palette";
    EXPECT_EQ(Decoded(Output()).raster.GetSize(), (img::Size{8, 8}));
}

TEST_F(ImageSlimmingTest, TargetMinPixelsBoundary)
{
    // The limit counts pixels, not a side, and includes its own value: 10 x 10 = 100 passes a
    // minimum of 100 and is refused at 101.
    Source(Png(Flat({10, 10}, 1, 2, 3)));
    TrimoraParamForImage record = Record(DataTypePng);
    record.TargetMinPixels = 100;
    EXPECT_EQ(Slim(record), S_OK);
    record.TargetMinPixels = 101;
    EXPECT_EQ(Slim(record), TRIMORA_S_NOT_PROCESSED);
    EXPECT_EQ(type_, DataTypeUnsupported);
}

TEST_F(ImageSlimmingTest, ResolutionOfResampledAndKeptImages)
{
    img::Raster pixels = Photo({64, 48});
    pixels.SetResolution({300, 300});
    Source(Png(pixels));
    struct Case {
        DWORD flags;
        DWORD width;
        DWORD dpi;
        img::Size size;
        double resolution;
    };
    // NewDPI takes effect only when the image is really resampled; a kept image retains its 300. A
    // resampled image with no NewDPI gets 96, not the 300 of its source.
    const Case cases[] = {
        {.flags = ParamFlagTargetSize, .width = 32, .dpi = 150, .size = {32, 24}, .resolution = 150},
        {.flags = ParamFlagTargetSize, .width = 32, .dpi = 0, .size = {32, 24}, .resolution = 96},
        // No target size: not resampled.
        {.flags = 0, .width = 32, .dpi = 150, .size = {64, 48}, .resolution = 300},
        // It fits: kept as it is.
        {.flags = ParamFlagTargetSize, .width = 128, .dpi = 150, .size = {64, 48}, .resolution = 300},
    };
    for (const Case& c : cases) {
        TrimoraParamForImage record = Record(DataTypePng);
        record.Flags = c.flags;
        record.NewWidth = c.width;
        record.NewDPI = c.dpi;
        ASSERT_EQ(Slim(record), S_OK);
        const img::DecodedImage out = Decoded(Output());
        EXPECT_EQ(out.raster.GetSize(), c.size) << c.width << " " << c.dpi;
        // PNG stores whole pixels per metre, so most values come back slightly off: 150 dpi is
        // 5905.5 per metre, stored as 5906, and reads as about 150.01.
        EXPECT_NEAR(out.raster.GetResolution().x, c.resolution, 0.1) << c.width << " " << c.dpi;
        EXPECT_NEAR(out.raster.GetResolution().y, c.resolution, 0.1) << c.width << " " << c.dpi;
    }
}

// A shrunk JPEG, PNG or BMP file is resampled from its decoder's rows, without its whole raster:
// the bytes of the whole raster's road. For JPEG that road is spelt out (decoded at the DCT scale
// covering the target, resampled, encoded at the default quality); for PNG and BMP it is the one
// an opaque alpha channel takes, as its pixels are made whole to drop that channel.
TEST_F(ImageSlimmingTest, AShrunkImageIsTheWholeRasterResampled)
{
    // The sizes make rounding visible: in a box of 70 x 70 the height is 120 * 70 / 160 = 52.5,
    // and the expected target has 52.
    const img::Raster photo = Photo({160, 120});
    img::Raster opaque = Photo({160, 120}, img::Layout::Bgra32);
    Bytes bmp;
    ASSERT_EQ(img::EncodeBmp(photo, bmp), img::Status::Ok);

    img::JpegEncodeOptions fine;
    fine.quality = 90;
    const Bytes jpeg = Jpeg(photo, fine);
    img::DecodeOptions scaled;
    scaled.minimumSize = {70, 52};  // the target, 70 x 52, or turned 52 x 70
    img::DecodedImage decoded;
    ASSERT_EQ(img::Decode(jpeg, scaled, decoded), img::Status::Ok);
    // The next smaller scale, 3/8, would give 60 x 45 and would have to be enlarged to reach 70.
    ASSERT_EQ(decoded.raster.GetSize(), (img::Size{80, 60}));  // 4/8, the least scale that covers 70
    img::Raster resampled;
    ASSERT_EQ(img::Resample(decoded.raster, {70, 52}, {}, resampled), img::Status::Ok);
    // The record below sets no NewDPI, so the pass writes 96 into a resampled image; the expected
    // bytes must carry the same value to be equal.
    resampled.SetResolution({96, 96});
    const Bytes jpegRoad = Jpeg(resampled);

    const struct {
        const char* name;
        Bytes source;
        TrimoraDataType type;
        Bytes wholeRoad;  // empty: the opaque PNG's output
    } cases[] = {
        {"JPEG", jpeg, DataTypeJpeg, jpegRoad},
        {"PNG", Png(photo), DataTypePng, {}},
        {"BMP", bmp, DataTypePng, {}},
    };
    TrimoraParamForImage record = Record(DataTypePng);
    record.Flags = ParamFlagTargetSize;
    record.NewWidth = 70;
    record.NewHeight = 70;
    // This run has to come first, as its output is what the PNG and BMP cases are compared with.
    // The record asks for PNG here, and the loop then changes the type for each case.
    Source(Png(opaque));
    ASSERT_EQ(Slim(record), S_OK);
    const Bytes opaqueRoad = Output();
    EXPECT_EQ(Decoded(opaqueRoad).raster.GetSize(), (img::Size{70, 52}));
    for (const auto& c : cases) {
        record.NewDataType = c.type;
        Source(c.source);
        ASSERT_EQ(Slim(record), S_OK) << c.name;
        EXPECT_EQ(type_, c.type) << c.name;
        // Comparing whole files is stricter than comparing pixels: it also covers resolution,
        // layout and encoder settings.
        EXPECT_EQ(Output(), c.wholeRoad.empty() ? opaqueRoad : c.wholeRoad) << c.name;
    }
}

// A PNG or BMP file kept at its size goes from the file to each encoder row by row, read again for
// every candidate (twice for a palette): the bytes of the whole raster's encodings.
TEST_F(ImageSlimmingTest, AKeptSizePngOrBmpIsEncodedAsItsWholeRaster)
{
    const img::Raster four = FourColours({40, 30});
    img::PngEncodeOptions indexed;
    indexed.palette = kFourColours;
    const Bytes icc = IccProfile();
    img::PngEncodeOptions profiled;
    profiled.icc = icc;
    img::Raster photo = Photo({90, 61});
    // Different values for the two axes reveal a resolution that is swapped or taken from one axis
    // for both.
    photo.SetResolution({300, 150});
    img::Raster translucent = Photo({33, 20}, img::Layout::Bgra32);
    // A single pixel that is not opaque, the first of row 3, is enough to require the alpha
    // channel in the output. It lies past the first rows, so looking at the start of the image
    // would not find it.
    translucent.Row(3)[3] = 10;
    Bytes bmp, translucentBmp;
    ASSERT_EQ(img::EncodeBmp(photo, bmp), img::Status::Ok);
    ASSERT_EQ(img::EncodeBmp(translucent, translucentBmp), img::Status::Ok);
    const struct {
        const char* name;
        Bytes source;
        TrimoraDataType type;
    } cases[] = {
        {"PNG with a profile as JPEG", Png(photo, profiled), DataTypeJpeg},
        {"PNG with a profile as PNG", Png(photo, profiled), DataTypePng},
        {"indexed PNG", Png(four, indexed), DataTypePng},
        {"BMP as PNG", bmp, DataTypePng},
        {"BMP as JPEG", bmp, DataTypeJpeg},
        {"BMP with alpha", translucentBmp, DataTypePng},
    };
    for (const auto& c : cases) {
        // The expected bytes come from decoding the whole file and calling EncodeCandidate
        // directly, without the pass. The candidate points into whole, which therefore has to live
        // until the encoding is done.
        img::DecodedImage whole = Decoded(c.source);
        ASSERT_FALSE(whole.raster.Empty()) << c.name;
        CandidateSource candidate;
        candidate.raster = &whole.raster;
        candidate.icc = whole.icc;
        if (whole.indexed)
            candidate.palette = whole.palette;
        Bytes expected;
        ASSERT_EQ(EncodeCandidate(c.type, candidate, expected), img::Status::Ok) << c.name;
        Source(c.source);
        ASSERT_EQ(Slim(Record(c.type)), S_OK) << c.name;
        EXPECT_EQ(type_, c.type) << c.name;
        EXPECT_EQ(Output(), expected) << c.name;
    }
    // The loop alone would also pass if both ways lost the palette, so its presence in the output
    // is checked separately.
    const Bytes indexedSource = Png(four, indexed);
    EXPECT_TRUE(Decoded(indexedSource).indexed);
    Source(indexedSource);
    ASSERT_EQ(Slim(Record(DataTypePng)), S_OK);
    EXPECT_TRUE(Decoded(Output()).indexed) << "the palette kept";
}

// A kept-size file that ends in the middle of its rows fails as its whole decode does, and a
// cancel while the rows are read ends the encoding; neither leaves a result.
TEST_F(ImageSlimmingTest, AFileCutShortOrACancelMidRowsLeavesNoResult)
{
    Bytes png = Png(Photo({300, 200}));
    // Half of the file still has its header, so opening it can succeed and the missing data shows
    // up only while rows are read.
    png.resize(png.size() / 2);
    Source(png);
    const std::string kept = "an earlier output";
    // With an earlier output in place, the test shows that a failure after encoding has begun
    // neither removes nor truncates it.
    testsupport::WriteBytes(P("out"), kept);
    for (const TrimoraDataType type : {DataTypeJpeg, DataTypePng}) {
        EXPECT_EQ(Slim(Record(type)), E_FAIL) << type;
        EXPECT_EQ(type_, DataTypeUnsupported);
        EXPECT_EQ(testsupport::ReadBytes(P("out")), kept);
    }

    // The cancel is set by the file's bytes being read past their middle.
    class CancellingBytes final : public img::ByteSource {
    public:
        // Both arguments are held by reference, so the bytes and the flag must outlive this
        // object.
        CancellingBytes(const Bytes& bytes, CancelFlag& cancel) : m_bytes(bytes), m_cancel(cancel) {}
        uint64_t Size() const noexcept override { return m_bytes.size(); }
        bool ReadAt(uint64_t offset, std::span<uint8_t> to) noexcept override
        {
            // The flag is set but the read still succeeds, so the encoding ends because of the
            // cancel and not because of a read error.
            if (offset > m_bytes.size() / 2)
                m_cancel = 1;
            return img::MemoryBytes(m_bytes).ReadAt(offset, to);
        }

    private:
        const Bytes& m_bytes;
        CancelFlag& m_cancel;
    };
    const img::Raster photo = Photo({300, 200});
    Bytes bmp;
    ASSERT_EQ(img::EncodeBmp(photo, bmp), img::Status::Ok);
    for (const Bytes& file : {Png(photo), bmp}) {
        // A new flag for each file, since the one from the round before is already set.
        CancelFlag cancel{0};
        CancellingBytes bytes(file, cancel);
        std::unique_ptr<img::DecodedRows> rows;
        ASSERT_EQ(img::OpenRows(bytes, {}, rows), img::Status::Ok);
        // RowPasses takes over the opened rows and looks at the same flag that the reads set.
        RowPasses passes(bytes, std::move(rows), &cancel);
        img::JpegRowSource next;
        ASSERT_EQ(passes.Open(next), img::Status::Ok);
        uint32_t given = 0;
        // Wraps the row source to count the rows handed out. A null row is passed on uncounted; it
        // is how the source tells the encoder that no more rows will come.
        const img::JpegRowSource counted = [&](uint32_t y) {
            const uint8_t* row = next(y);
            given += row != nullptr;
            return row;
        };
        Bytes out;
        const img::Status encoded = img::EncodeJpegRows(photo.GetSize(), img::Layout::Bgr24, {}, {}, counted, out);
        EXPECT_NE(encoded, img::Status::Ok);
        EXPECT_TRUE(out.empty());
        // The encoder sees only that its rows stopped and cannot say why. Outcome turns its status
        // into the real cause, which lets a caller tell a cancel from a damaged file.
        EXPECT_EQ(passes.Outcome(encoded), img::Status::Cancelled);
        // Together the two limits prove that the cancel struck during the rows: zero rows would
        // mean that it came before them, and all 200 that it came too late.
        EXPECT_GT(given, 0u);
        EXPECT_LT(given, photo.Height()) << "stopped in the middle of the rows";
    }
}

TEST_F(ImageSlimmingTest, UndecodableAndOversizedSourcesFailAndKeepTheDestination)
{
    const std::string kept = "an earlier output";
    // The three sources fail for different reasons: 60000 x 60000 is 3.6 billion pixels, the text
    // has no image format, and the last one is empty. All give E_FAIL, so a caller cannot tell
    // them apart by the code.
    const Bytes sources[] = {PngDeclaring(60000, 60000), AsBytes("not an image at all"), Bytes{}};
    for (const Bytes& source : sources) {
        Source(source);
        testsupport::WriteBytes(P("out"), kept);
        EXPECT_EQ(Slim(Record(DataTypePng)), E_FAIL) << source.size();
        EXPECT_EQ(type_, DataTypeUnsupported);
        EXPECT_EQ(testsupport::ReadBytes(P("out")), kept);
    }
    // Calls the function directly because Slim is bound to the file "in", which exists at this
    // point.
    const TrimoraParamForImage record = Record(0);
    EXPECT_EQ(SlimImageFile(W("missing").c_str(), W("out").c_str(), &record, &type_, nullptr), E_FAIL);
    EXPECT_EQ(testsupport::ReadBytes(P("out")), kept);
}

TEST_F(ImageSlimmingTest, AResultThatCannotBeWrittenIsAWriteFailure)
{
    Source(Png(Photo({64, 64})));
    const TrimoraParamForImage record = Record(DataTypePng);
    // The source is fine and can be encoded; only the destination's folder does not exist. That
    // has a code of its own, separate from the E_FAIL of an unusable source.
    EXPECT_EQ(SlimImageFile(W("in").c_str(), W("no-such-folder/out").c_str(), &record, &type_, nullptr),
              TRIMORA_E_FILE_WRITE);
}

TEST_F(ImageSlimmingTest, CancelBeforeAndBetweenCandidatesWritesNothing)
{
    Source(Png(Photo({64, 64})));
    const std::string kept = "an earlier output";
    testsupport::WriteBytes(P("out"), kept);
    CancelFlag cancel{1};
    // The flag is already set at the call, so the pass must stop before it makes any result.
    EXPECT_EQ(Slim(Record(DataTypePng), &cancel), E_ABORT);
    EXPECT_EQ(type_, DataTypeUnsupported);

    cancel = 0;
    std::vector<TrimoraDataType> encoded;
    // Sets the flag from inside the run when the first format is reported, which places the cancel
    // between two candidates without depending on timing.
    const CandidateObserver stopAfterJpeg = [&](TrimoraDataType format) {
        encoded.push_back(format);
        cancel = 1;
    };
    TrimoraDataType type = 0xDEAD;
    const TrimoraParamForImage record = Record(DataTypeJpeg | DataTypePng);
    // JPEG comes first in the plan, so it is the one format reported. Having a candidate already
    // is no reason to write it: a cancelled run gives E_ABORT and leaves the destination as it
    // was.
    EXPECT_EQ(RunImageSlimming(W("in"), W("out"), record, &cancel, stopAfterJpeg, type), E_ABORT);
    EXPECT_EQ(encoded, std::vector<TrimoraDataType>{DataTypeJpeg}) << "PNG is never started";
    EXPECT_EQ(type, DataTypeUnsupported);
    EXPECT_EQ(testsupport::ReadBytes(P("out")), kept);
}

TEST_F(ImageSlimmingTest, AResultReplacesTheDestinationWhole)
{
    // The old file is far longer than the new result. Writing over it without cutting it off would
    // leave a tail of x, which the comparison of all bytes would reveal.
    testsupport::WriteBytes(P("out"), std::string(100000, 'x'));
    Source(Png(Flat({8, 8}, 9, 9, 9)));
    ASSERT_EQ(Slim(Record(DataTypePng)), S_OK);
    EXPECT_EQ(Output(), Png(Flat({8, 8}, 9, 9, 9))) << "the same encoder, the same bytes";
    EXPECT_EQ(FolderNames(), (std::vector<std::string>{"in", "out"}));
}

}  // namespace
