// The image pass's rules apart from files: the target size, the record's fields, which formats
// a source gets, and which encoding wins.
#include <gtest/gtest.h>

#include "engine/slimming/passes/image/image_candidates.h"
#include "engine/slimming/passes/image/image_settings.h"
#include "engine/slimming/passes/image/image_target_size.h"

namespace {

// One row of the table for ImageTargetSize. A box side of 0 leaves that side free, and flags
// decide whether the box counts at all.
struct FitCase {
    const char* name;
    img::Size source;
    DWORD flags;
    img::Size box;
    img::Size expected;
};

// The exact flag has no effect by itself, as the second case shows, so kExact carries both flags.
constexpr DWORD kTarget = ParamFlagTargetSize;
constexpr DWORD kExact = ParamFlagTargetSize | ParamFlagExactSize;

TEST(ImageTargetSize, FitRule)
{
    // Without the exact flag, both sides are divided by the larger of the two ratios. For 1000 x
    // 500 in a box of 200 x 200 the ratios are 5 and 2.5, so 5 gives 200 x 100; in 400 x 100 they
    // are 2.5 and 5, with the same result. A free side takes no part: 1600 x 1200 at width 800
    // gives 800 x 600. With the exact flag each side is cut by itself, so 400 x 300 in 100 x 0
    // becomes 100 x 300 and the proportions are lost.
    const FitCase cases[] = {
        {.name = "box without the flag", .source = {1600, 1200}, .flags = 0, .box = {800, 0}, .expected = {1600, 1200}},
        {.name = "exact without the flag",
         .source = {1600, 1200},
         .flags = ParamFlagExactSize,
         .box = {100, 100},
         .expected = {1600, 1200}},
        {.name = "flag with an empty box",
         .source = {1600, 1200},
         .flags = kTarget,
         .box = {0, 0},
         .expected = {1600, 1200}},
        {.name = "width only", .source = {1600, 1200}, .flags = kTarget, .box = {800, 0}, .expected = {800, 600}},
        {.name = "height only", .source = {1600, 1200}, .flags = kTarget, .box = {0, 300}, .expected = {400, 300}},
        {.name = "smaller than a width is kept",
         .source = {400, 300},
         .flags = kTarget,
         .box = {800, 0},
         .expected = {400, 300}},
        {.name = "smaller than the box is kept",
         .source = {400, 300},
         .flags = kTarget,
         .box = {800, 600},
         .expected = {400, 300}},
        {.name = "the wider ratio decides",
         .source = {1000, 500},
         .flags = kTarget,
         .box = {200, 200},
         .expected = {200, 100}},
        {.name = "the taller ratio decides",
         .source = {1000, 500},
         .flags = kTarget,
         .box = {400, 100},
         .expected = {200, 100}},
        {.name = "equal to the box", .source = {800, 600}, .flags = kTarget, .box = {800, 600}, .expected = {800, 600}},
        {.name = "never below one pixel", .source = {1000, 1}, .flags = kTarget, .box = {10, 0}, .expected = {10, 1}},
        {.name = "exact box", .source = {400, 300}, .flags = kExact, .box = {100, 100}, .expected = {100, 100}},
        {.name = "exact with a free side",
         .source = {400, 300},
         .flags = kExact,
         .box = {100, 0},
         .expected = {100, 300}},
        {.name = "exact never enlarges a fitting image",
         .source = {400, 300},
         .flags = kExact,
         .box = {800, 600},
         .expected = {400, 300}},
    };
    for (const FitCase& c : cases) {
        // New settings for each case, so that no flag or box is carried over from the case before.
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
    // The fields that only the longer record has get values other than zero, so that the second
    // reading below can tell ignoring them from finding them empty.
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

    // Only cbSize changes; the values 9, 150, 320 and 200 are still in memory. The reader must go
    // by the stated size, as a caller's plain record ends there and reading on would take in
    // foreign memory.
    image.cbSize = sizeof(TrimoraParam);  // a plain record: the extras are not its own
    const ImageSettings plain = ReadImageSettings(image);
    EXPECT_EQ(plain.quality, 40u);
    EXPECT_EQ(plain.minPixels, 0u);
    EXPECT_EQ(plain.dpi, 0u);
    EXPECT_EQ(plain.box, (img::Size{0, 0}));

    // The document record names its box fields differently, but they must arrive in the same box.
    TrimoraParamForDocument document;
    InitDocumentParamRecord(&document);
    document.NewImageWidth = 640;
    document.NewImageHeight = 480;
    EXPECT_EQ(ReadImageSettings(document).box, (img::Size{640, 480}));
}

TEST(ImageSettings, JpegQualityWithinTheEncodersRange)
{
    // Zero means the default of 75 and is not raised to 1, while 101 is cut to 100. The first pair
    // is written out with its type because the list's element type is deduced from it.
    for (const auto& [given, used] : {std::pair<DWORD, int>{0, 75}, {1, 1}, {35, 35}, {100, 100}, {101, 100}}) {
        ImageSettings settings;
        settings.quality = given;
        EXPECT_EQ(JpegQualityOf(settings), used) << given;
    }
}

// One row of the table for PlanCandidates: what the record asks for, what the source is like, and
// the formats expected in the order in which they are tried.
struct PlanCase {
    const char* name;
    TrimoraDataType newDataType;
    img::Codec source;
    bool transparent;
    bool cmyk;
    std::vector<TrimoraDataType> formats;
    bool refusedForAlpha;
};

TEST(ImageCandidates, FormatsSelectedForASource)
{
    // An empty list of formats has several causes, and refusedForAlpha singles out one of them:
    // JPEG was asked for and dropped because of transparency. It is also set when another format
    // remains, as with JPEG and PNG asked for together. The other empty lists, such as GIF or CMYK
    // without JPEG, leave it false.
    const PlanCase cases[] = {
        {.name = "0: the source's own type",
         .newDataType = 0,
         .source = img::Codec::Png,
         .transparent = false,
         .cmyk = false,
         .formats = {DataTypePng},
         .refusedForAlpha = false},
        {.name = "any: the source's own type",
         .newDataType = DataTypeAny,
         .source = img::Codec::Jpeg,
         .transparent = false,
         .cmyk = false,
         .formats = {DataTypeJpeg},
         .refusedForAlpha = false},
        {.name = "every format in order",
         .newDataType = 0x2FFFF,
         .source = img::Codec::Bmp,
         .transparent = false,
         .cmyk = false,
         .formats = {DataTypeJpeg, DataTypePng, DataTypeEmf, DataTypeBmp},
         .refusedForAlpha = false},
        {.name = "a category selects none",
         .newDataType = DataTypeImageCategory,
         .source = img::Codec::Png,
         .transparent = false,
         .cmyk = false,
         .formats = {},
         .refusedForAlpha = false},
        {.name = "GIF is never written",
         .newDataType = DataTypeGif,
         .source = img::Codec::Png,
         .transparent = false,
         .cmyk = false,
         .formats = {},
         .refusedForAlpha = false},
        {.name = "a GIF source keeps GIF",
         .newDataType = 0,
         .source = img::Codec::Gif,
         .transparent = false,
         .cmyk = false,
         .formats = {},
         .refusedForAlpha = false},
        {.name = "transparency: no JPEG",
         .newDataType = DataTypeJpeg | DataTypePng,
         .source = img::Codec::Png,
         .transparent = true,
         .cmyk = false,
         .formats = {DataTypePng},
         .refusedForAlpha = true},
        {.name = "transparency: JPEG only",
         .newDataType = DataTypeJpeg,
         .source = img::Codec::Png,
         .transparent = true,
         .cmyk = false,
         .formats = {},
         .refusedForAlpha = true},
        {.name = "CMYK: JPEG only",
         .newDataType = DataTypeJpeg | DataTypePng | DataTypeBmp,
         .source = img::Codec::Jpeg,
         .transparent = false,
         .cmyk = true,
         .formats = {DataTypeJpeg},
         .refusedForAlpha = false},
        {.name = "CMYK without JPEG",
         .newDataType = DataTypePng,
         .source = img::Codec::Jpeg,
         .transparent = false,
         .cmyk = true,
         .formats = {},
         .refusedForAlpha = false},
    };
    for (const PlanCase& c : cases) {
        // OutputMask first turns 0 or DataTypeAny into the source's own type; PlanCandidates then
        // removes what transparency or CMYK rules out. The second step therefore needs no
        // knowledge of the source's codec.
        const CandidatePlan plan = PlanCandidates(OutputMask(c.newDataType, c.source), c.transparent, c.cmyk);
        EXPECT_EQ(plan.formats, c.formats) << c.name;
        EXPECT_EQ(plan.jpegRefusedForAlpha, c.refusedForAlpha) << c.name;
    }
}

TEST(ImageCandidates, SmallestWinsAndTiesKeepTheEarlier)
{
    // The content of the bytes is irrelevant here, as the choice is made by their number alone.
    auto make = [](TrimoraDataType type, size_t size) { return Candidate{type, std::vector<uint8_t>(size, 1)}; };
    // Order matters on a tie, so the order of formats in the plan is also their order of
    // preference: three times 10 bytes gives the first, JPEG.
    const std::vector<Candidate> tie = {make(DataTypeJpeg, 10), make(DataTypePng, 10), make(DataTypeBmp, 10)};
    EXPECT_EQ(ChooseCandidate(tie)->type, DataTypeJpeg);
    // A later candidate has to be strictly smaller to take over: PNG with 9 beats JPEG with 10,
    // and BMP with 9 does not beat PNG.
    const std::vector<Candidate> later = {make(DataTypeJpeg, 10), make(DataTypePng, 9), make(DataTypeBmp, 9)};
    EXPECT_EQ(ChooseCandidate(later)->type, DataTypePng);
    // An empty candidate stands for an encoding that failed. It must be skipped before sizes are
    // compared, or its 0 bytes would win over the 30 of the metafile.
    const std::vector<Candidate> failed = {make(DataTypeJpeg, 0), make(DataTypeEmf, 30)};
    EXPECT_EQ(ChooseCandidate(failed)->type, DataTypeEmf);
    // When no candidate has bytes the result is null, so a caller has to check it before use.
    EXPECT_EQ(ChooseCandidate(std::vector<Candidate>{make(DataTypePng, 0)}), nullptr);
}

}  // namespace
