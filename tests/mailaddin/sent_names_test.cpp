// Names at the file system's byte limit: attachments of one long stem, of kinds whose slimmed
// pictures change type, in either order, are sent under names of their own, each naming its own
// picture, as the client holds them and as Python's email and mutt read the sent mail.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corpus/support/tool_run.h"
#include "mailaddin/addin_fixture.h"
#include "mailaddin/attachment_fixtures.h"
#include "mailaddin/attachment_names.h"
#include "mailclient/mime_message.h"
#include "platform/utf.h"
#include "support/case_name.h"

namespace mailtest {
namespace {

using mailclient::AttachmentSnapshot;
using mailclient::Mail;

enum class Kind {
    Bitmap,  // slimmed into a PNG
    PhotoPng,  // slimmed into a JPEG
    DamagedPng,  // fails, so it goes as it came, under its own name
};

struct Part {
    std::u16string tail;  // after the stem: what differs, and the extension
    Kind kind;
};

struct LimitCase {
    std::string name;
    std::u16string stem;
    std::vector<Part> parts;  // in the mail's order
};

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

std::string BytesOf(Kind kind)
{
    switch (kind) {
    case Kind::Bitmap: return GradientBmp();
    case Kind::PhotoPng: return PhotoPng();
    case Kind::DamagedPng: break;
    }
    return std::string("\x89PNG\r\n\x1a\n", 8) + "cut short";
}

// The kind of picture bytes hold, by their signature, as the extension that names it.
std::u16string ExtensionOfBytes(const std::string& bytes)
{
    if (bytes.starts_with("\x89PNG"))
        return u".png";
    if (bytes.starts_with("\xFF\xD8\xFF"))
        return u".jpg";
    if (bytes.starts_with("BM"))
        return u".bmp";
    return u"?";
}

std::string Utf8(const std::u16string& text)
{
    std::string bytes;
    EXPECT_TRUE(plat::Utf16ToUtf8(text, bytes));
    return bytes;
}

// 251 bytes: with ".bmp" or ".png" a name of exactly 255.
const std::u16string kAsciiStem = std::u16string(249, u'a') + u"v2";
const std::u16string kJapaneseStem = std::u16string(83, u'報') + u"v2";
// 254 bytes: every name of it is over the limit and cut when saved.
const std::u16string kLongJapaneseStem = std::u16string(84, u'報') + u"v2";

std::vector<LimitCase> LimitCases()
{
    struct Stem {
        const char* name;
        const std::u16string& text;
    };
    const Stem stems[] = {{"ascii_at_the_limit", kAsciiStem},
                          {"japanese_at_the_limit", kJapaneseStem},
                          {"japanese_over_the_limit", kLongJapaneseStem}};
    struct Pair {
        const char* name;
        Part first;
        Part second;
    };
    const Pair pairs[] = {
        {"bitmap_then_kept_png", {u".bmp", Kind::Bitmap}, {u".png", Kind::DamagedPng}},
        {"kept_png_then_bitmap", {u".png", Kind::DamagedPng}, {u".bmp", Kind::Bitmap}},
        {"bitmap_then_photo_png", {u".bmp", Kind::Bitmap}, {u".png", Kind::PhotoPng}},
        {"photo_png_then_bitmap", {u".png", Kind::PhotoPng}, {u".bmp", Kind::Bitmap}},
        // Names apart only past the limit: the same name once cut.
        {"two_bitmaps_apart_past_the_cut", {u"a.bmp", Kind::Bitmap}, {u"b.bmp", Kind::Bitmap}},
    };
    std::vector<LimitCase> cases;
    for (const Stem& stem : stems)
        for (const Pair& pair : pairs)
            cases.push_back({.name = std::string(pair.name) + "_" + stem.name,
                             .stem = stem.text,
                             .parts = {pair.first, pair.second}});
    return cases;
}

class SentNamesAtTheLimitTest : public AddinTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(SentNamesAtTheLimitTest, NoTwoAttachmentsShareANameAndEachNameFitsItsPicture)
{
    const LimitCase& c = GetParam();
    const ComPtr<Mail> created = Mail::Create();
    Mail& mail = *created.Get();
    for (const Part& part : c.parts)
        AttachTo(mail, c.stem + part.tail, BytesOf(part.kind));
    const SendOutcome outcome = Send(mail);
    ASSERT_EQ(outcome.log.runs, 1);
    ASSERT_FALSE(outcome.cancelled);

    const std::vector<AttachmentSnapshot> sent = mail.Snapshot();
    ASSERT_EQ(sent.size(), c.parts.size());
    std::set<std::u16string> files;
    std::set<std::u16string> shown;
    for (size_t i = 0; i < sent.size(); ++i) {
        const AttachmentSnapshot& attachment = sent[i];
        // A name of the add-in's making fits a file system; one that goes as it came stays the sender's.
        if (attachment.bytes != BytesOf(c.parts[i].kind)) {
            EXPECT_LE(Utf8(attachment.fileName).size(), trimora_mail::kNameByteLimit) << i;
        }
        EXPECT_TRUE(files.insert(trimora_mail::FoldedName(attachment.fileName)).second)
            << "two attachments go as " << Utf8(attachment.fileName);
        EXPECT_TRUE(shown.insert(trimora_mail::FoldedName(attachment.displayName)).second)
            << "two attachments are shown as " << Utf8(attachment.displayName);
        EXPECT_EQ(std::u16string(trimora_mail::ExtensionOf(attachment.fileName)), ExtensionOfBytes(attachment.bytes))
            << Utf8(attachment.fileName);
    }

    if (std::string(TRIMORA_PYTHON3_PATH).empty())
        GTEST_SKIP() << "python3 is not installed";
    const auto [path, python] = WrittenAndReadByPython(mail, "part.get_filename()");
    ASSERT_TRUE(python.ExitedWith(0)) << python.Describe();
    std::string expected;
    for (const AttachmentSnapshot& attachment : sent)
        expected += Utf8(attachment.fileName) + "\n";
    EXPECT_EQ(python.out, expected);
    // mutt saves under the name it reads, which a file system takes only within its limit.
    if (std::any_of(sent.begin(), sent.end(), [](const AttachmentSnapshot& attachment) {
            return Utf8(attachment.fileName).size() > trimora_mail::kNameByteLimit;
        }))
        return;
    const corpus::ToolRun mutt =
        corpus::RunTool({TRIMORA_PYTHON3_PATH, TRIMORA_MUTT_READER, path}, std::chrono::seconds(120));
    if (mutt.ExitedWith(77))
        GTEST_SKIP() << "mutt is not installed";
    ASSERT_TRUE(mutt.ExitedWith(0)) << mutt.Describe();
    for (size_t i = 0; i < sent.size(); ++i)
        EXPECT_NE(mutt.out.find("saved\t" + std::to_string(i + 2) + "\t" + Utf8(sent[i].fileName) + "\n"),
                  std::string::npos)
            << mutt.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, SentNamesAtTheLimitTest, ::testing::ValuesIn(LimitCases()),
                         testsupport::NamedByField());

}  // namespace
}  // namespace mailtest
