// Images the PDF image pass must leave exactly as they are, beside one it takes.
#include "slimming/support/pdf_slimming_fixture.h"

namespace pdfslimtest {
namespace {

constexpr uint32_t kWidth = 120;
constexpr uint32_t kHeight = 90;

// Each of the four channels gets its own slope, so the JPEG carries real four-channel content and
// not a grey picture in disguise.
std::string CmykJpeg()
{
    img::Raster raster;
    EXPECT_EQ(img::Raster::Allocate({kWidth, kHeight}, img::Layout::Cmyk32, raster), img::Status::Ok);
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
            for (uint32_t c = 0; c < 4; ++c)
                raster.Row(y)[4 * x + c] = static_cast<uint8_t>((x * (c + 1) + y * 3) % 256);
    return Jpeg(raster, 100);
}

// One byte per pixel, 10800 in all, used both as a grey image and as a soft mask.
std::string GraySamples()
{
    std::string samples;
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
            samples += char((x * 2 + y + (x * y) % 7) % 256);
    return samples;
}

// The last two members have defaults, so a plain refusal needs only a name and an image; the cases
// that are taken say so.
struct RefusalCase {
    const char* name;
    std::string image;  // object 5
    std::vector<std::string> extras = {};  // objects 6, ...
    bool replaced = false;
};

// Built once and shared, so the picture the cases encode is the very one the results are compared
// with.
const img::Raster& TestPicture()
{
    static const img::Raster picture = Picture(kWidth, kHeight, 7);
    return picture;
}

std::vector<RefusalCase> Cases()
{
    const img::Raster& picture = TestPicture();
    const std::string rgb = "/ColorSpace/DeviceRGB/BitsPerComponent 8";
    // 120 x 90 pixels of three bytes, 32400 in all; the cases below cut or repack these.
    const std::string samples = RgbSamples(picture);
    const std::string flate = pdftest::Deflated(samples);
    const std::string jpeg = Jpeg(picture, 100);
    const auto keys = [](const std::string& rest) { return ImageKeys(kWidth, kHeight, rest); };
    // The stream is not a real colour profile, so these cases turn on the dictionary alone. The
    // two profiles share /N 3 and differ only in /Alternate.
    const std::string profile = StreamObject("/N 3", "profile");
    const std::string cmykProfile = StreamObject("/N 3/Alternate/DeviceCMYK", "profile");
    std::string predicted;  // PNG rows of filter type 0
    // Each row gets a leading byte for its filter type, making it 361 bytes; type 0 leaves the
    // samples as they are.
    for (uint32_t y = 0; y < kHeight; ++y)
        predicted += '\0' + samples.substr(y * kWidth * 3, kWidth * 3);
    // The accepted cases come first and show that the shared picture and keys are fine, so a
    // refusal comes from what that case changes. FourBitsPerComponent has exactly the 16200 bytes
    // its depth needs, so its length is no reason to refuse it, while ShortData lacks a single
    // byte. The /Decode arrays here invert the colours, which a plain RGB JPEG would lose.
    return {
        {"FlateRgbIsTaken", FlateRgbImage(picture), {}, true},
        {"FlateWithAPredictorIsTaken",
         StreamObject(keys(rgb + "/Filter/FlateDecode/DecodeParms<</Predictor 15/Colors 3/Columns " +
                           std::to_string(kWidth) + ">>"),
                      pdftest::Deflated(predicted)),
         {},
         true},
        {"JpegInAnRgbProfileIsTaken",
         StreamObject(keys("/ColorSpace[/ICCBased 6 0 R]/BitsPerComponent 8/Filter/DCTDecode"), jpeg),
         {profile},
         true},
        {"DecodeArrayOnJpeg", JpegImage(picture, 100, "/Decode[1 0 1 0 1 0]")},
        {"DecodeArrayOnSamples", FlateRgbImage(picture, "/Decode[1 0 1 0 1 0]")},
        {"ColorKeyMask", FlateRgbImage(picture, "/Mask[0 40 0 40 0 40]")},
        {"Lab",
         StreamObject(keys("/ColorSpace[/Lab<</WhitePoint[0.95 1 1.09]>>]/BitsPerComponent 8/Filter/FlateDecode"),
                      flate)},
        {"ColorTransformZero", JpegImage(picture, 100, "/DecodeParms<</ColorTransform 0>>")},
        {"DeviceGrayFlate", StreamObject(keys("/ColorSpace/DeviceGray/BitsPerComponent 8/Filter/FlateDecode"),
                                         pdftest::Deflated(GraySamples()))},
        {"DeviceCmykJpeg",
         StreamObject(keys("/ColorSpace/DeviceCMYK/BitsPerComponent 8/Filter/DCTDecode"), CmykJpeg())},
        {"JpegInACmykProfile",
         StreamObject(keys("/ColorSpace[/ICCBased 6 0 R]/BitsPerComponent 8/Filter/DCTDecode"), jpeg),
         {cmykProfile}},
        {"SoftMask",
         FlateRgbImage(picture, "/SMask 6 0 R"),
         {StreamObject(keys("/ColorSpace/DeviceGray/BitsPerComponent 8/Filter/FlateDecode"),
                       pdftest::Deflated(GraySamples()))}},
        {"NoFilter", StreamObject(keys(rgb), samples)},
        {"FourBitsPerComponent", StreamObject(keys("/ColorSpace/DeviceRGB/BitsPerComponent 4/Filter/FlateDecode"),
                                              pdftest::Deflated(samples.substr(0, samples.size() / 2)))},
        {"ShortData",
         StreamObject(keys(rgb + "/Filter/FlateDecode"), pdftest::Deflated(samples.substr(0, samples.size() - 1)))},
        {"LzwData", StreamObject(keys(rgb + "/Filter/LZWDecode"), flate)},
        {"DeviceNOfThree",
         StreamObject(keys("/ColorSpace[/DeviceN[/A/B/C]/DeviceRGB 6 0 R]/BitsPerComponent 8/Filter/FlateDecode"),
                      flate),
         {"<</FunctionType 2/Domain[0 1]/N 1>>"}},
    };
}

// Each case is a document with that one image, so the result code alone tells whether it was
// replaced.
TEST_F(PdfSlimmingTest, OnlyImagesAnRgbJpegCanCarryAreReplaced)
{
    const img::Raster& picture = TestPicture();
    for (const RefusalCase& c : Cases()) {
        PageLayout layout;
        layout.images = {c.image};
        layout.extras = c.extras;
        const std::string pdf = PagePdf(layout);
        // ASSERT stops here because the checks below would otherwise read an output that was not
        // written for this case.
        ASSERT_EQ(Slim(pdf), c.replaced ? S_OK : TRIMORA_S_NOT_PROCESSED) << c.name;
        if (c.replaced) {
            const std::string output = Output();
            ComPtr<IPdfObject> image = ObjectOf(LoadOutput().Get(), 5);
            EXPECT_EQ(pdftest::ValueOf(image.Get(), "Filter"), "DCTDecode") << c.name;
            // Parameters kept from the old filter, such as the predictor's, would be applied to a
            // JPEG they do not describe. HasKey answers S_FALSE for a missing key.
            EXPECT_EQ(image->GetDictionary()->HasKey("DecodeParms"), S_FALSE) << c.name;
            // Compares pixels as well as keys, so a result with swapped channels or rows misread
            // around the predictor bytes would show.
            EXPECT_LT(MeanDifference(DecodedJpeg(image.Get()).raster, picture), 6.0) << c.name;
            // Shows that the object itself was rewritten; the JPEG cases had a DCTDecode filter
            // from the start.
            EXPECT_NE(ObjectText(output, 5), ObjectText(pdf, 5)) << c.name;
        } else {
            EXPECT_FALSE(testsupport::Exists(P("out.pdf"))) << c.name;  // no image replaced, nothing written
        }
    }
}

}  // namespace
}  // namespace pdfslimtest
