// The JPEG rendering of one PDF image: what it loses is measured only when asked (the trace is on).
#include <cmath>

#include "engine/slimming/passes/pdf/pdf_image_encode.h"
#include "slimming/support/pdf_slimming_fixture.h"

namespace pdfslimtest {
namespace {

TEST(PdfImageEncode, LossIsMeasuredOnlyWhenAsked)
{
    const std::unique_ptr<img::Image> image = img::Image::FromRaster(Picture(320, 240));
    ASSERT_TRUE(image);
    for (const bool measure : {false, true}) {
        PdfJpegOptions options;
        options.measureLoss = measure;
        PdfJpeg jpeg;
        ASSERT_EQ(EncodePdfImageJpeg(*image, {160, 120}, options, jpeg), S_OK);
        EXPECT_FALSE(jpeg.bytes.empty());
        EXPECT_EQ(jpeg.size, (img::Size{160, 120}));
        if (measure)
            EXPECT_TRUE(jpeg.psnr > 20 && std::isfinite(jpeg.psnr)) << jpeg.psnr;
        else
            EXPECT_EQ(jpeg.psnr, 0);
    }
}

}  // namespace
}  // namespace pdfslimtest
