/*
 * Checks two kinds of conversion between UTF-8 and UTF-16: the strict one refuses ill-formed
 * input, while the file system one also takes bytes that are not UTF-8 and must give them back.
 */
#include <gtest/gtest.h>

#include "platform/utf.h"

TEST(Utf, StrictConversionsRoundTrip)
{
    std::u16string wide;
    ASSERT_TRUE(plat::Utf8ToUtf16("a\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80", wide));
    EXPECT_EQ(wide, u"aéあ\U0001F600");
    std::string narrow;
    ASSERT_TRUE(plat::Utf16ToUtf8(wide, narrow));
    EXPECT_EQ(narrow, "a\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80");
}

TEST(Utf, IllFormedInputIsRefused)
{
    std::u16string wide;
    // In order: an overlong slash, the surrogate D800, a value past U+10FFFF, a sequence cut
    // short, a continuation byte alone and a byte UTF-8 never uses.
    for (const char* bad : {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE3\x81", "\x80", "\xFF"})
        EXPECT_FALSE(plat::Utf8ToUtf16(bad, wide)) << bad;
    std::string narrow;
    const char16_t lone[] = {u'a', 0xD800, u'b'};
    EXPECT_FALSE(plat::Utf16ToUtf8(std::u16string_view(lone, 3), narrow));
    const char16_t reversed[] = {0xDC00, 0xD800};
    EXPECT_FALSE(plat::Utf16ToUtf8(std::u16string_view(reversed, 2), narrow));
}

// Names that are not UTF-8 survive the trip through UTF-16 unchanged.
TEST(Utf, FileSystemBytesRoundTrip)
{
    // ED B2 80 would decode to the surrogate DC80, so it must not come back as the single byte 80.
    for (std::string name : {std::string("plain.pdf"), std::string("r\xE9sum\xE9.pdf"), std::string("\x83\x5C.txt"),
                             std::string("\xED\xB2\x80"), std::string("caf\xC3\xA9")}) {
        std::u16string wide = plat::FromFsBytes(name);
        std::string back;
        ASSERT_TRUE(plat::ToFsBytes(wide, back)) << name;
        EXPECT_EQ(back, name);
    }
    EXPECT_EQ(plat::FromFsBytes("caf\xC3\xA9"), u"café");
}

TEST(Utf, FileSystemBytesRefuseWhatNoNameHolds)
{
    std::string out;
    const char16_t withNul[] = {u'a', 0, u'b'};
    EXPECT_FALSE(plat::ToFsBytes(std::u16string_view(withNul, 3), out));
    const char16_t highSurrogate[] = {0xD83D};
    EXPECT_FALSE(plat::ToFsBytes(std::u16string_view(highSurrogate, 1), out));
    // Only bytes from 80 up need an escape, so DC10 stands for none.
    const char16_t lowEscapeRange[] = {0xDC10};
    EXPECT_FALSE(plat::ToFsBytes(std::u16string_view(lowEscapeRange, 1), out));
}
