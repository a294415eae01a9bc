#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/format.h"
#include "platform/format_typed.h"

namespace {

// Formats through the va_list entry point, so that the tests can also pass arguments that
// the compiler's printf check would question (UTF-16 strings for "%ls" in narrow formats).
std::string Narrow(const char* format, ...)
{
    char buffer[256];
    va_list args;
    va_start(args, format);
    const int n = plat::FormatV(buffer, sizeof buffer, format, args);
    va_end(args);
    return n < 0 ? std::string("<failed>") : std::string(buffer);
}

std::u16string Wide(const char16_t* format, ...)
{
    char16_t buffer[256];
    va_list args;
    va_start(args, format);
    const int n = plat::FormatV(buffer, 256, format, args);
    va_end(args);
    return n < 0 ? std::u16string(u"<failed>") : std::u16string(buffer);
}

// Our narrow result against the C library's for the same arguments.
void ExpectLikeLibc(const char* format, ...)
{
    char ours[256];
    char theirs[256];
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int ourLength = plat::FormatV(ours, sizeof ours, format, args);
    const int theirLength = std::vsnprintf(theirs, sizeof theirs, format, copy);
    va_end(copy);
    va_end(args);
    EXPECT_EQ(ourLength, theirLength) << format;
    EXPECT_STREQ(ours, theirs) << format;
}

}  // namespace

TEST(Format, NarrowDirectivesMatchTheCLibrary)
{
    ExpectLikeLibc("%d %d R", 12, 0);
    ExpectLikeLibc("%010lld %05d %c\r\n", 1234567LL, 65535, 'n');
    ExpectLikeLibc("startxref\r\n%lld\r\n%%%%EOF\r\n", 987654321012LL);
    ExpectLikeLibc("%08x|%04x|%02x|%X|%#x|%#X|%#o|%o", 0xBEC47C68u, 0xB891u, 0x7u, 0xABCu, 0x1fu, 0u, 8u, 0u);
    ExpectLikeLibc("%i|%+d|% d|%+d|%-5d|%5d|%-05d|%05d", -7, 7, 7, -7, 42, 42, 42, -42);
    ExpectLikeLibc("%.3d|%.0d|%5.3d|%05.3d|%.0x|%#.3x", 5, 0, -5, 5, 0u, 1u);
    ExpectLikeLibc("%*d|%-*d|%*d|%.*d|%.*d", 6, 1, 6, 2, -6, 3, 4, 9, -1, 9);
    ExpectLikeLibc("%hhd|%hhu|%hd|%hu", 300, 300, 70000, 70000);
    ExpectLikeLibc("%ld|%lu|%zu|%zd|%lld|%llu", -9000000000L, 18000000000UL, static_cast<size_t>(1) << 40,
                   static_cast<ptrdiff_t>(-3), INT64_MIN, UINT64_MAX);
    ExpectLikeLibc("%d|%u|%x", INT32_MIN, UINT32_MAX, UINT32_MAX);
    ExpectLikeLibc("%.2f|%f|%8.3f|%-8.1f|%+.0f|%#.0f|%08.2f|%e|%.3E|%g|%G|%a", 1.234, 3.5, -2.0, 0.25, 2.5, 3.0, -1.5,
                   12345.678, 0.000123, 1e-10, 1e20, 1.0);
    ExpectLikeLibc("%.2f|%f|%5.1f|%Lf", 1e300, -0.0, 1.0 / 0.0, 2.5L);
    ExpectLikeLibc("%s|%.2s|%5s|%-5s|%c|%3c|%-3c|%%", "abc", "abc", "ab", "ab", 'x', 'y', 'z');
    ExpectLikeLibc("%p|%10p", reinterpret_cast<void*>(0x1234), reinterpret_cast<void*>(0xabc));
}

TEST(Format, MicrosoftLengthsAndNarrowDirectives)
{
    EXPECT_EQ(Narrow("%I64d %I64u %I64x", INT64_MIN, UINT64_MAX, uint64_t{0x123456789}),
              "-9223372036854775808 18446744073709551615 123456789");
    EXPECT_EQ(Narrow("%I32d %I32x %Iu", -5, 0xFFu, size_t{77}), "-5 ff 77");
    EXPECT_EQ(Narrow("%s|%.3s|%s", static_cast<const char*>(nullptr), static_cast<const char*>(nullptr), "ok"),
              "(null)|(nu|ok");
    EXPECT_EQ(Narrow("%p", static_cast<void*>(nullptr)), "(nil)");
}

TEST(Format, StringsOfTheOtherTypeAreTranscoded)
{
    const char16_t smile[] = u"r\u00e9\U0001F600";
    EXPECT_EQ(Narrow("[%ls] [%S] [%ws]", smile, smile, u"x"),
              "[r\xc3\xa9\xf0\x9f\x98\x80] [r\xc3\xa9\xf0\x9f\x98\x80] [x]");
    EXPECT_EQ(Wide(u"[%s] [%hs] [%S] [%ls]", smile, "r\xc3\xa9\xf0\x9f\x98\x80", "a", u"b"),
              u"[r\u00e9\U0001F600] [r\u00e9\U0001F600] [a] [b]");
    // Precision counts output units and never splits a character.
    EXPECT_EQ(Narrow("[%.2ls] [%.4ls]", smile, smile), "[r] [r\xc3\xa9]");
    EXPECT_EQ(Wide(u"[%.2s] [%.3hs] [%6hs]", smile, "r\xc3\xa9\xf0\x9f\x98\x80", "\xc3\xa9"),
              u"[r\u00e9] [r\u00e9] [     \u00e9]");
    // Ill-formed input becomes U+FFFD.
    const char16_t lone[] = {u'a', 0xD800, u'b', 0};
    EXPECT_EQ(Narrow("%ls", lone),
              "a\xef\xbf\xbd"
              "b");
    EXPECT_EQ(Wide(u"%hs", "a\xff\xe2\x82"), u"a\uFFFD\uFFFD\uFFFD");
}

TEST(Format, WideDirectives)
{
    EXPECT_EQ(Wide(u"BlockStart [%s] {\n", u"Load"), u"BlockStart [Load] {\n");
    EXPECT_EQ(Wide(u"%08x%04x%04x%02x%02x", 0xBEC47C68u, 0xB891, 0x4557, 0xBF, 0x0C), u"bec47c68b8914557bf0c");
    EXPECT_EQ(Wide(u"Object[%d] (%d/%d) %.2f sec %lld %I64d", 3, 4, 5, 1.234, -5LL, int64_t{1} << 40),
              u"Object[3] (4/5) 1.23 sec -5 1099511627776");
    EXPECT_EQ(Wide(u"%c%c%hc%C|%3c|%-3c|", u'\u3042', u'A', 'b', 'c', u'x', u'y'), u"\u3042Abc|  x|y  |");
    EXPECT_EQ(Wide(u"%s file:%s", u"msg", static_cast<const char16_t*>(nullptr)), u"msg file:(null)");
    EXPECT_EQ(Wide(u"%d%%", 50), u"50%");
}

TEST(Format, CutsTerminatesAndReportsTheWholeLength)
{
    char narrow[5] = {'x', 'x', 'x', 'x', 'x'};
    EXPECT_EQ(plat::Format(narrow, sizeof narrow, "%s", "abcdefgh"), 8);
    EXPECT_STREQ(narrow, "abcd");
    EXPECT_EQ(plat::Format(narrow, sizeof narrow, "%d", 1234), 4);
    EXPECT_STREQ(narrow, "1234");
    EXPECT_EQ(plat::Format(nullptr, 0, "%05d", 1), 5);

    char16_t wide[3] = {u'x', u'x', u'x'};
    EXPECT_EQ(plat::Format(wide, 3, u"%s", u"abcdef"), 6);
    EXPECT_EQ(std::u16string(wide), u"ab");
    EXPECT_EQ(plat::Format(wide, 1, u"abc"), 3);
    EXPECT_EQ(wide[0], 0);

    // A long floating-point field is formatted off the stack buffer.
    EXPECT_EQ(plat::Format(nullptr, 0, "%.600f", 1.0), 602);
}

TEST(Format, RefusesWhatItCannotApply)
{
    int written = 0;
    char narrow[8] = "abc";
    EXPECT_EQ(plat::Format(narrow, sizeof narrow, "ab%n", &written), -1);
    EXPECT_STREQ(narrow, "");
    char16_t wide[8] = u"abc";
    for (const char16_t* bad : {u"x%", u"%y", u"%n", u"%99999999999d", u"%.99999999999d", u"%l"}) {
        EXPECT_EQ(plat::Format(wide, 8, bad, &written), -1) << std::u16string(bad).size();
        EXPECT_EQ(wide[0], 0);
    }
    EXPECT_EQ(plat::Format(wide, 8, static_cast<const char16_t*>(nullptr)), -1);
    EXPECT_EQ(written, 0);
}

TEST(Format, TypedArgumentsPrintAsWhatTheyAre)
{
    char16_t buffer[128];
    const auto typed = [&](const char16_t* format, const auto&... args) {
        const int n = plat::FormatW(buffer, 128, format, args...);
        return n < 0 ? std::u16string(u"<failed>") : std::u16string(buffer);
    };
    const uint64_t big = 5000000000;
    EXPECT_EQ(typed(u"%d Bytes", big), u"5000000000 Bytes");
    EXPECT_EQ(typed(u"%d|%x|%u|%x", -1, -1, int8_t{-1}, int64_t{-1}), u"-1|ffffffff|255|ffffffffffffffff");
    EXPECT_EQ(typed(u"%s(%d)%s", std::u16string(u"name"), 3, "\xc3\xa9"), u"name(3)\u00e9");
    EXPECT_EQ(typed(u"%.2f KB|%5.1f|%*d", 1.5f, 2, 4, 7), u"1.50 KB|  2.0|   7");
    EXPECT_EQ(typed(u"%s|%c", nullptr, u'\u3042'), u"(null)|\u3042");
    EXPECT_EQ(typed(u"%08x%04x", 0xBEC47C68u, uint16_t{0xB891}), u"bec47c68b891");
    EXPECT_EQ(typed(u"no args"), u"no args");
    // A missing argument or a kind the directive cannot take fails instead of reading garbage.
    EXPECT_EQ(typed(u"%d %d", 1), u"<failed>");
    EXPECT_EQ(typed(u"%s", 5), u"<failed>");
    EXPECT_EQ(typed(u"%d", u"text"), u"<failed>");
}
