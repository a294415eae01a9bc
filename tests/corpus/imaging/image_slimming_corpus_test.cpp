// Every image file of the corpus slimmed as a queue's item with the default records (JPEG kept
// as JPEG, BMP to PNG, PNG to JPEG or PNG, quality left to the encoder, 5 % minimum reduction)
// and an output rule that writes into a temporary folder: readable files end slimmed or
// already slimmed with an output that decodes and keeps every transparent pixel exactly;
// files meant to be broken, and 12-bit JPEGs, fail with a code.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/slimming/items/plain_item_factory.h"
#include "platform/imaging/decoded_image.h"
#include "platform/utf.h"
#include "slimming/support/rule_fields.h"
#include "support/temp_folder.h"
#include "trimora/exports.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

const std::string kImages = TRIMORA_IMAGE_CORPUS;

Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> ImageFilesUnder(const std::string& folder)
{
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() &&
            IsImageDataType(GetTrimoraUtil()->GetFileType(plat::FromFsBytes(entry.path().string()).c_str(), false)))
            files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

ComPtr<ITrimoraParam> ImageRecord(TrimoraDataType target, TrimoraDataType newType)
{
    TrimoraParamForImage record;
    InitImageParamRecord(&record);
    record.TargetDataType = target;
    record.NewDataType = newType;
    record.TrimoraMinRate = 5;
    ComPtr<ITrimoraParam> param;
    EXPECT_EQ(CreateTrimoraParam(param.Put(), &record), S_OK);
    return param;
}

// The image records of the default single-file list, in its order.
ComPtr<ITrimoraParams> DefaultImageParams()
{
    ComPtr<ITrimoraParams> params;
    EXPECT_EQ(CreateTrimoraParams(params.Put(), nullptr), S_OK);
    for (const auto& [target, newType] : {std::pair{DataTypeJpeg, DataTypeUnsupported},
                                          {DataTypeBmp, DataTypePng},
                                          {DataTypePng, DataTypeJpeg},
                                          {DataTypePng, DataTypeUnsupported}})
        EXPECT_EQ(params->Add(ImageRecord(target, newType).Get()), S_OK);
    return params;
}

enum class Expected { Slimmed, Fails, Excluded };

bool KnownBroken(const std::string& path)
{
    const std::string name = fs::path(path).filename().string();
    return (path.find("/pngsuite/") != std::string::npos && name.starts_with("x")) || name == "monkey12.jpg";
}

bool Decodes(const Bytes& file, img::DecodedImage& image) { return img::Decode(file, {}, image) == img::Status::Ok; }

class ImageSlimmingCorpus : public testsupport::TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        ASSERT_EQ(CreateTrimoraQueue(queue_.Put()), S_OK);
    }
    void TearDown() override
    {
        queue_.Reset();
        TempFolderTest::TearDown();
    }

    // The source ends as its status says; an output is checked against the source's pixels.
    void SlimAndCheck(const std::string& path, size_t index, Expected expected)
    {
        SCOPED_TRACE(path);
        const std::string folder = P("out" + std::to_string(index));
        ASSERT_TRUE(fs::create_directory(folder));
        const ComPtr<ITrimoraFileNameChanges> pair =
            ruletest::MakePair({}, {.path = plat::FromFsBytes(folder), .extType = 1});
        ASSERT_TRUE(pair);
        queue_->SetFileNameChanges(pair.Get());

        const Bytes source = ReadFile(path);
        ComPtr<ITrimoraItem> item =
            NewPlainItem(queue_.Get(), plat::FromFsBytes(path).c_str(), nullptr, -1, nullptr, nullptr);
        ASSERT_TRUE(item);
        item->Process(nullptr);
        const DWORD status = item->GetStatus();
        const HRESULT result = item->GetResultCode();
        EXPECT_EQ(ReadFile(path), source) << "the corpus file is never touched";

        switch (expected) {
        case Expected::Excluded: EXPECT_EQ(status, StatusExcluded); return;
        case Expected::Fails:
            EXPECT_EQ(status, StatusFailed);
            EXPECT_TRUE(FAILED(result)) << std::hex << result;
            EXPECT_TRUE(fs::is_empty(folder));
            return;
        case Expected::Slimmed: break;
        }
        ASSERT_TRUE(status == StatusDone || status == StatusAlreadySlimmed) << status << " " << std::hex << result;
        if (status == StatusAlreadySlimmed) {
            EXPECT_TRUE(fs::is_empty(folder));
            return;
        }
        std::string outputPath;
        ASSERT_TRUE(plat::ToFsBytes(item->GetOutputFileName(), outputPath));
        EXPECT_EQ(fs::path(outputPath).parent_path(), fs::path(folder));
        img::DecodedImage before;
        img::DecodedImage after;
        ASSERT_TRUE(Decodes(source, before));
        ASSERT_TRUE(Decodes(ReadFile(outputPath), after)) << outputPath;
        EXPECT_EQ(after.raster.GetSize(), before.raster.GetSize());
        if (before.transparent)
            ExpectTransparencyKept(before, after);
    }

    static void ExpectTransparencyKept(const img::DecodedImage& before, const img::DecodedImage& after)
    {
        ASSERT_NE(after.codec, img::Codec::Jpeg) << "transparency never goes to JPEG";
        if (after.codec != img::Codec::Png || before.orientation != 1)
            return;
        ASSERT_EQ(after.raster.GetLayout(), img::Layout::Bgra32);
        ASSERT_EQ(after.raster.GetSize(), before.raster.GetSize());
        for (uint32_t y = 0; y < before.raster.Height(); ++y) {
            const uint8_t* from = before.raster.Row(y);
            const uint8_t* to = after.raster.Row(y);
            for (uint32_t x = 0; x < before.raster.Width(); ++x, from += 4, to += 4)
                if (from[3] < 255) {
                    ASSERT_TRUE(std::equal(from, from + 4, to)) << "pixel " << x << ", " << y;
                }
        }
    }

    void SlimFolderUnder(const std::string& folder, TrimoraDataType target, TrimoraDataType newType);

    ComPtr<ITrimoraQueue> queue_;
};

TEST_F(ImageSlimmingCorpus, EveryImageUnderTheDefaultRecords)
{
    queue_->SetTrimoraParams(DefaultImageParams().Get());
    const std::vector<std::string> files = ImageFilesUnder(kImages);
    ASSERT_FALSE(files.empty());
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string& path = files[i];
        img::DecodedImage image;
        Expected expected = Expected::Slimmed;
        if (path.ends_with(".gif"))
            expected = Expected::Excluded;  // the defaults hold no GIF record
        else if (KnownBroken(path) || !Decodes(ReadFile(path), image))
            expected = Expected::Fails;
        if (expected == Expected::Fails && path.find("/bmp/") == std::string::npos) {
            EXPECT_TRUE(KnownBroken(path)) << path << " is meant to be readable";
        }
        SlimAndCheck(path, i, expected);
    }
}

// Under one record for the folder's type: every readable file ends slimmed or already
// slimmed, every other one fails.
void ImageSlimmingCorpus::SlimFolderUnder(const std::string& folder, TrimoraDataType target, TrimoraDataType newType)
{
    ComPtr<ITrimoraParams> params;
    ASSERT_EQ(CreateTrimoraParams(params.Put(), nullptr), S_OK);
    ASSERT_EQ(params->Add(ImageRecord(target, newType).Get()), S_OK);
    queue_->SetTrimoraParams(params.Get());
    const std::vector<std::string> files = ImageFilesUnder(folder);
    ASSERT_FALSE(files.empty());
    for (size_t i = 0; i < files.size(); ++i) {
        img::DecodedImage image;
        const bool readable = !KnownBroken(files[i]) && Decodes(ReadFile(files[i]), image);
        SlimAndCheck(files[i], i, readable ? Expected::Slimmed : Expected::Fails);
    }
}

// Animations are left alone, single frames become PNG or JPEG.
TEST_F(ImageSlimmingCorpus, GifsUnderAGifRecord)
{
    SlimFolderUnder(kImages + "/gif", DataTypeGif, DataTypeJpeg | DataTypePng);
}

// Transparent files cannot take the JPEG and keep their alpha in PNG.
TEST_F(ImageSlimmingCorpus, PngsUnderAJpegOrPngRecord)
{
    SlimFolderUnder(kImages + "/pngsuite/png", DataTypePng, DataTypeJpeg | DataTypePng);
}

}  // namespace
