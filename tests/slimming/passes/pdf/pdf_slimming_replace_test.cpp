// The PDF image pass on images it takes: the rewritten dictionary, the pixels, the size rule
// and the target size.
#include "engine/slimming/passes/pdf/pdf_image_encode.h"
#include "slimming/support/pdf_slimming_fixture.h"

namespace pdfslimtest {
namespace {

// The initialiser runs before the fields are set, as it would otherwise replace them with
// defaults.
TrimoraParamForDocument Record(DWORD quality)
{
    TrimoraParamForDocument record;
    InitDocumentParamRecord(&record);
    record.TargetDataType = DataTypePdf;
    record.NewQuality = quality;
    return record;
}

TEST_F(PdfSlimmingTest, AJpegImageIsReencodedWithTheRgbDictionary)
{
    const img::Raster picture = Picture(200, 150);
    PageLayout layout;
    // Both keys state what holds without them: /Decode maps each channel onto itself and
    // ColorTransform 1 is the default for three channels. They therefore do not prevent
    // replacement, and the new dictionary drops them.
    layout.images = {JpegImage(picture, 100, "/Decode[0 1 0 1 0 1]/DecodeParms<</ColorTransform 1>>")};
    ASSERT_EQ(Slim(PagePdf(layout)), S_OK);

    ComPtr<CPdfDocument> document = LoadOutput();
    ComPtr<IPdfObject> image = ObjectOf(document.Get(), 5);
    ASSERT_TRUE(image);
    EXPECT_EQ(pdftest::ValueOf(image.Get(), "Filter"), "DCTDecode");
    EXPECT_EQ(pdftest::ValueOf(image.Get(), "ColorSpace"), "DeviceRGB");
    EXPECT_EQ(image->GetDictionary()->HasKey("Interpolate"), S_FALSE);  // kept its size: drawn as before
    EXPECT_EQ(pdftest::ValueOf(image.Get(), "BitsPerComponent"), "8");
    EXPECT_EQ(pdftest::ValueOf(image.Get(), "Width"), "200");
    EXPECT_EQ(pdftest::ValueOf(image.Get(), "Height"), "150");
    EXPECT_EQ(image->GetDictionary()->HasKey("Decode"), S_FALSE);
    EXPECT_EQ(image->GetDictionary()->HasKey("DecodeParms"), S_FALSE);
    // The source was encoded at quality 100, so the new stream has to come out smaller to be worth
    // writing.
    EXPECT_LT(image->GetStreamSize(), Jpeg(picture, 100).size());

    const img::DecodedImage decoded = DecodedJpeg(image.Get());
    EXPECT_LT(MeanDifference(decoded.raster, picture), 6.0);
}

TEST_F(PdfSlimmingTest, IndexedOverRgbBecomesAnRgbJpeg)
{
    // A smooth ramp through 64 palette colours.
    std::string palette;
    // Three bytes per entry, red first: entry 0 is 0, 255, 128 and entry 63 is 252, 3, 191.
    for (int i = 0; i < 64; ++i)
        palette += {char(i * 4), char(255 - i * 4), char(128 + i)};
    std::string samples;
    const uint32_t width = 160, height = 120;
    // The largest sum is 159 + 119 = 278, and 278 * 64 / 280 is 63, so each index stays within the
    // palette.
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            samples += char((x + y) * 64 / (width + height));
    PageLayout layout;
    // The 63 after /DeviceRGB is the highest index, not the number of colours. Hex text takes two
    // characters per sample, so the stored stream is twice the size of its data.
    layout.images = {StreamObject(ImageKeys(width, height,
                                            "/ColorSpace[/Indexed/DeviceRGB 63<" + pdftest::Hex(palette) +
                                                "]/BitsPerComponent 8/Filter/ASCIIHexDecode"),
                                  pdftest::Hex(samples))};
    ASSERT_EQ(Slim(PagePdf(layout)), S_OK);

    ComPtr<CPdfDocument> document = LoadOutput();
    ComPtr<IPdfObject> image = ObjectOf(document.Get(), 5);
    EXPECT_EQ(pdftest::ValueOf(image.Get(), "Filter"), "DCTDecode");
    EXPECT_EQ(pdftest::ValueOf(image.Get(), "ColorSpace"), "DeviceRGB");
    const img::DecodedImage decoded = DecodedJpeg(image.Get());
    img::Raster expected;
    ASSERT_EQ(img::Raster::Allocate({width, height}, img::Layout::Bgr24, expected), img::Status::Ok);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // Made unsigned before use as an index, since char may be signed.
            const auto index = static_cast<uint8_t>(samples[y * width + x]);
            // The palette is red first and the raster blue first, so 2 - c swaps the ends: entry
            // 63 is stored as 191, 3, 252.
            for (uint32_t c = 0; c < 3; ++c)
                expected.Row(y)[3 * x + c] = static_cast<uint8_t>(palette[3 * uint32_t{index} + 2 - c]);
        }
    EXPECT_LT(MeanDifference(decoded.raster, expected), 8.0);
}

// The JPEG the pass makes does not depend on how long the stored stream is: comment padding
// in the source JPEG sets the stored size exactly.
TEST_F(PdfSlimmingTest, AJpegAsLargeAsTheStoredStreamReplacesItOneByteLargerDoesNot)
{
    const img::Raster picture = Picture(120, 90, 3);
    const std::string source = Jpeg(picture, 20);
    const TrimoraParamForDocument record = Record(95);
    // The wanted size must not be below that of the source, or the unsigned difference wraps.
    const auto pdfWithStored = [&](size_t stored) {
        PageLayout layout;
        layout.images = {StreamObject(ImageKeys(120, 90, "/ColorSpace/DeviceRGB/BitsPerComponent 8/Filter/DCTDecode"),
                                      PaddedJpeg(source, stored - source.size()))};
        return PagePdf(layout);
    };

    // A first run with ample padding finds out how large the new JPEG is, and the next two files
    // are built around that size. Encoding a quality 20 source at 95 makes it larger than the
    // source, which leaves room for padding.
    ASSERT_EQ(Slim(pdfWithStored(source.size() + 60000), &record), S_OK);
    const UINT made = ObjectOf(LoadOutput().Get(), 5)->GetStreamSize();
    // A JPEG comment takes at least four bytes, two for the marker and two for its length. The
    // last file is padded to made - 1, so made has to exceed the source by five.
    ASSERT_GE(made, source.size() + 5);

    // At equal size the image is still replaced. The size cannot show that, so the object's text
    // is compared, which loses the padding.
    const std::string equal = pdfWithStored(made);
    ASSERT_EQ(Slim(equal, &record), S_OK);
    EXPECT_NE(ObjectText(Output(), 5), ObjectText(equal, 5));
    EXPECT_EQ(ObjectOf(LoadOutput().Get(), 5)->GetStreamSize(), made);

    // One byte less and the new JPEG would make the file grow, so the stored one stays.
    const std::string larger = pdfWithStored(made - 1);
    ASSERT_EQ(Slim(larger, &record), TRIMORA_S_NOT_PROCESSED);  // the one image stays: nothing is written
    EXPECT_FALSE(testsupport::Exists(P("out.pdf")));
}

TEST_F(PdfSlimmingTest, TheTargetCoversTheMeasuredUseAndNeverEnlarges)
{
    struct Case {
        const char* content;
        const char* width;
        const char* height;
    };
    // 400 x 300 pixels shown at 150 x 75 pt (200 x 100 px): the width needs half the pixels.
    const Case cases[] = {
        {"q\n150 0 0 75 0 0 cm\n/Im5 Do\nQ\n", "200", "150"},
        {"q\n600 0 0 450 0 0 cm\n/Im5 Do\nQ\n", "400", "300"},
    };
    for (const Case& c : cases) {
        PageLayout layout;
        layout.images = {FlateRgbImage(Picture(400, 300, 5))};
        layout.content = c.content;
        ASSERT_EQ(Slim(PagePdf(layout)), S_OK) << c.content;
        ComPtr<IPdfObject> image = ObjectOf(LoadOutput().Get(), 5);
        EXPECT_EQ(pdftest::ValueOf(image.Get(), "Width"), c.width) << c.content;
        EXPECT_EQ(pdftest::ValueOf(image.Get(), "Height"), c.height) << c.content;
        // The JPEG itself must have the width the dictionary states, not only the dictionary.
        EXPECT_EQ(DecodedJpeg(image.Get()).raster.Width(), static_cast<uint32_t>(std::atoi(c.width)));
        const bool reduced = std::string(c.width) != "400";
        // /Interpolate is added only to an image that lost pixels; one that kept its size is drawn
        // as before.
        EXPECT_EQ(image->GetDictionary()->HasKey("Interpolate"), reduced ? S_OK : S_FALSE) << c.content;
    }
}

TEST(PdfCoverTarget, TakesTheLargerRatioCappedAtTheImagesOwnSize)
{
    struct Case {
        img::Size own;
        bool measured;
        DisplayedImageSize shown;
        img::Size expected;
    };
    // In the fifth case the ratios are 0.25 and 0.67, and 400 * 2 / 3 gives 267. The last two
    // would shrink to a side of about 3 pixels, so their measure is set aside and the full size
    // kept.
    const Case cases[] = {
        {{400, 300}, false, {}, {400, 300}},
        {{400, 300}, true, {0, 100}, {400, 300}},  // a zero measure is no measure
        {{400, 300}, true, {200, 100}, {200, 150}},  // the width's ratio wins
        {{400, 300}, true, {100, 200}, {267, 200}},  // the height's ratio wins
        {{400, 300}, true, {800, 50}, {400, 300}},  // never enlarged
        {{4810, 16}, true, {770, 2.56}, {4810, 16}},  // a band a few pixels tall: no measure
        {{6, 400}, true, {3, 100}, {6, 400}},  // also when the side was narrow already
    };
    for (const Case& c : cases) {
        // A null pointer stands for an image whose use on the pages was not measured, and it keeps
        // its own size.
        const img::Size target = CoverTarget(c.own, c.measured ? &c.shown : nullptr);
        EXPECT_EQ(target.width, c.expected.width) << c.shown.width << " x " << c.shown.height;
        EXPECT_EQ(target.height, c.expected.height) << c.shown.width << " x " << c.shown.height;
    }
}

}  // namespace
}  // namespace pdfslimtest
