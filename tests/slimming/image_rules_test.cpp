// The image pass's rules apart from files: the target size, the record's fields, which formats
// a source gets, and which encoding wins.
#include <gtest/gtest.h>

#include "engine/slimming/passes/image/image_candidates.h"
#include "engine/slimming/passes/image/image_settings.h"
#include "engine/slimming/passes/image/image_target_size.h"

namespace {

// Checks, on values alone, the decisions made before and after a picture is encoded. Tables of
// named rows feed the size rule and the choice of formats, and a row's name is attached to its
// failures. Settings come from a caller's record through ReadImageSettings, or are filled in by
// hand where a single rule is tested. OutputMask's result goes into PlanCandidates, which lists
// the formats to try in order; ChooseCandidate then picks among finished encodings by size, the
// earlier one on a tie.
struct FitCase {
    const char* name;
    img::Size source;
    DWORD flags;
    // A side of 0 is free and puts no limit on the picture; with both sides 0 the size stays as it
    // is.
    img::Size box;
    img::Size expected;
};

constexpr DWORD kTarget = ParamFlagTargetSize;
// The exact flag works only together with the target flag: alone, as in the table's second row, it
// leaves 1600x1200 unchanged.
constexpr DWORD kExact = ParamFlagTargetSize | ParamFlagExactSize;

TEST(ImageTargetSize, FitRule)
{
    // Without the exact flag the larger ratio scales both sides: 1000x500 into 200x200 gives 5 and
    // 2.5, so both are divided by 5 to make 200x100. A height of 1 scaled by 100 would vanish, so
    // it is held at 1. With the exact flag a given side is taken as it is and a free one comes
    // from the source, so 400x300 into 100x0 becomes 100x300 and the proportions are not kept.
    const FitCase cases[] = {
        {"box without the flag", {1600, 1200}, 0, {800, 0}, {1600, 1200}},
        {"exact without the flag", {1600, 1200}, ParamFlagExactSize, {100, 100}, {1600, 1200}},
        {"flag with an empty box", {1600, 1200}, kTarget, {0, 0}, {1600, 1200}},
        {"width only", {1600, 1200}, kTarget, {800, 0}, {800, 600}},
        {"height only", {1600, 1200}, kTarget, {0, 300}, {400, 300}},
        {"smaller than a width is kept", {400, 300}, kTarget, {800, 0}, {400, 300}},
        {"smaller than the box is kept", {400, 300}, kTarget, {800, 600}, {400, 300}},
        {"the wider ratio decides", {1000, 500}, kTarget, {200, 200}, {200, 100}},
        {"the taller ratio decides", {1000, 500}, kTarget, {400, 100}, {200, 100}},
        {"equal to the box", {800, 600}, kTarget, {800, 600}, {800, 600}},
        {"never below one pixel", {1000, 1}, kTarget, {10, 0}, {10, 1}},
        {"exact box", {400, 300}, kExact, {100, 100}, {100, 100}},
        {"exact with a free side", {400, 300}, kExact, {100, 0}, {100, 300}},
        {"exact never enlarges a fitting image", {400, 300}, kExact, {800, 600}, {400, 300}},
    };
    for (const FitCase& c : cases) {
        ImageSettings settings;
        settings.flags = c.flags;
        settings.box = c.box;
        const img::Size got = ImageTargetSize(c.source, settings);
        EXPECT_EQ(got.width, c.expected.width) << c.name;
        EXPECT_EQ(got.height, c.expected.height) << c.name;
    }
}

TEST(ImageSettings, ExtrasPastTheRecordSizeReadAsZero)
{
    TrimoraParamForImage image;
    InitImageParamRecord(&image);
    image.Flags = kTarget;
    image.NewDataType = DataTypePng;
    image.NewQuality = 40;
    image.TargetMinPixels = 9;
    image.NewDPI = 150;
    image.NewWidth = 320;
    image.NewHeight = 200;
    const ImageSettings full = ReadImageSettings(image);
    EXPECT_EQ(full.flags, kTarget);
    EXPECT_EQ(full.newDataType, DataTypePng);
    EXPECT_EQ(full.quality, 40u);
    EXPECT_EQ(full.minPixels, 9u);
    EXPECT_EQ(full.dpi, 150u);
    EXPECT_EQ(full.box, (img::Size{320, 200}));

    image.cbSize = sizeof(TrimoraParam);  // a plain record: the extras are not its own
    const ImageSettings plain = ReadImageSettings(image);
    // Quality belongs to the plain record, so it survives the smaller cbSize. The values after it
    // read as zero although their fields still hold 9, 150 and 320x200.
    EXPECT_EQ(plain.quality, 40u);
    EXPECT_EQ(plain.minPixels, 0u);
    EXPECT_EQ(plain.dpi, 0u);
    EXPECT_EQ(plain.box, (img::Size{0, 0}));

    TrimoraParamForDocument document;
    InitDocumentParamRecord(&document);
    document.NewImageWidth = 640;
    document.NewImageHeight = 480;
    EXPECT_EQ(ReadImageSettings(document).box, (img::Size{640, 480}));
}

TEST(ImageSettings, JpegQualityWithinTheEncodersRange)
{
    // 0 selects 75 and 101 is cut to 100, while 1 and 100 pass through as the ends of the range.
    for (const auto& [given, used] : {std::pair<DWORD, int>{0, 75}, {1, 1}, {35, 35}, {100, 100}, {101, 100}}) {
        ImageSettings settings;
        settings.quality = given;
        EXPECT_EQ(JpegQualityOf(settings), used) << given;
    }
}

struct PlanCase {
    const char* name;
    TrimoraDataType newDataType;
    img::Codec source;
    bool transparent;
    bool cmyk;
    std::vector<TrimoraDataType> formats;
    // True where JPEG was asked for and dropped for transparency. An empty plan alone does not set
    // it, as the GIF rows show.
    bool refusedForAlpha;
};

TEST(ImageCandidates, FormatsSelectedForASource)
{
    const PlanCase cases[] = {
        {"0: the source's own type", 0, img::Codec::Png, false, false, {DataTypePng}, false},
        {"any: the source's own type", DataTypeAny, img::Codec::Jpeg, false, false, {DataTypeJpeg}, false},
        {"every format in order", 0x2FFFF, img::Codec::Bmp, false, false,
         {DataTypeJpeg, DataTypePng, DataTypeEmf, DataTypeBmp}, false},
        {"a category selects none", DataTypeImageCategory, img::Codec::Png, false, false, {}, false},
        {"GIF is never written", DataTypeGif, img::Codec::Png, false, false, {}, false},
        {"a GIF source keeps GIF", 0, img::Codec::Gif, false, false, {}, false},
        {"transparency: no JPEG", DataTypeJpeg | DataTypePng, img::Codec::Png, true, false, {DataTypePng}, true},
        {"transparency: JPEG only", DataTypeJpeg, img::Codec::Png, true, false, {}, true},
        {"CMYK: JPEG only", DataTypeJpeg | DataTypePng | DataTypeBmp, img::Codec::Jpeg, false, true, {DataTypeJpeg},
         false},
        {"CMYK without JPEG", DataTypePng, img::Codec::Jpeg, false, true, {}, false},
    };
    for (const PlanCase& c : cases) {
        // OutputMask turns 0 or DataTypeAny into the source's own type before the plan is made, so
        // a GIF source left at 0 asks for GIF and ends with no format at all.
        const CandidatePlan plan = PlanCandidates(OutputMask(c.newDataType, c.source), c.transparent, c.cmyk);
        EXPECT_EQ(plan.formats, c.formats) << c.name;
        EXPECT_EQ(plan.jpegRefusedForAlpha, c.refusedForAlpha) << c.name;
    }
}

TEST(ImageCandidates, SmallestWinsAndTiesKeepTheEarlier)
{
    auto make = [](TrimoraDataType type, size_t size) { return Candidate{type, std::vector<uint8_t>(size, 1)}; };
    const std::vector<Candidate> tie = {make(DataTypeJpeg, 10), make(DataTypePng, 10), make(DataTypeBmp, 10)};
    EXPECT_EQ(ChooseCandidate(tie)->type, DataTypeJpeg);
    // PNG and BMP tie at 9 bytes below JPEG's 10, so an equal size further on must not replace the
    // one already found.
    const std::vector<Candidate> later = {make(DataTypeJpeg, 10), make(DataTypePng, 9), make(DataTypeBmp, 9)};
    EXPECT_EQ(ChooseCandidate(later)->type, DataTypePng);
    // An encoding of no bytes counts as failed and is passed over; otherwise its size of 0 would
    // beat the 30 bytes of EMF.
    const std::vector<Candidate> failed = {make(DataTypeJpeg, 0), make(DataTypeEmf, 30)};
    EXPECT_EQ(ChooseCandidate(failed)->type, DataTypeEmf);
    // With no usable encoding the answer is null, so a caller has to test it before reading the
    // type.
    EXPECT_EQ(ChooseCandidate(std::vector<Candidate>{make(DataTypePng, 0)}), nullptr);
}

}  // namespace
