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
#include "support/temp_folder.h"

namespace {

using testsupport::WriteBytes;

// A row pairs a source folder and a Target with the part name they should lead to. No value in the
// last field means that the Target must be refused.
struct TargetCase {
    std::string folder;
    std::string target;
    std::optional<std::string> resolved;
};

class ResolveTargetTest : public ::testing::TestWithParam<TargetCase> {};

TEST_P(ResolveTargetTest, ResolvesInsideThePackageOrNotAtAll)
{
    EXPECT_EQ(ResolveTarget(GetParam().folder, GetParam().target), GetParam().resolved) << GetParam().target;
}

// No name generator is given, so gtest numbers the rows from 0 and a row inserted in the middle
// renumbers those after it. The first six resolve: "../" takes "slides/" off "ppt/slides/", a
// leading slash starts at the package root, and a backslash works like a slash. The other six give
// nothing, because they climb above the root, carry a scheme, are only a fragment or end in a
// folder.
INSTANTIATE_TEST_SUITE_P(Targets, ResolveTargetTest,
                         ::testing::Values(TargetCase{"word/", "media/image1.png", "word/media/image1.png"},
                                           TargetCase{"ppt/slides/", "../media/image1.png", "ppt/media/image1.png"},
                                           TargetCase{"xl/drawings/", "/xl/media/image1.png", "xl/media/image1.png"},
                                           TargetCase{"word/", "media/image%201.png", "word/media/image 1.png"},
                                           TargetCase{"word/", "media\\image1.png", "word/media/image1.png"},
                                           TargetCase{"word/", "media/100%.png", "word/media/100%.png"},
                                           TargetCase{"word/", "../../../../etc/x.png", std::nullopt},
                                           TargetCase{"word/", "..\\..\\x.png", std::nullopt},
                                           TargetCase{"word/", "http://example.com/x.png", std::nullopt},
                                           TargetCase{"word/", "file:///etc/passwd", std::nullopt},
                                           TargetCase{"xl/drawings/", "#Sheet2!A1", std::nullopt},
                                           TargetCase{"word/", "media/", std::nullopt}));

TEST(PackagePaths, RelationshipsPartsAndRelativeTargets)
{
    // The folder "_rels" goes in between the part's folder and its file name, and ".rels" is put
    // after the whole name, extension included.
    EXPECT_EQ(RelationshipsPartOf("word/document.xml"), "word/_rels/document.xml.rels");
    EXPECT_EQ(RelationshipsPartOf(""), "_rels/.rels");
    EXPECT_EQ(SourcePartOfRelationships("word/_rels/document.xml.rels"), "word/document.xml");
    // An empty result means the package as the source and is a success; a name that is not a
    // relationships part gives nullopt, as two checks below show.
    EXPECT_EQ(SourcePartOfRelationships("_rels/.rels"), "");
    EXPECT_EQ(SourcePartOfRelationships("word/_RELS/Document.xml.RELS"), "word/Document.xml");
    EXPECT_EQ(SourcePartOfRelationships("word/document.xml"), std::nullopt);
    EXPECT_EQ(SourcePartOfRelationships("word/my_rels/x.rels"), std::nullopt);
    EXPECT_EQ(RelativeTarget("word/", "word/media/a.jpg"), "media/a.jpg");
    // The common start "ppt/" is dropped, and the one folder left over on the source side,
    // "slides/", turns into "../".
    EXPECT_EQ(RelativeTarget("ppt/slides/", "ppt/media/a.jpg"), "../media/a.jpg");
    EXPECT_EQ(RelativeTarget("", "word/document.xml"), "word/document.xml");
}

TEST(VmlLengths, EveryUnitOrNotMeasured)
{
    // The pixels follow from 96 to the inch: 2in is 192, 12pc is 12 * 12 = 144pt and so also 192,
    // and 5cm equals 50mm. What has no fixed length, or no length at all, is reported as -1.
    const std::vector<std::pair<std::string, double>> cases = {
        {"414.75pt", 553}, {"2in", 192}, {"100", 100}, {"100px", 100}, {"50mm", 188.976}, {"5cm", 188.976},
        {"12pc", 192},     {"auto", -1}, {"10%", -1},  {"3em", -1},    {"", -1}};
    for (const auto& [text, pixels] : cases)
        EXPECT_NEAR(VmlLengthInPixels(text, 96), pixels, 0.01) << text;
}

// The document belongs to the holder, which the caller declares first and keeps for as long as it
// uses the returned pointer.
xmlDoc* Parsed(const std::string& xml, XmlDocPtr& holder)
{
    EXPECT_EQ(ParseXmlMemory(xml, holder), S_OK);
    return holder.get();
}

// The fragment relies on the enclosing document to declare v: and o:, and puts the style text into
// the attribute unchanged.
std::string Vml(const std::string& id, const std::string& style)
{
    return "<v:shape style=\"" + style + "\"><v:imagedata o:relid=\"" + id + "\"/></v:shape>";
}

TEST(ImageMeasure, LargestUseWinsWithItsCropAndItsGroup)
{
    using officetest::WordDocument;
    using officetest::WordPicture;
    XmlDocPtr doc;
    // A quarter is cut off at each side, so the 2 inches on the page show half of the picture: 192
    // pixels for half make 384 for all of it. The height is not cropped and stays at 96.
    const std::string crop = "<a:srcRect l=\"25000\" r=\"25000\"/>";
    // The scale of a group is its extent divided by its child extent, here 914400 / 457200 = 2.
    const std::string group =
        "<wpg:grpSp xmlns:wpg=\"urn:group\"><wpg:grpSpPr><a:xfrm><a:ext cx=\"914400\" cy=\"914400\"/>"
        "<a:chExt cx=\"457200\" cy=\"457200\"/></a:xfrm></wpg:grpSpPr>" +
        WordPicture("rId5", 1, 1) + "</wpg:grpSp>";
    // rId2, rId3 and rId8 occur twice so that uses compete by area: 100x100 against 50x400,
    // 100x100 against 200x50, and 100x100 against 120x120.
    const std::string body = WordPicture("rId1", 6, 3) + WordPicture("rId2", 100.0 / 96, 100.0 / 96) +
                             WordPicture("rId2", 50.0 / 96, 400.0 / 96) + WordPicture("rId3", 100.0 / 96, 100.0 / 96) +
                             WordPicture("rId3", 200.0 / 96, 50.0 / 96) + WordPicture("rId4", 2, 1, crop) + group +
                             Vml("rId6", "position:absolute;width:414.75pt;height:291.75pt") +
                             Vml("rId7", "width:50%;height:2in") + WordPicture("rId8", 100.0 / 96, 100.0 / 96) +
                             Vml("rId8", "WIDTH:120px;Height:120px");
    const auto sizes = MeasureImageUses(Parsed(WordDocument(body), doc), ooxml::kDrawingPictureNs, 96);
    // Returns -2 for an Id that has no entry, which keeps it apart from the -1 of an entry without
    // a measured size.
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
    // 414.75pt and 291.75pt times 96 / 72 are exactly 553 and 389; the position property before
    // them in the style is skipped.
    EXPECT_EQ(size("rId6"), (std::pair<int64_t, int64_t>{553, 389}));
    EXPECT_EQ(size("rId7"), (std::pair<int64_t, int64_t>{-1, -1}));  // used, not measured
    EXPECT_EQ(size("rId8"), (std::pair<int64_t, int64_t>{120, 120}));  // VML larger than DrawingML
    EXPECT_EQ(size("rId9"), (std::pair<int64_t, int64_t>{-2, -2}));  // not used at all
}

TEST(ImageMeasure, AnIdHoldingAQuoteIsJustAnId)
{
    XmlDocPtr doc;
    // The parser turns each &apos; into an apostrophe, so the Id holds characters that have a
    // meaning in an XPath expression. It must come back as the same text and bring in no further
    // entries.
    const std::string body = officetest::WordPicture("a&apos;]|//*[&apos;", 1, 1);
    const auto sizes = MeasureImageUses(Parsed(officetest::WordDocument(body), doc), ooxml::kDrawingPictureNs, 96);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes.begin()->first, "a']|//*['");
}

class ContentTypesTest : public testsupport::TempFolderTest {
protected:
    // Puts the given entries into a content types part on disk, then indexes the folder, then
    // loads. Loading goes through the index, so neither step can be moved forward.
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
    // The entries cover a Default spelled differently from the new extension, a Default of the
    // wrong type for it, and an Override under the old name. The renames below meet them in that
    // order.
    PackageContentTypes types = Load(
        "<Default Extension=\"JPG\" ContentType=\"image/jpeg\"/>"
        "<Default Extension=\"jpeg\" ContentType=\"image/x-other\"/>",
        "<Override PartName=\"/word/media/logo.PNG\" ContentType=\"image/png\"/>");
    // An existing Default of another spelling serves: nothing is added.
    EXPECT_EQ(types.Rename("word/media/a.png", "word/media/a.jpg", "image/jpeg"), S_FALSE);
    // A Default of another type stays, the new part gets an Override.
    EXPECT_EQ(types.Rename("word/media/b.png", "word/media/b.jpeg", "image/jpeg"), S_OK);
    EXPECT_EQ(types.TypeOf("word/media/b.jpeg"), "image/jpeg");
    // The Default for jpeg still applies to parts without an Override, so the rename of b.jpeg has
    // not touched them.
    EXPECT_EQ(types.TypeOf("word/media/c.jpeg"), "image/x-other");
    // An Override of the old name moves to the new one.
    EXPECT_EQ(types.Rename("word/media/logo.png", "word/media/logo.jpg", "image/jpeg"), S_OK);
    // The moved Override carries the new type; had it kept its old one, this would be image/png.
    EXPECT_EQ(types.TypeOf("word/media/logo.jpg"), "image/jpeg");
    // A new extension gets a Default.
    EXPECT_EQ(types.Rename("word/media/d.png", "word/media/d.bmp", "image/bmp"), S_OK);
    EXPECT_EQ(types.TypeOf("word/media/e.BMP"), "image/bmp");
    EXPECT_TRUE(types.Modified());
    EXPECT_EQ(MimeTypeOfExtension(".GIF"), "image/gif");
    EXPECT_EQ(MimeTypeOfExtension("emf"), "image/x-emf");
    EXPECT_EQ(MimeTypeOfExtension("svg"), std::nullopt);
}

TEST_F(ContentTypesTest, PartNamesDifferingOnlyInCaseMakeAnInvalidPackage)
{
    // The folder needs no content types part, since only the index is built. Its two names are the
    // same part name once case is ignored, and indexing fails for the folder as a whole.
    std::filesystem::create_directories(P("pkg/word/media"));
    WriteBytes(P("pkg/word/media/a.png"), "1");
    WriteBytes(P("pkg/word/media/A.PNG"), "2");
    EXPECT_EQ(files_.Index(W("pkg")), E_FAIL);
}

// A compound file with one stream of the given name in its directory.
std::string CompoundFile(const std::u16string& streamName)
{
    // The file is three blocks of 512 bytes: the header, sector 0 with the FAT and sector 1 with
    // the directory. Starting from zeros, only the fields that differ from zero need to be
    // written.
    std::string file(512 * 3, '\0');
    const unsigned char signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(file.data(), signature, 8);
    // Stores the low byte first by shifting, so the layout does not depend on the byte order of
    // the machine.
    const auto put16 = [&](size_t at, uint16_t v) {
        file[at] = static_cast<char>(v);
        file[at + 1] = static_cast<char>(v >> 8);
    };
    const auto put32 = [&](size_t at, uint32_t v) {
        put16(at, v & 0xFFFF);
        put16(at + 2, static_cast<uint16_t>(v >> 16));
    };
    put16(0x1A, 3);
    put16(0x1C, 0xFFFE);
    // The sector size is given as a power of two: 2^9 = 512, which must agree with the block size
    // used for the whole layout.
    put16(0x1E, 9);
    put32(0x2C, 1);
    put32(0x30, 1);  // the directory: sector 1
    put32(0x4C, 0);  // the FAT: sector 0
    // The header has room for 109 FAT sector numbers. The first is set above and the rest are
    // marked unused; left at zero they would name sector 0 again. The last one is at 0x4C + 4 *
    // 108 = 508 and ends exactly with the header.
    for (size_t i = 1; i < 109; ++i)
        put32(0x4C + 4 * i, 0xFFFFFFFF);
    put32(512 + 0, 0xFFFFFFFD);  // sector 0 holds the FAT
    put32(512 + 4, 0xFFFFFFFE);  // the directory ends at sector 1
    // Sector n starts at 512 * (n + 1), because the header takes the first block, so sector 1
    // begins at byte 1024.
    const size_t directory = 512 * 2;
    const auto name = [&](size_t at, const std::u16string& text) {
        for (size_t i = 0; i < text.size(); ++i)
            put16(at + 2 * i, text[i]);
        // The length is counted in bytes and includes the closing zero: "EncryptionInfo" has 14
        // characters and gives 2 * 15 = 30. The name lies in the 64 bytes before this field, so it
        // can have at most 31 characters.
        put16(at + 0x40, static_cast<uint16_t>(2 * (text.size() + 1)));
    };
    name(directory, u"Root Entry");
    // Directory entries are 128 bytes long, and the root has to be the first. Only names and their
    // lengths are filled in, which is enough to look for a stream by name but not to read one.
    name(directory + 128, streamName);
    return file;
}

class CompoundFileTest : public testsupport::TempFolderTest {};

TEST_F(CompoundFileTest, EncryptedPackagesAreToldApart)
{
    // The names on disk are chosen so that the extension cannot explain the result: two files are
    // built alike and differ only in their stream name.
    WriteBytes(P("locked.docx"), CompoundFile(u"EncryptionInfo"));
    WriteBytes(P("old.docm"), CompoundFile(u"WordDocument"));
    WriteBytes(P("zip.docx"), "PK\x03\x04");
    EXPECT_EQ(ExamineCompoundFile(W("locked.docx")), CompoundFileKind::Encrypted);
    EXPECT_EQ(ExamineCompoundFile(W("old.docm")), CompoundFileKind::Other);
    EXPECT_EQ(ExamineCompoundFile(W("zip.docx")), CompoundFileKind::NotCompound);
}

}  // namespace
