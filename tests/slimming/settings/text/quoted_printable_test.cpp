/*
 * Exercises the quoted-printable codec on bytes and on UTF-16 units: fixed encodings, fixed
 * decodings of damaged input, and a round trip over every value of each width. The decoding table
 * runs each input through both the narrow and the wide reading to show where they differ. The
 * round trips then cover the values that the tables leave out.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/slimming/settings/text/quoted_printable.h"

namespace {

TEST(QuotedPrintable, EncodesWhatIsNotPrintableAscii)
{
    // Tab and space pass unchanged, but CR and LF are escaped, so line ends in a value never break
    // the line that carries it.
    const struct {
        std::string_view in, out;
    } cases[] = {
        {"a=b", "a=3Db"},
        {" \tx~!", " \tx~!"},
        {"\r\n", "=0D=0A"},
        {"\xE9\x7F", "=E9=7F"},
        {std::string_view("\0z", 2), "=00z"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncodeQuotedPrintable(c.in), c.out) << c.in;
}

TEST(QuotedPrintable, WideUnitsAboveLatin1AreCarriedWhole)
{
    // Units up to 0xFF take two hex digits (é is =E9) and larger ones "=u" plus four; the emoji is
    // two surrogate units, each escaped on its own.
    EXPECT_EQ(EncodeQuotedPrintableW(u"é=ト\U0001F600"), u"=E9=3D=u30C8=uD83D=uDE00");
    EXPECT_EQ(DecodeQuotedPrintableW(u"=E9=3D=u30C8=uD83D=uDE00"), u"é=ト\U0001F600");
}

TEST(QuotedPrintable, DecodesLeniently)
{
    const struct {
        std::u16string_view in, narrow, wide;
    } cases[] = {
        {u"=0d=0D", u"\r\r", u"\r\r"},    {u"a=\r\nb", u"ab", u"ab"},  // soft line break
        {u"a\r\nb\rc\n", u"abc", u"abc"},  // bare line ends are dropped
        {u"ab=", u"ab", u"ab"},           {u"ab=4", u"ab4", u"ab4"},  // no room for an escape
        {u"=G1", u"G1", u"G1"},           {u"=4Z", u"\x04Z", u"\x04Z"},
        {u"=u30C8", u"u30C8", u"ト"},  // only the wide form reads "=u"
        {u"=u30G8", u"u30G8", u"u30G8"},  // bad digits: the "=" goes, the rest stays
        {u"=u30C", u"u30C", u"u30C"},  // truncated
        {u"=uD83D", u"uD83D", u"\xD83D"},  // a lone surrogate unit is still one unit
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeQuotedPrintableUnits(c.in, false), c.narrow);
        EXPECT_EQ(DecodeQuotedPrintableUnits(c.in, true), c.wide);
    }
}

TEST(QuotedPrintable, EveryByteAndEveryUnitRoundTrips)
{
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        bytes.push_back(static_cast<char>(b));
    EXPECT_EQ(DecodeQuotedPrintable(EncodeQuotedPrintable(bytes)), bytes);
    std::u16string units;
    for (int u = 0; u < 0x10000; ++u)
        units.push_back(static_cast<char16_t>(u));
    const std::u16string encoded = EncodeQuotedPrintableW(units);
    EXPECT_EQ(encoded.find_first_of(u"\r\n"), std::u16string::npos);
    EXPECT_EQ(DecodeQuotedPrintableW(encoded), units);
}

}  // namespace
