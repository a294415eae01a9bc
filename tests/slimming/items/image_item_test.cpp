// An image file slimmed end to end: through the utility object, and as a queue's item whose
// output rule gives the result the new type's extension.
#include "slimming/item_fixture.h"
#include "slimming/support/image_files.h"

namespace itemtest {
namespace {

using namespace imagefiles;

TrimoraParamForImage PngToJpeg()
{
    TrimoraParamForImage record;
    InitImageParamRecord(&record);
    record.TargetDataType = DataTypePng;
    record.NewDataType = DataTypeJpeg;
    record.TrimoraMinRate = 5;
    return record;
}

TEST_F(ItemTest, SlimFileSendsAnImageToTheImagePass)
{
    WriteBytes(P("a.png"), AsText(Png(Photo({128, 96}))));
    const TrimoraParamForImage record = PngToJpeg();
    TrimoraDataType newType = 0;
    ASSERT_EQ(GetTrimoraUtil()->SlimFile(W("a.png").c_str(), W("b.jpg").c_str(), &record, &newType, nullptr), S_OK);
    EXPECT_EQ(newType, DataTypeJpeg);
    EXPECT_EQ(Decoded(AsBytes(ReadBytes(P("b.jpg")))).codec, img::Codec::Jpeg);
}

TEST_F(ItemTest, APngItemBecomesAJpegBesideIt)
{
    ComPtr<ITrimoraParams> params;
    ASSERT_EQ(CreateTrimoraParams(params.Put(), nullptr), S_OK);
    const TrimoraParamForImage record = PngToJpeg();
    ASSERT_EQ(params->AddNew(&record, nullptr), S_OK);
    queue_->SetTrimoraParams(params.Get());
    UseRules(RuleFields(), RuleFields().Ext(1));

    const std::string original = AsText(Png(Photo({128, 96})));
    WriteBytes(P("a.png"), original);
    ComPtr<ITrimoraItem> item = Item("a.png");
    ASSERT_TRUE(item);
    EXPECT_TRUE(SUCCEEDED(item->Process(nullptr)));  // the original rule's answer: nothing to change
    EXPECT_EQ(item->GetStatus(), StatusDone);
    const img::DecodedImage out = Decoded(AsBytes(ReadBytes(P("a.jpg"))));
    EXPECT_EQ(out.codec, img::Codec::Jpeg);
    EXPECT_EQ(out.raster.GetSize(), (img::Size{128, 96}));
    EXPECT_EQ(ReadBytes(P("a.png")), original) << "the original rule keeps the source";
}

}  // namespace
}  // namespace itemtest
