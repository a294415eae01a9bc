/*
 * Checks the text forms in which file paths are handed between programs: URI lists, the GNOME
 * copied-files form and one plain path.
 */
#include <gtest/gtest.h>

#include "app/core/display_text.h"
#include "app/core/main_view/payload_codecs.h"

using namespace trimora_app;

TEST(PayloadCodecs, UriListRoundTripsAwkwardNames)
{
    const std::vector<std::u16string> paths = {Utf16Of("/home/u/報告書 2024 #1 100%.pdf"), u"/tmp/a b/c.jpg"};
    const std::string list = EncodeUriList(paths);
    EXPECT_EQ(list.substr(0, list.find("\r\n")),
              "file:///home/u/%E5%A0%B1%E5%91%8A%E6%9B%B8%202024%20%231%20100%25.pdf");
    EXPECT_EQ(DecodeUriList(list), paths);
    EXPECT_EQ(DecodeGnomeCopiedFiles(EncodeGnomeCopiedFiles(paths)), paths);
    // The first line names the action. Decoding accepts copy, while a list headed by move gives no
    // paths.
    EXPECT_EQ(EncodeGnomeCopiedFiles(paths).substr(0, 5), "copy\n");
}

TEST(PayloadCodecs, OnlyLocalAbsolutePathsAreTaken)
{
    // Bad lines are skipped one by one without spoiling the rest. The scheme is matched without
    // regard to case, and localhost counts as this machine while another host does not.
    EXPECT_EQ(
        DecodeUriList("# comment\nfile://localhost/x\nhttp://e.org/y\nfile://host/z\nfile:///bad%zz\nFILE:///ok\n"),
        (std::vector<std::u16string>{u"/x", u"/ok"}));
    // An escaped zero byte cannot be part of a file name.
    EXPECT_TRUE(DecodeUriList("file:///a%00b").empty());
    EXPECT_TRUE(DecodeGnomeCopiedFiles("move\nfile:///a").empty());
    EXPECT_EQ(DecodePlainPath("/home/u/a b.pdf\n"), std::u16string(u"/home/u/a b.pdf"));
    // Two lines are not one path, and a tilde is not expanded.
    for (const char* text : {"relative/a.pdf", "", "hello world", "/a\n/b", "~/a.pdf"})
        EXPECT_EQ(DecodePlainPath(text), std::nullopt) << text;
    EXPECT_EQ(FileUriOf(u"a.pdf"), std::nullopt);
}

TEST(PayloadCodecs, BytesThatAreNotUtf8SurviveTheRoundTrip)
{
    const std::vector<std::u16string> decoded = DecodeUriList("file:///tmp/%93%FA%96%7B.txt");
    ASSERT_EQ(decoded.size(), 1u);
    // The escapes must come back byte for byte, since 93 cannot start a UTF-8 character.
    EXPECT_EQ(EncodeUriList(decoded), "file:///tmp/%93%FA%96%7B.txt\r\n");
}
