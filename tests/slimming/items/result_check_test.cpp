// The check of an image result before it replaces anything: a PNG or BMP is read to its end, row by
// row from the file, and any damage on the way, after the last row included, refuses it.
#include <gtest/gtest.h>

#include "engine/slimming/items/result_check.h"
#include "slimming/support/image_files.h"
#include "support/temp_folder.h"

namespace {

using namespace imagefiles;

class ResultCheckTest : public testsupport::TempFolderTest {
protected:
    HRESULT Check(const Bytes& file, TrimoraDataType type)
    {
        testsupport::WriteBytes(P("result"), AsText(file));
        return CheckSlimmingResult(W("result"), type, nullptr);
    }
};

TEST_F(ResultCheckTest, PngAndBmpResultsAreReadToTheirEnd)
{
    const img::Raster photo = Photo({120, 90});
    const Bytes png = Png(photo);
    Bytes bmp;
    ASSERT_EQ(img::EncodeBmp(photo, bmp), img::Status::Ok);
    Bytes badPixels = png;
    badPixels[png.size() / 2] ^= 0x40;
    Bytes badEnd = png;
    badEnd[png.size() - 1] ^= 0x01;  // the IEND checksum, after the last row
    const struct {
        const char* name;
        Bytes file;
        TrimoraDataType type;
        HRESULT expected;
    } cases[] = {
        {"PNG", png, DataTypePng, S_OK},
        {"BMP", bmp, DataTypeBmp, S_OK},
        {"PNG with alpha, decoded whole", Png(Photo({20, 10}, img::Layout::Bgra32)), DataTypePng, S_OK},
        {"PNG with damaged pixels", badPixels, DataTypePng, TRIMORA_E_FILE_WRITE},
        {"PNG damaged after its rows", badEnd, DataTypePng, TRIMORA_E_FILE_WRITE},
        {"PNG cut short", Bytes(png.begin(), png.begin() + static_cast<ptrdiff_t>(png.size() * 2 / 3)), DataTypePng,
         TRIMORA_E_FILE_WRITE},
        {"BMP cut short", Bytes(bmp.begin(), bmp.end() - 100), DataTypeBmp, TRIMORA_E_FILE_WRITE},
        {"not an image", AsBytes("not an image at all"), DataTypePng, TRIMORA_E_FILE_WRITE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Check(c.file, c.type), c.expected) << c.name;
}

}  // namespace
