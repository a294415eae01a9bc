// The pieces an Office package is read and changed with: part names and Targets resolved as the
// packaging conventions say, the sizes pictures are shown at, content types that never retype
// another part, and encrypted documents told apart from other compound files.
#include <cstring>
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "engine/foundation/xml_document.h"
#include "engine/slimming/office/compound_file.h"
#include "engine/slimming/office/content_types.h"
#include "engine/slimming/office/image_measure.h"
#include "engine/slimming/office/office_namespaces.h"
#include "engine/slimming/office/package_files.h"
#include "engine/slimming/office/package_paths.h"
#include "slimming/support/office_package.h"
#include "support/case_name.h"
#include "support/temp_folder.h"

namespace {

using testsupport::WriteBytes;

// One row of the table below: the folder of the part that holds the relationship, written with its
// closing slash, the Target as the file gives it, and the part name expected. An empty optional
// means the Target names no part inside the package. The name is kept to letters, digits and
// underscores, the characters gtest accepts in a test name.
struct TargetCase {
    const char* name;
    std::string folder;
    std::string target;
    std::optional<std::string> resolved;
};

class ResolveTargetTest : public ::testing::TestWithParam<TargetCase> {};

TEST_P(ResolveTargetTest, ResolvesInsideThePackageOrNotAtAll)
{
    EXPECT_EQ(ResolveTarget(GetParam().folder, GetParam().target), GetParam().resolved) << GetParam().target;
}

// The rows go from plain joins to refusals. From "ppt/slides/" one "../" drops "slides/" and gives
// "ppt/media/image1.png", while a leading slash ignores the folder altogether. "%20" becomes a
// space, but the "%" in "100%.png" is not followed by two hex digits and stays as it is. "word/"
// is one level deep, so a second step up would leave the package; backslashes count as separators
// there too. Addresses with a scheme, a bare fragment and a Target that ends in a slash name no
// part.
INSTANTIATE_TEST_SUITE_P(
    Targets, ResolveTargetTest,
    ::testing::Values(TargetCase{"relative", "word/", "media/image1.png", "word/media/image1.png"},
                      TargetCase{"up_one_folder", "ppt/slides/", "../media/image1.png", "ppt/media/image1.png"},
                      TargetCase{"from_the_package_root", "xl/drawings/", "/xl/media/image1.png",
                                 "xl/media/image1.png"},
                      TargetCase{"percent_encoded", "word/", "media/image%201.png", "word/media/image 1.png"},
                      TargetCase{"backslash_separator", "word/", "media\\image1.png", "word/media/image1.png"},
                      TargetCase{"percent_sign_kept", "word/", "media/100%.png", "word/media/100%.png"},
                      TargetCase{"climbs_out", "word/", "../../../../etc/x.png", std::nullopt},
                      TargetCase{"climbs_out_with_backslashes", "word/", "..\\..\\x.png", std::nullopt},
                      TargetCase{"web_address", "word/", "http://example.com/x.png", std::nullopt},
                      TargetCase{"file_address", "word/", "file:///etc/passwd", std::nullopt},
                      TargetCase{"bookmark", "xl/drawings/", "#Sheet2!A1", std::nullopt},
                      TargetCase{"folder_only", "word/", "media/", std::nullopt}),
    testsupport::NamedByField{});

// The relationships of a part sit in a "_rels" folder beside it, under the part's own name with
// ".rels" added. The checks run this mapping both ways, then build the relative Target that leads
// from a folder to a part.
TEST(PackagePaths, RelationshipsPartsAndRelativeTargets)
{
    EXPECT_EQ(RelationshipsPartOf("word/document.xml"), "word/_rels/document.xml.rels");
    EXPECT_EQ(RelationshipsPartOf(""), "_rels/.rels");
    EXPECT_EQ(SourcePartOfRelationships("word/_rels/document.xml.rels"), "word/document.xml");
    // The empty string is a real answer here: it stands for the package itself. Callers must
    // therefore tell it from nullopt, which means the name is not that of a relationships part.
    EXPECT_EQ(SourcePartOfRelationships("_rels/.rels"), "");
    // The folder and the ending are matched without regard to case, while the rest of the name
    // keeps the spelling it came with.
    EXPECT_EQ(SourcePartOfRelationships("word/_RELS/Document.xml.RELS"), "word/Document.xml");
    EXPECT_EQ(SourcePartOfRelationships("word/document.xml"), std::nullopt);
    // The folder has to be "_rels" as a whole; "my_rels" merely ends in the same letters.
    EXPECT_EQ(SourcePartOfRelationships("word/my_rels/x.rels"), std::nullopt);
    EXPECT_EQ(RelativeTarget("word/", "word/media/a.jpg"), "media/a.jpg");
    // Both paths share "ppt/", so one "../" leaves "slides/" and the rest is appended.
    EXPECT_EQ(RelativeTarget("ppt/slides/", "ppt/media/a.jpg"), "../media/a.jpg");
    EXPECT_EQ(RelativeTarget("", "word/document.xml"), "word/document.xml");
}

TEST(VmlLengths, EveryUnitOrNotMeasured)
{
    // At 96 pixels to the inch, 414.75pt is 414.75 / 72 * 96 = 553, 12pc is 144pt or two inches,
    // and 50mm is 50 / 25.4 * 96, about 188.976. A number without a unit counts as pixels.
    // Percentages and em depend on something outside the text, so they give -1, as do "auto" and
    // an empty text.
    const std::vector<std::pair<std::string, double>> cases = {
        {"414.75pt", 553}, {"2in", 192}, {"100", 100}, {"100px", 100}, {"50mm", 188.976}, {"5cm", 188.976},
        {"12pc", 192},     {"auto", -1}, {"10%", -1},  {"3em", -1},    {"", -1}};
    // The tolerance is there because the metric results are written rounded to three decimals.
    for (const auto& [text, pixels] : cases)
        EXPECT_NEAR(VmlLengthInPixels(text, 96), pixels, 0.01) << text;
}

// The holder keeps the parsed document and the returned pointer only borrows it, so the holder
// must outlive each use of the pointer. The check is an EXPECT because gtest's ASSERT macros
// cannot be used in a function that returns a value.
xmlDoc* Parsed(const std::string& xml, XmlDocPtr& holder)
{
    EXPECT_EQ(ParseXmlMemory(xml, holder), S_OK);
    return holder.get();
}

// Builds a VML shape that shows the picture with the given Id. The v: and o: prefixes are not
// declared here, so the fragment has to go into a document that declares them. The style is pasted
// into a quoted attribute and must hold no double quote.
std::string Vml(const std::string& id, const std::string& style)
{
    return "<v:shape style=\"" + style + "\"><v:imagedata o:relid=\"" + id + "\"/></v:shape>";
}

// One document body uses eight Ids in different ways and is measured once, so each expectation
// below also shows that the Ids do not disturb one another.
TEST(ImageMeasure, LargestUseWinsWithItsCropAndItsGroup)
{
    using officetest::WordDocument;
    using officetest::WordPicture;
    XmlDocPtr doc;
    // The crop values are thousandths of a percent: 25000 cuts a quarter from the left and a
    // quarter from the right. Half of the width stays visible, so a picture shown 192 pixels wide
    // needs 192 / 0.5 = 384 in full.
    const std::string crop = "<a:srcRect l=\"25000\" r=\"25000\"/>";
    // The group's outer extent is twice its child extent in both directions, so the scale is 2 and
    // the one-inch picture inside counts as 96 * 2 = 192 pixels.
    const std::string group =
        "<wpg:grpSp xmlns:wpg=\"urn:group\"><wpg:grpSpPr><a:xfrm><a:ext cx=\"914400\" cy=\"914400\"/>"
        "<a:chExt cx=\"457200\" cy=\"457200\"/></a:xfrm></wpg:grpSpPr>" +
        WordPicture("rId5", 1, 1) + "</wpg:grpSp>";
    // Sizes are given in inches, and dividing by 96 makes them whole pixels at the resolution used
    // below. rId2 is shown at 100x100 = 10000 and at 50x400 = 20000, so the later use wins. rId3
    // has 10000 both times, which tests the tie.
    const std::string body = WordPicture("rId1", 6, 3) + WordPicture("rId2", 100.0 / 96, 100.0 / 96) +
                             WordPicture("rId2", 50.0 / 96, 400.0 / 96) + WordPicture("rId3", 100.0 / 96, 100.0 / 96) +
                             WordPicture("rId3", 200.0 / 96, 50.0 / 96) + WordPicture("rId4", 2, 1, crop) + group +
                             Vml("rId6", "position:absolute;width:414.75pt;height:291.75pt") +
                             Vml("rId7", "width:50%;height:2in") + WordPicture("rId8", 100.0 / 96, 100.0 / 96) +
                             Vml("rId8", "WIDTH:120px;Height:120px");
    const auto sizes = MeasureImageUses(Parsed(WordDocument(body), doc), ooxml::kDrawingPictureNs, 96);
    // An Id missing from the map gives -2, so that it cannot be mistaken for -1, the size of a
    // picture that is used but could not be measured.
    const auto size = [&](const char* id) {
        const auto found = sizes.find(id);
        return found == sizes.end() ? std::pair<int64_t, int64_t>{-2, -2}
                                    : std::pair{found->second.width, found->second.height};
    };
    EXPECT_EQ(size("rId1"), (std::pair<int64_t, int64_t>{576, 288}));
    EXPECT_EQ(size("rId2"), (std::pair<int64_t, int64_t>{50, 400}));  // the larger area
    EXPECT_EQ(size("rId3"), (std::pair<int64_t, int64_t>{100, 100}));  // equal areas: the first stays
    EXPECT_EQ(size("rId4"), (std::pair<int64_t, int64_t>{384, 96}));  // half of it shown: twice as wide
    EXPECT_EQ(size("rId5"), (std::pair<int64_t, int64_t>{192, 192}));  // the group shows it twice as large
    EXPECT_EQ(size("rId6"), (std::pair<int64_t, int64_t>{553, 389}));
    // The height of 2in alone is not enough: with a width in percent, both sides are reported as
    // unknown.
    EXPECT_EQ(size("rId7"), (std::pair<int64_t, int64_t>{-1, -1}));  // used, not measured
    // 120x120 = 14400 beats the 10000 of the DrawingML use, and the style's property names are
    // read in any case.
    EXPECT_EQ(size("rId8"), (std::pair<int64_t, int64_t>{120, 120}));  // VML larger than DrawingML
    EXPECT_EQ(size("rId9"), (std::pair<int64_t, int64_t>{-2, -2}));  // not used at all
}

// A picture that the part also shows in another way (a shape's or the background's fill, any
// other element naming its Id) is not measured: the other use may show it larger.
TEST(ImageMeasure, AnyOtherUseOfAnIdInThePartLeavesItUnmeasured)
{
    const std::string pml = "http://schemas.openxmlformats.org/presentationml/2006/main";
    // The prefixes are declared on the root element, so the fragments joined below need no
    // declarations of their own.
    const std::string ns =
        "xmlns:p=\"" + pml +
        "\" xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
        "xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\"";
    // 914400 EMU make one inch, so a picture that is measured comes out at 96x96 pixels.
    const auto picture = [](const std::string& id) {
        return "<p:pic><p:blipFill><a:blip r:embed=\"" + id +
               "\"/></p:blipFill><p:spPr><a:xfrm><a:ext cx=\"914400\" cy=\"914400\"/></a:xfrm></p:spPr></p:pic>";
    };
    // Each Id but rId5 gets a second use of another kind. For rId1 that use stands before the
    // picture and for the others after it, so the result must not depend on the order in the part.
    const std::string slide =
        "<p:sld " + ns +
        "><p:cSld><p:bg><p:bgPr><a:blipFill><a:blip r:embed=\"rId1\"/></a:blipFill></p:bgPr></p:bg>"
        "<p:spTree>" +
        picture("rId1") + picture("rId2") +
        "<p:sp><p:spPr><a:blipFill><a:blip r:embed=\"rId2\"/></a:blipFill></p:spPr></p:sp>" + picture("rId3") +
        "<p:oleObj r:id=\"rId3\"/>" + picture("rId4") + "<v:rect><v:fill o:relid=\"rId4\"/></v:rect>" +
        picture("rId5") + picture("rId6") + "<p:pic><p:blipFill><a:blip r:embed=\"rId6\"/></p:blipFill></p:pic>" +
        "</p:spTree></p:cSld></p:sld>";
    XmlDocPtr doc;
    // The namespace is the one the picture element belongs to: p:pic on a slide, pic:pic in the
    // Word documents of the other tests.
    const auto sizes = MeasureImageUses(Parsed(slide, doc), ooxml::kPresentationMainNs, 96);
    const auto size = [&](const char* id) {
        const auto found = sizes.find(id);
        return found == sizes.end() ? std::pair<int64_t, int64_t>{-2, -2}
                                    : std::pair{found->second.width, found->second.height};
    };
    EXPECT_EQ(size("rId1"), (std::pair<int64_t, int64_t>{-1, -1}));  // also the background's fill
    EXPECT_EQ(size("rId2"), (std::pair<int64_t, int64_t>{-1, -1}));  // also a shape's fill
    EXPECT_EQ(size("rId3"), (std::pair<int64_t, int64_t>{-1, -1}));  // also named by r:id
    EXPECT_EQ(size("rId4"), (std::pair<int64_t, int64_t>{-1, -1}));  // also a VML fill's o:relid
    EXPECT_EQ(size("rId5"), (std::pair<int64_t, int64_t>{96, 96}));  // only the picture
    // The second p:pic has no p:spPr and so no extent. One use of unknown size outweighs the 96x96
    // of the first, because it might be the larger.
    EXPECT_EQ(size("rId6"), (std::pair<int64_t, int64_t>{-1, -1}));  // a second picture of no size
}

// An extent no page comes near is not measured, and no area overflows: the picture shown both
// huge and small keeps its own size instead of the small one.
TEST(ImageMeasure, ExtentsBeyondAnyPageAreNotMeasured)
{
    using officetest::WordPicture;
    // The extents are passed as text so that values such as the largest 64-bit number or a
    // negative one reach the measuring code exactly as written.
    const auto emu = [](const std::string& cx, const std::string& cy) {
        return "<pic:pic><pic:blipFill><a:blip r:embed=\"rIdX\"/></pic:blipFill><pic:spPr><a:xfrm><a:ext cx=\"" + cx +
               "\" cy=\"" + cy + "\"/></a:xfrm></pic:spPr></pic:pic>";
    };
    // 914400000000 EMU are a million inches. The group scales a one-inch picture by 914400000, and
    // 56 inches * 96 = 5376 pixels is still accepted. A use of zero height shows nothing and is
    // passed over, so the other use decides, whereas a negative extent leaves the Id unmeasured
    // even beside a normal use.
    const struct {
        const char* name;
        std::string body;
        std::pair<int64_t, int64_t> size;
    } cases[] = {
        {"huge and tiny", emu("9223372036854775807", "9223372036854775807") + WordPicture("rIdX", 0.1, 0.1), {-1, -1}},
        {"wide beyond any page", emu("914400000000", "914400"), {-1, -1}},
        {"a huge group scale",
         "<wpg:grpSp xmlns:wpg=\"urn:group\"><wpg:grpSpPr><a:xfrm><a:ext cx=\"914400000\" "
         "cy=\"914400000\"/><a:chExt cx=\"1\" cy=\"1\"/></a:xfrm></wpg:grpSpPr>" +
             WordPicture("rIdX", 1, 1) + "</wpg:grpSp>",
         {-1, -1}},
        {"VML beyond any page", Vml("rIdX", "width:99999999999999999999999pt;height:1in"), {-1, -1}},
        {"the largest page there is", WordPicture("rIdX", 56, 56), {5376, 5376}},
        {"a use of no height needs nothing", emu("3219450", "0") + WordPicture("rIdX", 1, 1), {96, 96}},
        {"a negative extent", emu("-914400", "914400") + WordPicture("rIdX", 1, 1), {-1, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        XmlDocPtr doc;
        const auto sizes =
            MeasureImageUses(Parsed(officetest::WordDocument(c.body), doc), ooxml::kDrawingPictureNs, 96);
        // An unmeasured picture still has an entry, with -1 for both sides. The test stops here if
        // there is none, since at() would throw.
        ASSERT_EQ(sizes.count("rIdX"), 1u);
        EXPECT_EQ((std::pair{sizes.at("rIdX").width, sizes.at("rIdX").height}), c.size);
    }
    // Twice INT64_MAX does not fit, so the area stops at the largest value instead of wrapping to
    // a negative one that would lose each comparison.
    EXPECT_EQ((DisplaySize{INT64_MAX, 2}.Area()), INT64_MAX);
}

TEST(ImageMeasure, AnIdHoldingAQuoteIsJustAnId)
{
    XmlDocPtr doc;
    // Once parsed, the Id contains apostrophes and path syntax. Pasted into a quoted XPath string
    // it would end the string and select other elements; the single entry with the unchanged Id
    // shows that it is handled as plain text.
    const std::string body = officetest::WordPicture("a&apos;]|//*[&apos;", 1, 1);
    const auto sizes = MeasureImageUses(Parsed(officetest::WordDocument(body), doc), ooxml::kDrawingPictureNs, 96);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes.begin()->first, "a']|//*['");
}

class ContentTypesTest : public testsupport::TempFolderTest {
protected:
    // Writes a content types part, indexes the folder and loads the types through that index. The
    // order matters, because the index can list only files that are already on disk.
    PackageContentTypes Load(const std::string& defaults, const std::string& overrides = "")
    {
        std::filesystem::create_directories(P("pkg"));
        WriteBytes(P("pkg/[Content_Types].xml"),
                   "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">" + defaults +
                       overrides + "</Types>");
        EXPECT_EQ(files_.Index(W("pkg")), S_OK);
        PackageContentTypes types;
        EXPECT_EQ(types.Load(files_), S_OK);
        return types;
    }
    PackageFiles files_;
};

TEST_F(ContentTypesTest, ARenamedPartGetsItsTypeWithoutRetypingOthers)
{
    // The spellings differ on purpose: the Default says "JPG" and the Override "logo.PNG", while
    // the renames below use lower case. S_FALSE reports that no entry had to change, S_OK that one
    // was added or moved.
    PackageContentTypes types = Load(
        "<Default Extension=\"JPG\" ContentType=\"image/jpeg\"/>"
        "<Default Extension=\"jpeg\" ContentType=\"image/x-other\"/>",
        "<Override PartName=\"/word/media/logo.PNG\" ContentType=\"image/png\"/>");
    // An existing Default of another spelling serves: nothing is added.
    EXPECT_EQ(types.Rename("word/media/a.png", "word/media/a.jpg", "image/jpeg"), S_FALSE);
    // A Default of another type stays, the new part gets an Override.
    EXPECT_EQ(types.Rename("word/media/b.png", "word/media/b.jpeg", "image/jpeg"), S_OK);
    EXPECT_EQ(types.TypeOf("word/media/b.jpeg"), "image/jpeg");
    // This part was never renamed. Had the jpeg Default been changed to suit b.jpeg, c.jpeg would
    // have been retyped with it.
    EXPECT_EQ(types.TypeOf("word/media/c.jpeg"), "image/x-other");
    // An Override of the old name moves to the new one.
    EXPECT_EQ(types.Rename("word/media/logo.png", "word/media/logo.jpg", "image/jpeg"), S_OK);
    EXPECT_EQ(types.TypeOf("word/media/logo.jpg"), "image/jpeg");
    // A new extension gets a Default.
    EXPECT_EQ(types.Rename("word/media/d.png", "word/media/d.bmp", "image/bmp"), S_OK);
    // No entry names this part; its type comes from the bmp Default just added, matched without
    // regard to case.
    EXPECT_EQ(types.TypeOf("word/media/e.BMP"), "image/bmp");
    EXPECT_TRUE(types.Modified());
    // The extension may come with or without its dot and in capitals; one that is not known gives
    // nullopt, not a guess.
    EXPECT_EQ(MimeTypeOfExtension(".GIF"), "image/gif");
    EXPECT_EQ(MimeTypeOfExtension("emf"), "image/x-emf");
    EXPECT_EQ(MimeTypeOfExtension("svg"), std::nullopt);
}

// Part names are compared without regard to case, so these two files would be one part with two
// contents. Indexing refuses the whole folder and does not pick one of them. The test needs a file
// system that keeps both names.
TEST_F(ContentTypesTest, PartNamesDifferingOnlyInCaseMakeAnInvalidPackage)
{
    std::filesystem::create_directories(P("pkg/word/media"));
    WriteBytes(P("pkg/word/media/a.png"), "1");
    WriteBytes(P("pkg/word/media/A.PNG"), "2");
    EXPECT_EQ(files_.Index(W("pkg")), TRIMORA_E_UNKNOWN_FORMAT);
}

class CompoundFileTest : public testsupport::TempFolderTest {};

TEST_F(CompoundFileTest, EncryptedPackagesAreToldApart)
{
    using officetest::CompoundFile;
    // The extension plays no part in the answer: a stream called EncryptionInfo marks the file as
    // encrypted, another stream name leaves it an ordinary compound file, and a file that starts
    // like a ZIP is no compound file.
    WriteBytes(P("locked.docx"), CompoundFile(u"EncryptionInfo"));
    WriteBytes(P("old.docm"), CompoundFile(u"WordDocument"));
    WriteBytes(P("zip.docx"), "PK\x03\x04");
    EXPECT_EQ(ExamineCompoundFile(W("locked.docx")), CompoundFileKind::Encrypted);
    EXPECT_EQ(ExamineCompoundFile(W("old.docm")), CompoundFileKind::Other);
    EXPECT_EQ(ExamineCompoundFile(W("zip.docx")), CompoundFileKind::NotCompound);
}

// A directory chain that leads back to itself is found at its first repeated sector.
TEST_F(CompoundFileTest, ALoopingDirectoryIsDamaged)
{
    WriteBytes(P("loop.docx"), officetest::CompoundFile(u"WordDocument", true));
    // The reason is an optional output that the calls in the test above leave out. It is compared
    // in full, so a change to its wording must be made here too.
    std::string reason;
    EXPECT_EQ(ExamineCompoundFile(W("loop.docx"), &reason), CompoundFileKind::Damaged);
    EXPECT_EQ(reason, "a compound file whose directory chain loops at sector 1");
}

}  // namespace
