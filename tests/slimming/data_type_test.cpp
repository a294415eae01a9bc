/*
 * Checks how the utility object maps paths to data type codes and codes to extensions, names and
 * descriptions, and how the type table's predicates sort those codes. With false as the second
 * argument of GetFileType the spelling of the path alone decides, so that table uses made-up
 * paths. With true the disk matters too, so the folder tests create real directories and a link.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "engine/slimming/data_type_table.h"
#include "support/temp_folder.h"
#include "trimora/util.h"

namespace {

ITrimoraUtil& Util() { return *GetTrimoraUtil(); }

// Comparing the raw pointers would compare addresses, and building a string from null is
// undefined. The marker also keeps a null answer distinct from an empty string.
std::u16string Text(const char16_t* text) { return text ? std::u16string(text) : std::u16string(u"<null>"); }

struct PathCase {
    const char16_t* path;
    TrimoraDataType expected;
};

TEST(DataTypeOfName, ByExtensionIgnoringAsciiCase)
{
    // The text after the last dot has to match in full: "backup.tar.gz" is judged by ".gz", and
    // the trailing space in "a.pdf " spoils the match. Macro-enabled Office names share the code
    // of the plain format, so ".docm" gives DataTypeDocx.
    const PathCase cases[] = {
        {u"/photos/a.JPE", DataTypeJpeg},
        {u"/photos/a.JpEg", DataTypeJpeg},
        {u"report.docm", DataTypeDocx},
        {u"sheet.XLSM", DataTypeXlsx},
        {u"slides.pptm", DataTypePptx},
        {u"scan.pdf", DataTypePdf},
        {u"/x/pic.emf", DataTypeEmf},
        {u"archive.lzh", DataTypeLzh},
        {u"backup.tar.gz", DataTypeUnsupported},
        {u"/data/v1.pdf/readme", DataTypeUnsupported},  // the only dot is in a folder name
        {u"/data/readme", DataTypeUnsupported},
        {u"name.", DataTypeUnsupported},
        {u"a\\b.png", DataTypePng},  // "\" is a name character here, not a separator
        {u"a.pdf ", DataTypeUnsupported},
        {u"", DataTypeUnsupported},
    };
    // c must stay a reference into the array, because the row index in the failure text is its
    // address minus the start of cases.
    for (const PathCase& c : cases)
        EXPECT_EQ(Util().GetFileType(c.path, false), c.expected) << "case " << (&c - cases);
    EXPECT_EQ(Util().GetFileType(nullptr, true), DataTypeUnsupported);
}

class DataTypeOfFolder : public testsupport::TempFolderTest {};

TEST_F(DataTypeOfFolder, AnExistingFolderIsAFolderOnlyWhenAsked)
{
    ASSERT_TRUE(std::filesystem::create_directory(P("plain.d")));
    ASSERT_TRUE(std::filesystem::create_directory(P("looks.zip")));
    // The link's name says PDF but its target is a folder, so the two possible answers differ.
    ASSERT_EQ(::symlink(P("plain.d").c_str(), P("link.pdf").c_str()), 0);

    EXPECT_EQ(Util().GetFileType(W("plain.d").c_str(), true), DataTypeFolder);
    EXPECT_EQ(Util().GetFileType(W("plain.d").c_str(), false), DataTypeUnsupported);
    EXPECT_EQ(Util().GetFileType(W("looks.zip").c_str(), true), DataTypeFolder);
    EXPECT_EQ(Util().GetFileType(W("looks.zip").c_str(), false), DataTypeZip);
    EXPECT_EQ(Util().GetFileType(W("link.pdf").c_str(), true), DataTypeFolder);  // links followed
    // A path that does not exist falls back to its extension, even when folders are asked for.
    EXPECT_EQ(Util().GetFileType(W("missing.pdf").c_str(), true), DataTypePdf);
}

TEST(DataTypeNames, LookupsByExactCode)
{
    struct Case {
        TrimoraDataType code;
        const char16_t* extension;
        const char16_t* name;
        const char16_t* description;
    };
    // Codes are matched whole, not by their bits: the category masks have no texts at all, while a
    // folder has a name and description but no extension.
    const Case cases[] = {
        {DataTypeJpeg, u".jpg", u"JPG", u"JPEG画像"},       {DataTypeDocx, u".docx", u"DOCX", u"DOCXドキュメント"},
        {DataTypeFolder, nullptr, u"Folder", u"フォルダ"},  {DataTypeZip, u".zip", u"ZIP", u"ZIP圧縮フォルダ"},
        {DataTypeImageCategory, nullptr, nullptr, nullptr}, {DataTypeAny, nullptr, nullptr, nullptr},
        {DataTypeUnsupported, nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code);
        EXPECT_EQ(Text(Util().GetDefaultExtension(c.code)), Text(c.extension));
        EXPECT_EQ(Text(Util().GetTypeName(c.code)), Text(c.name));
        EXPECT_EQ(Text(Util().GetTypeDescription(c.code)), Text(c.description));
    }
}

TEST(DataTypeNames, ReverseLookupsIgnoreCase)
{
    EXPECT_EQ(Util().GetTypeByName(u"zip"), DataTypeZip);
    EXPECT_EQ(Util().GetTypeByName(u"FOLDER"), DataTypeFolder);
    EXPECT_EQ(Util().GetTypeByName(u"ZIPX"), DataTypeUnsupported);
    EXPECT_EQ(Util().GetTypeByName(nullptr), DataTypeUnsupported);
    EXPECT_EQ(Util().GetTypeByDescription(u"pdfドキュメント"), DataTypePdf);
    EXPECT_EQ(Util().GetTypeByDescription(u"jpeg画像"), DataTypeJpeg);
    EXPECT_EQ(Util().GetTypeByDescription(u"not a type"), DataTypeUnsupported);
    EXPECT_EQ(Util().GetTypeByDescription(nullptr), DataTypeUnsupported);
}

// Folder and Office codes share bits with the image and PDF masks, yet are neither.
TEST(DataTypeTable, OnlyImageAndPdfEntriesArePlainFiles)
{
    const std::set<TrimoraDataType> images{DataTypeJpeg, DataTypeBmp, DataTypePng, DataTypeGif, DataTypeEmf};
    // Walking the whole table means that a new image type must also be added to the set above, or
    // the first check fails for its entry.
    for (const DataTypeEntry& entry : DataTypeEntries()) {
        SCOPED_TRACE(testing::Message() << std::hex << entry.code);
        EXPECT_EQ(IsImageDataType(entry.code), images.count(entry.code) == 1);
        EXPECT_EQ(IsPdfDataType(entry.code), entry.code == DataTypePdf);
        EXPECT_EQ(IsPlainFileDataType(entry.code), images.count(entry.code) == 1 || entry.code == DataTypePdf);
    }
    EXPECT_FALSE(IsPlainFileDataType(DataTypeAny));
}

}  // namespace
