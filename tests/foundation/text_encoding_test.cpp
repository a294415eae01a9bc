#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "engine/foundation/text_encoding.h"

namespace {

std::string NarrowOf(const ComPtr<IMemoryPartData>& data)
{
    return std::string(static_cast<const char*>(data->GetConstData()), data->GetSize());
}

std::u16string WideOf(const ComPtr<IMemoryPartData>& data)
{
    EXPECT_EQ(data->GetSize() % 2, 0u);
    std::u16string text(data->GetSize() / 2, u'\0');
    std::memcpy(text.data(), data->GetConstData(), data->GetSize());
    return text;
}

// The part starts the block and is followed by n zero bytes inside the capacity.
::testing::AssertionResult HasZeroTail(const ComPtr<IMemoryPartData>& data, UINT n)
{
    if (data->GetOffset() != 0 || data->GetCapacity() < data->GetSize() + n)
        return ::testing::AssertionFailure() << "no room for " << n << " zero bytes";
    const auto* tail = static_cast<const BYTE*>(data->GetConstBuffer()) + data->GetSize();
    for (UINT i = 0; i < n; ++i)
        if (tail[i] != 0)
            return ::testing::AssertionFailure() << "byte " << i << " of the tail is " << int(tail[i]);
    return ::testing::AssertionSuccess();
}

// A copy of the bytes in a block of exactly their size, so that reading past them is caught.
std::unique_ptr<char[]> Unterminated(std::string_view bytes)
{
    auto copy = std::make_unique<char[]>(bytes.size());
    std::memcpy(copy.get(), bytes.data(), bytes.size());
    return copy;
}

std::optional<std::u16string> Decoded(std::string_view bytes)
{
    std::u16string out;
    if (!Cp932ToWide(bytes, out))
        return std::nullopt;
    return out;
}

std::optional<std::string> Encoded(std::u16string_view text)
{
    std::string out;
    if (!WideToCp932(text, out))
        return std::nullopt;
    return out;
}

}  // namespace

TEST(TextEncoding, IconvHandleClosesOnce)
{
    IconvHandle handle = OpenIconv(kWideEncoding, kUtf8Encoding);
    ASSERT_TRUE(handle);
    CloseIconvHandle(handle);
    EXPECT_FALSE(handle);
    CloseIconvHandle(handle);  // nothing left to close
    EXPECT_FALSE(OpenIconv("NO-SUCH-ENCODING", kUtf8Encoding));
}

TEST(TextEncoding, Utf8ToWide)
{
    const ComPtr<IMemoryPartData> empty = Utf8ToWideData("");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetSize(), 0u);
    EXPECT_TRUE(HasZeroTail(empty, 2));

    const ComPtr<IMemoryPartData> hiragana = Utf8ToWideData("あい");
    ASSERT_TRUE(hiragana);
    EXPECT_EQ(WideOf(hiragana), u"あい");
    EXPECT_TRUE(HasZeroTail(hiragana, 2));

    const ComPtr<IMemoryPartData> astral = Utf8ToWideData("a\xF0\x9F\x98\x80");
    ASSERT_TRUE(astral);
    EXPECT_EQ(WideOf(astral), u"a\U0001F600");
}

TEST(TextEncoding, Utf8ToWideDataNConvertsOnlyTheRange)
{
    const auto text = Unterminated("あいう");
    const ComPtr<IMemoryPartData> first = Utf8ToWideDataN(text.get(), 3);
    ASSERT_TRUE(first);
    EXPECT_EQ(WideOf(first), u"あ");
    EXPECT_TRUE(HasZeroTail(first, 2));
    // A cut through a character is an incomplete sequence.
    EXPECT_FALSE(Utf8ToWideDataN(text.get(), 4));
}

TEST(TextEncoding, InvalidInputGivesNull)
{
    for (const char* bad : {"\xFF", "a\x80", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE3\x81"})
        EXPECT_FALSE(Utf8ToWideData(bad)) << bad;
    const char16_t lone[] = {u'a', 0xD800, u'b', 0};
    EXPECT_FALSE(WideToUtf8Data(lone));
    EXPECT_FALSE(Cp932ToUtf8Data("\x85\x40"));  // no character there
    EXPECT_FALSE(Utf8ToWideData(nullptr));
    EXPECT_FALSE(Utf8ToWideDataN(nullptr, 3));
    EXPECT_FALSE(WideToUtf8Data(nullptr));
    EXPECT_FALSE(Cp932ToUtf8Data(nullptr));
}

TEST(TextEncoding, WideToUtf8)
{
    const ComPtr<IMemoryPartData> data = WideToUtf8Data(u"résumé\U0001F600");
    ASSERT_TRUE(data);
    EXPECT_EQ(NarrowOf(data), "résumé\xF0\x9F\x98\x80");
    EXPECT_TRUE(HasZeroTail(data, 1));
}

TEST(TextEncoding, Cp932ToUtf8)
{
    const ComPtr<IMemoryPartData> kana = Cp932ToUtf8Data("\xB1");
    ASSERT_TRUE(kana);
    EXPECT_EQ(NarrowOf(kana), "\xEF\xBD\xB1");  // U+FF71
    EXPECT_TRUE(HasZeroTail(kana, 1));

    const ComPtr<IMemoryPartData> mixed = Cp932ToUtf8Data("a\x83\x5C\xA0");
    ASSERT_TRUE(mixed);
    EXPECT_EQ(NarrowOf(mixed), "a\xE3\x82\xBD\xEF\xA3\xB0");  // a, U+30BD, U+F8F0
}

TEST(TextEncoding, IconvConvertDataRefusesBadArguments)
{
    const IconvHandle cd = OpenIconv(kWideEncoding, kUtf8Encoding);
    EXPECT_FALSE(IconvConvertData(IconvHandle::None(), "a", 1, 2));
    EXPECT_FALSE(IconvConvertData(cd.Get(), nullptr, 1, 2));
    EXPECT_FALSE(IconvConvertData(cd.Get(), "a", kWholeText, 2));
}

// 4 × length + zero tail must not wrap: in 32 bits these would be blocks of 0 and 4 bytes
// into which a gigabyte of input is converted.
TEST(TextEncoding, OutputSizeThatDoesNotFitGivesNull)
{
    const IconvHandle cd = OpenIconv(kWideEncoding, kUtf8Encoding);
    const auto input = Unterminated("abcd");
    EXPECT_FALSE(IconvConvertData(cd.Get(), input.get(), 0x40000000u, 0));
    EXPECT_FALSE(IconvConvertData(cd.Get(), input.get(), 0x3FFFFFFFu, 8));
}

TEST(TextEncoding, IconvConvertDataGrowsAndFlushes)
{
    // With a byte-order mark, three bytes need 16 of output: more than four per byte.
    const IconvHandle toUtf32 = OpenIconv("UTF-32", kUtf8Encoding);
    const ComPtr<IMemoryPartData> grown = IconvConvertData(toUtf32.Get(), "abc", 3, 4);
    ASSERT_TRUE(grown);
    ASSERT_EQ(grown->GetSize(), 16u);
    uint32_t units[4];
    std::memcpy(units, grown->GetConstData(), sizeof units);
    EXPECT_EQ(units[0], 0xFEFFu);
    EXPECT_EQ(units[1], u'a');
    EXPECT_EQ(units[3], u'c');
    EXPECT_TRUE(HasZeroTail(grown, 4));

    // A stateful encoding returns to ASCII when flushed.
    const IconvHandle toJis = OpenIconv("ISO-2022-JP", kWideEncoding);
    const ComPtr<IMemoryPartData> shifted = IconvConvertData(toJis.Get(), u"あ", 2, 1);
    ASSERT_TRUE(shifted);
    EXPECT_EQ(NarrowOf(shifted), "\x1B$B$\"\x1B(B");
}

TEST(TextEncoding, AnsiTextToWideTakesExactlyTheRange)
{
    const auto text = Unterminated("あい\r\n");
    const ComPtr<IMemoryPartData> data = AnsiTextToWideData(text.get(), 6);
    ASSERT_TRUE(data);
    EXPECT_EQ(WideOf(data), u"あい");
    EXPECT_TRUE(HasZeroTail(data, 2));
}

// An undecodable byte becomes U+FFFD, and the result stays UTF-16 with its 16-bit zero.
TEST(TextEncoding, AnsiTextToWideFallsBackToReplacementCharacters)
{
    struct Case {
        std::string_view narrow;
        std::u16string_view wide;
    };
    const Case cases[] = {
        {"a\xFF"
         "b",
         u"a\uFFFDb"},
        {"\xE3\x81"
         "a",
         u"\uFFFD\uFFFDa"},  // a cut sequence: one U+FFFD per byte
        {"\xC0\x80\xE3\x81\x82", u"\uFFFD\uFFFDあ"},
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
    };
    for (const Case& c : cases) {
        const auto text = Unterminated(c.narrow);
        const ComPtr<IMemoryPartData> data = AnsiTextToWideData(text.get(), static_cast<UINT>(c.narrow.size()));
        ASSERT_TRUE(data) << c.narrow;
        EXPECT_EQ(WideOf(data), c.wide);
        EXPECT_TRUE(HasZeroTail(data, 2));
        EXPECT_EQ(data->GetCapacity() % 2, 0u);
    }
    const ComPtr<IMemoryPartData> whole = AnsiTextToWideData("x\xFF", kWholeText);
    ASSERT_TRUE(whole);
    EXPECT_EQ(WideOf(whole), u"x\uFFFD");
    EXPECT_FALSE(AnsiTextToWideData(nullptr, kWholeText));
    EXPECT_FALSE(AnsiTextToWideData(nullptr, 3));
}

// An unpaired surrogate becomes '?', and the result stays narrow text with one zero byte.
TEST(TextEncoding, WideTextToAnsiFallsBackToQuestionMarks)
{
    const ComPtr<IMemoryPartData> plain = WideTextToAnsiData(u"résumé.pdf");
    ASSERT_TRUE(plain);
    EXPECT_EQ(NarrowOf(plain), "résumé.pdf");

    const char16_t high[] = {u'r', u'é', 0xD800, u'.', u'p', 0};
    const ComPtr<IMemoryPartData> data = WideTextToAnsiData(high);
    ASSERT_TRUE(data);
    EXPECT_EQ(NarrowOf(data), "ré?.p");
    EXPECT_TRUE(HasZeroTail(data, 1));
    EXPECT_EQ(data->GetCapacity(), data->GetSize() + 1);

    const char16_t lowThenPair[] = {0xDC00, 0xD83D, 0xDE00, 0xD83D, 0};
    const ComPtr<IMemoryPartData> mixed = WideTextToAnsiData(lowThenPair);
    ASSERT_TRUE(mixed);
    EXPECT_EQ(NarrowOf(mixed), "?\xF0\x9F\x98\x80?");
    EXPECT_FALSE(WideTextToAnsiData(nullptr));
}

// Code page 932 as Windows defines it. Each row decodes the bytes and encodes the character;
// the NEC and IBM duplicates encode to the one form Windows writes.
TEST(TextEncoding, Cp932Table)
{
    struct Pair {
        std::string_view bytes;
        std::u16string_view text;
        std::string_view encoded;  // empty: the bytes themselves
    };
    const Pair pairs[] = {
        {"\x5C", u"\\", ""},
        {"\x7E", u"~", ""},
        {"\x81\x5C", u"\u2015", ""},
        {"\x81\x5F", u"\uFF3C", ""},
        {"\x81\x60", u"\uFF5E", ""},
        {"\x81\x61", u"\u2225", ""},
        {"\x81\x7C", u"\uFF0D", ""},
        {"\x81\x91", u"\uFFE0", ""},
        {"\x81\x92", u"\uFFE1", ""},
        {"\x81\xCA", u"\uFFE2", ""},
        {"\x87\x40", u"\u2460", ""},
        {"\xED\x40", u"\u7E8A", "\xFA\x5C"},
        {"\xFA\x5C", u"\u7E8A", ""},
        {"\x87\x90", u"\u2252", "\x81\xE0"},
        {"\xF0\x40", u"\uE000", ""},
        {"\xF9\xFC", u"\uE757", ""},
        {"\xA1", u"\uFF61", ""},
        {"\xDF", u"\uFF9F", ""},
        {"\x83\x5C", u"\u30BD", ""},  // a trail byte that is a backslash
        // The single bytes iconv lacks, mapped as Windows maps them.
        {"\x80", u"\u0080", ""},
        {"\xA0", u"\uF8F0", ""},
        {"\xFD", u"\uF8F1", ""},
        {"\xFE", u"\uF8F2", ""},
        {"\xFF", u"\uF8F3", ""},
        // 0x80 and 0xA0 as trail bytes stay with their lead.
        {"\x81\x80\xA0\x81\xA0\x80", u"\u00F7\uF8F0\u25A1\u0080", ""},
        {"a\xFF\x82\xA0z", u"a\uF8F3\u3042z", ""},
        {"", u"", ""},
    };
    for (const Pair& p : pairs) {
        const std::string_view encoded = p.encoded.empty() ? p.bytes : p.encoded;
        EXPECT_EQ(Decoded(p.bytes), std::u16string(p.text)) << testing::PrintToString(std::u16string(p.text));
        EXPECT_EQ(Encoded(p.text), std::string(encoded)) << testing::PrintToString(std::u16string(p.text));
    }
}

// A character whose bytes decode to another character is refused: no best fit, so a yen sign
// never becomes a backslash nor an overline a tilde.
TEST(TextEncoding, Cp932RefusesWhatDoesNotRoundTrip)
{
    const char16_t lone[] = {u'a', 0xD800, 0};
    for (std::u16string_view text :
         {std::u16string_view(u"\u00A5"), std::u16string_view(u"\u203E"), std::u16string_view(u"C:\u00A5dir"),
          std::u16string_view(u"\u00E9"), std::u16string_view(u"\u301C"), std::u16string_view(u"\u2016"),
          std::u16string_view(u"\u2212"), std::u16string_view(u"\u00A2"), std::u16string_view(u"\u00A3"),
          std::u16string_view(u"\u00AC"), std::u16string_view(lone)}) {
        std::string out = "stale";
        EXPECT_FALSE(WideToCp932(text, out)) << testing::PrintToString(std::u16string(text));
        EXPECT_TRUE(out.empty());
    }
    for (std::string_view bytes : {"\x81", "a\x81", "\x81\x20", "\x81\x7F", "\x81\xFD", "\x85\x40"}) {
        std::u16string out = u"stale";
        EXPECT_FALSE(Cp932ToWide(bytes, out)) << testing::PrintToString(std::string(bytes));
        EXPECT_TRUE(out.empty());
    }
}
