// The names attachments are saved and attached again under.
#include <string>

#include <gtest/gtest.h>

#include "mailaddin/attachment_names.h"
#include "platform/utf.h"
#include "support/temp_folder.h"

namespace mailtest {
namespace {

using trimora_mail::AttachmentPaths;
using trimora_mail::kNameByteLimit;
using trimora_mail::SafeAttachmentName;

// Counts the name in file-system bytes rather than in UTF-16 units, since the limit is a byte
// limit: "あ" is one unit but three bytes in UTF-8. A name that cannot be converted fails the
// calling test without stopping it.
size_t Bytes(const std::u16string& text)
{
    std::string bytes;
    EXPECT_TRUE(plat::ToFsBytes(text, bytes));
    return bytes.size();
}

TEST(AttachmentNameTest, TheNameIsOneSafeComponent)
{
    struct Case {
        std::u16string given;
        std::u16string saved;
    };
    // Both '/' and '\' separate folders and only the last component is kept, so "dir/" leaves
    // nothing and falls back to "attachment", as do "." and "..". Control characters and a lone
    // surrogate each become one '_', while a complete surrogate pair passes unchanged. The NUL
    // case gives its length, 10, because a string built from the bare pointer would end at "nul".
    const Case cases[] = {
        {.given = u"report.pdf", .saved = u"report.pdf"},
        {.given = u"../x.pdf", .saved = u"x.pdf"},
        {.given = u"a/b.pdf", .saved = u"b.pdf"},
        {.given = u"C:\\Users\\me\\b.pdf", .saved = u"b.pdf"},
        {.given = u"/etc/passwd", .saved = u"passwd"},
        {.given = u"", .saved = u"attachment"},
        {.given = u".", .saved = u"attachment"},
        {.given = u"..", .saved = u"attachment"},
        {.given = u"dir/..", .saved = u"attachment"},
        {.given = u"dir/", .saved = u"attachment"},
        {.given = u"two\nlines.pdf", .saved = u"two_lines.pdf"},
        {.given = std::u16string(u"nul\0in.pdf", 10), .saved = u"nul_in.pdf"},
        {.given = u"tab\t\x7f.pdf", .saved = u"tab__.pdf"},
        {.given = u"lone\xD800.pdf", .saved = u"lone_.pdf"},
        {.given = u"写真\U0001F600.jpg", .saved = u"写真\U0001F600.jpg"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SafeAttachmentName(c.given), c.saved);
}

TEST(AttachmentNameTest, ALongNameIsShortenedInItsStemBetweenCharacters)
{
    struct Case {
        std::u16string stemUnit;
        size_t repeat;
    };
    // The stems take one, three and four UTF-8 bytes per character, which makes names of 304, 364
    // and 324 bytes with ".pdf". Each width puts the limit at a different place within a
    // character.
    for (const Case& c : {Case{.stemUnit = u"a", .repeat = 300}, Case{.stemUnit = u"あ", .repeat = 120},
                          Case{.stemUnit = u"\U0001F600", .repeat = 80}}) {
        std::u16string given;
        for (size_t i = 0; i < c.repeat; ++i)
            given += c.stemUnit;
        given += u".pdf";
        const std::u16string saved = SafeAttachmentName(given);
        EXPECT_LE(Bytes(saved), kNameByteLimit);
        // A cut may fall only between characters, and the widest takes four bytes, so at most
        // three bytes may stay unused. This catches a name shortened further than it needs to be.
        EXPECT_GT(Bytes(saved), kNameByteLimit - 4);
        EXPECT_TRUE(saved.ends_with(u".pdf"));
        // Without the four units of ".pdf", the rest must be the beginning of the given name:
        // characters go from the end of the stem, and no mark is put in their place.
        EXPECT_TRUE(given.starts_with(saved.substr(0, saved.size() - 4)));
    }
}

// Claim weighs a name against what already lies in the folder as well as against its own earlier
// results, so each test needs a folder whose contents it decides itself.
class AttachmentPathsTest : public testsupport::TempFolderTest {};

TEST_F(AttachmentPathsTest, RepeatedNamesAreNumberedFromTwo)
{
    // Nothing is written between the claims, so the numbers come from what this object remembers
    // of the paths it has handed out. One object therefore has to serve all attachments of a mail.
    AttachmentPaths paths(W("mail"));
    EXPECT_EQ(paths.Claim(u"report.pdf"), W("mail/report.pdf"));
    EXPECT_EQ(paths.Claim(u"report.pdf"), W("mail/report(2).pdf"));
    EXPECT_EQ(paths.Claim(u"report.pdf"), W("mail/report(3).pdf"));
    EXPECT_EQ(paths.Claim(u"README"), W("mail/README"));
    EXPECT_EQ(paths.Claim(u"README"), W("mail/README(2)"));
    EXPECT_EQ(paths.Claim(u"archive.tar.gz"), W("mail/archive.tar.gz"));
    // The number goes before the last extension only, so the file keeps its type: "archive.tar.gz"
    // gives "archive.tar(2).gz". A name without an extension, such as README, takes it at the end.
    EXPECT_EQ(paths.Claim(u"archive.tar.gz"), W("mail/archive.tar(2).gz"));
}

TEST_F(AttachmentPathsTest, NamesSharingAStemAreNumberedSoNoOutputReplacesAnotherFile)
{
    // A bitmap's output "picture.png" would land on the PNG attachment's file.
    AttachmentPaths paths(W("mail"));
    EXPECT_EQ(paths.Claim(u"picture.bmp"), W("mail/picture.bmp"));
    // Names are compared without regard to case, and the number belongs to the stem: "Picture(2)"
    // is now held by the PNG, so the JPEG that follows moves on to 3, though no "picture(2).jpg"
    // was handed out.
    EXPECT_EQ(paths.Claim(u"Picture.PNG"), W("mail/Picture(2).PNG"));
    EXPECT_EQ(paths.Claim(u"picture.jpg"), W("mail/picture(3).jpg"));
}

TEST_F(AttachmentPathsTest, OnlyFilesThatCouldEndUnderOneNameAreNumbered)
{
    AttachmentPaths paths(W("mail"));
    // These three share a stem but keep their own names, as none of them can turn into another's
    // type. An image added later, "report.png", does not clash with them either.
    EXPECT_EQ(paths.Claim(u"report.pdf"), W("mail/report.pdf"));
    EXPECT_EQ(paths.Claim(u"report.docx"), W("mail/report.docx"));
    EXPECT_EQ(paths.Claim(u"report.zip"), W("mail/report.zip"));
    EXPECT_EQ(paths.Claim(u"REPORT.PDF"), W("mail/REPORT(2).PDF"));
    EXPECT_EQ(paths.Claim(u"report.png"), W("mail/report.png"));
    // Two images of one stem: a JPEG output of the PNG would be the JPEG's name.
    EXPECT_EQ(paths.Claim(u"report.jpeg"), W("mail/report(2).jpeg"));
}

TEST_F(AttachmentPathsTest, WhatLiesInTheFolderAlreadyIsNeverTaken)
{
    ASSERT_EQ(::mkdir(P("mail").c_str(), 0700), 0);
    testsupport::WriteBytes(P("mail/scan.pdf"), "x");
    // The link points nowhere, so an existence check that follows links would call this name free.
    // The link itself has to count as taken, which is why the claim below ends at 3.
    ASSERT_EQ(::symlink("/nowhere", P("mail/scan(2).pdf").c_str()), 0);
    AttachmentPaths paths(W("mail"));
    EXPECT_EQ(paths.Claim(u"scan.pdf"), W("mail/scan(3).pdf"));
}

TEST_F(AttachmentPathsTest, ANumberedLongNameStillFits)
{
    AttachmentPaths paths(W("mail"));
    // The name is already cut to within three bytes of the limit, so "(2)" does not simply fit
    // behind it. Claim has to shorten the stem again and leave both the number and the extension
    // whole.
    const std::u16string name = SafeAttachmentName(std::u16string(400, u'b') + u".pdf");
    const std::u16string first = paths.Claim(name);
    const std::u16string second = paths.Claim(name);
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    const std::u16string secondName = second.substr(second.rfind(u'/') + 1);
    EXPECT_LE(Bytes(secondName), kNameByteLimit);
    EXPECT_TRUE(secondName.ends_with(u"(2).pdf"));
}

TEST(DisplayNameTest, TheDisplayNameTakesTheOutputsExtensionOnlyInPlaceOfTheSavedFilesOwn)
{
    struct Case {
        std::u16string display;
        std::u16string saved;
        std::u16string output;
        std::u16string shown;
    };
    // The extension changes only when the display name ends with the saved file's own and the
    // output has another type. "Photo.JPG" stays because .JPG and .jpg differ in case alone, and
    // ".bmp" stays because no stem stands before it. The saved file's number never reaches the
    // shown name: "scan(2).bmp" is shown as "scan.png".
    const Case cases[] = {
        {.display = u"Photo.jpg", .saved = u"/m/photo.jpg", .output = u"/m/photo.jpg", .shown = u"Photo.jpg"},
        {.display = u"Photo.JPG", .saved = u"/m/photo.JPG", .output = u"/m/photo.jpg", .shown = u"Photo.JPG"},
        {.display = u"Scan.bmp", .saved = u"/m/scan.bmp", .output = u"/m/scan.png", .shown = u"Scan.png"},
        {.display = u"Chart.png", .saved = u"/m/c.png", .output = u"/m/c.jpg", .shown = u"Chart.jpg"},
        {.display = u"a.b.BMP", .saved = u"/m/x.bmp", .output = u"/m/x.png", .shown = u"a.b.png"},
        {.display = u"scan.bmp", .saved = u"/m/scan(2).bmp", .output = u"/m/scan(2).png", .shown = u"scan.png"},
        // A display name that does not end with the saved file's extension stays as it is.
        {.display = u"my scan", .saved = u"/m/scan.bmp", .output = u"/m/scan.png", .shown = u"my scan"},
        {.display = u"v1.2 final",
         .saved = u"/m/v1.2 final.bmp",
         .output = u"/m/v1.2 final.png",
         .shown = u"v1.2 final"},
        {.display = u"Scan from Mr. Sato", .saved = u"/m/s.png", .output = u"/m/s.jpg", .shown = u"Scan from Mr. Sato"},
        {.display = u".bmp", .saved = u"/m/x.bmp", .output = u"/m/x.png", .shown = u".bmp"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(trimora_mail::DisplayNameForOutput(c.display, c.saved, c.output), c.shown)
            << plat::Utf16ToUtf8Replacing(c.display);
}

TEST(SentFileNameTest, TheShownNameIsSentWithAnExtensionOfTheOutputsType)
{
    struct Case {
        std::u16string shown;
        std::u16string output;
        std::u16string sent;
    };
    // Here a missing extension is added behind the whole name instead of replacing a part of it,
    // so "v1.2 final" becomes "v1.2 final.png". An extension that means the same type is kept as
    // written, as .JPEG is for a .jpg output. Folder parts are dropped, and an empty name becomes
    // "attachment" before the extension is added.
    const Case cases[] = {
        {.shown = u"report.pdf", .output = u"/m/report(2).pdf", .sent = u"report.pdf"},
        {.shown = u"写真.JPEG", .output = u"/m/x.jpg", .sent = u"写真.JPEG"},
        {.shown = u"v1.2 final", .output = u"/m/v1.2 final.png", .sent = u"v1.2 final.png"},
        {.shown = u"Scan from Mr. Sato", .output = u"/m/s.jpg", .sent = u"Scan from Mr. Sato.jpg"},
        {.shown = u"..\\..\\escape.jpg", .output = u"/m/escape.jpg", .sent = u"escape.jpg"},
        {.shown = u"", .output = u"/m/a.pdf", .sent = u"attachment.pdf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(trimora_mail::SentFileName(c.shown, c.output), c.sent) << plat::Utf16ToUtf8Replacing(c.shown);
}

}  // namespace
}  // namespace mailtest
