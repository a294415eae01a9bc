/*
 * Pins down the text helpers through literal inputs: number and boolean parsers, substring, prefix
 * and extension searches, and a tokenizer that hands out pointers into the caller's text. Many
 * checks run off case tables whose rows pair an input with its exact result. Each helper can take
 * an explicit length, and several cases place a telling byte just past that length to prove it is
 * not read. The tokenizer tests build their ranges with one small helper and read tokens back
 * through another, which keeps an empty token distinct from a missing one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "engine/foundation/memory_data.h"
#include "engine/foundation/text_numbers.h"
#include "engine/foundation/text_search.h"
#include "engine/foundation/text_tokenizer.h"

namespace {

// No table row parses to 99, so seeing this value means the parser fell back to its default rather
// than read a number.
constexpr INT64 kDefault = 99;

// Shared by the decimal and hexadecimal tables. The consumed count includes a sign or prefix, so
// "-12x" expects 3, and 0 goes with the default.
struct IntCase {
    const char* text;
    UINT length;
    INT64 value;
    UINT consumed;
};

// The tokenizer points into the caller's text instead of copying it, so the text must outlive the
// returned value.
TextTokenizer Tokenizer(const char* text, const char* delimiters, UINT length = kWholeText)
{
    TextTokenizer tokenizer{};
    TokenizerInit(&tokenizer, text, length, delimiters);
    return tokenizer;
}

std::string TokenAt(const TextTokenizer& tokenizer, UINT index)
{
    UINT length = 0;
    // A null start means counting from the beginning of the range. A null result means there is no
    // such token, while an empty token comes back as a valid pointer with length 0.
    const char* token = TokenizerGetToken(&tokenizer, nullptr, index, &length, nullptr);
    return token ? std::string(token, length) : std::string("<none>");
}

}  // namespace

TEST(TextNumbers, ParseInt64)
{
    // A lone "-" counts as a number: it yields 0 with one character consumed, not the default. A
    // leading "+" or space is refused. The last row is 2^64 + 1, which wraps to 1 with all 20
    // digits still consumed.
    const IntCase cases[] = {
        {"-12x", kWholeText, -12, 3},
        {"x", kWholeText, kDefault, 0},
        {"-", kWholeText, 0, 1},
        {"", kWholeText, kDefault, 0},
        {"+5", kWholeText, kDefault, 0},
        {" 5", kWholeText, kDefault, 0},
        {"12345", 3, 123, 3},
        {"9223372036854775807", kWholeText, INT64_MAX, 19},
        {"18446744073709551617", kWholeText, 1, 20},  // overflow wraps
    };
    for (const IntCase& c : cases) {
        // Starts at a value no row expects, so a parser that left the count unwritten would fail
        // even on rows expecting 0.
        UINT consumed = 77;
        EXPECT_EQ(ParseInt64(c.text, c.length, kDefault, &consumed), c.value) << c.text;
        EXPECT_EQ(consumed, c.consumed) << c.text;
    }
    EXPECT_EQ(ParseInt64(nullptr, kWholeText, kDefault, nullptr), kDefault);

    UINT consumed = 0;
    EXPECT_EQ(ParseInt64W(u"-42;", kWholeText, &consumed), -42);
    EXPECT_EQ(consumed, 3u);
    // The count still holds 3 from the call above, so the 0 expected next shows that it is
    // rewritten when nothing parses. This form takes no default and gives 0 instead.
    EXPECT_EQ(ParseInt64W(u"abc", kWholeText, &consumed), 0);
    EXPECT_EQ(consumed, 0u);
}

TEST(TextNumbers, ParseHex)
{
    // Only a lower-case "0x" is a prefix: "0X1F" reads as the digit 0 and stops at the X. A bare
    // "0x" consumes both characters and gives 0. With length 3, "0xff" stops after one f, giving
    // 15.
    const IntCase cases[] = {
        {"0x1F", kWholeText, 31, 4}, {"0X1F", kWholeText, 0, 1},          {"1g", kWholeText, 1, 1},
        {"0x", kWholeText, 0, 2},    {"g", kWholeText, kDefault, 0},      {"0x1F", 2, 0, 1},  // no prefix within 2
        {"0xff", 3, 15, 3},          {"aBcDeF", kWholeText, 0xABCDEF, 6},
    };
    for (const IntCase& c : cases) {
        UINT consumed = 77;
        EXPECT_EQ(ParseHex(c.text, c.length, kDefault, &consumed), c.value) << c.text << " " << c.length;
        EXPECT_EQ(consumed, c.consumed) << c.text << " " << c.length;
    }
}

TEST(TextNumbers, ParseInt64A)
{
    struct Case {
        const char* text;
        UINT length;
        int radix;
        INT64 value;
    };
    // The "-7" case reads from a range that the next byte would turn into another number.
    const Case cases[] = {
        {"ff", kWholeText, 16, 255},     {"fg", kWholeText, 16, 15},      {"-79", 2, 10, -7},
        {"", kWholeText, 10, kDefault},  {"-", kWholeText, 10, kDefault}, {"-x", kWholeText, 10, 0},
        {"x", kWholeText, 10, kDefault}, {"12ab", kWholeText, 10, 12},    {"zZ", kWholeText, 36, 35 * 36 + 35},
        {"19", kWholeText, 8, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseInt64A(c.text, c.length, kDefault, c.radix), c.value) << c.text;
}

TEST(TextNumbers, ParseDouble)
{
    struct Case {
        const char* text;
        double value;
        UINT consumed;
    };
    // Exponents are not read, so "1e5" is 1 with one character consumed. A second point ends the
    // number, and unlike ParseInt64 a leading "+" is accepted and counted.
    const Case cases[] = {
        {"1.5in", 1.5, 3}, {"1.2.3", 1.2, 3}, {".5", 0.5, 2},   {"-2.25", -2.25, 5}, {"42", 42.0, 2},
        {"1e5", 1.0, 1},   {"x", -1.0, 0},    {"+17", 17.0, 3}, {"+.5", 0.5, 3},
    };
    for (const Case& c : cases) {
        UINT consumed = 77;
        EXPECT_DOUBLE_EQ(ParseDouble(c.text, kWholeText, &consumed, -1.0), c.value) << c.text;
        EXPECT_EQ(consumed, c.consumed) << c.text;
    }
    // A lone sign gives negative zero, not the default of 5. Since -0.0 == 0.0 holds, only the
    // sign bit can tell the two apart.
    const double minusZero = ParseDouble("-", kWholeText, nullptr, 5.0);
    EXPECT_EQ(minusZero, 0.0);
    EXPECT_TRUE(std::signbit(minusZero));
    EXPECT_DOUBLE_EQ(ParseDouble("12.75", 4, nullptr, 0), 12.7);
}

TEST(TextNumbers, ParseBool)
{
    struct Case {
        const char* text;
        bool withDefaultFalse;
        bool withDefaultTrue;
    };
    // Both defaults are tried because only unrecognised text may follow the default; a recognised
    // word gives the same answer twice. Shortened words count, as "Tr" and "of" do, but "yess"
    // overshoots its word and falls back. A lone "o" is true although "of" is false, and nonzero
    // numbers are true.
    const Case cases[] = {
        {"Y", true, true},    {"t", true, true},      {"Tr", true, true},    {"TRUE", true, true}, {"o", true, true},
        {"of", false, false}, {"OFF", false, false},  {"n", false, false},   {"2", true, true},    {"-1", true, true},
        {"0", false, false},  {"maybe", false, true}, {"yess", false, true}, {"", false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseBoolA(c.text, kWholeText, false), c.withDefaultFalse) << c.text;
        EXPECT_EQ(ParseBoolA(c.text, kWholeText, true), c.withDefaultTrue) << c.text;
    }
    EXPECT_TRUE(ParseBoolA(nullptr, kWholeText, true));
    EXPECT_TRUE(ParseBoolA("yesterday", 3, false));  // only the given length counts

    EXPECT_TRUE(ParseBoolW(u"Yes", kWholeText));
    EXPECT_TRUE(ParseBoolW(u"7", kWholeText));
    EXPECT_FALSE(ParseBoolW(u"off", kWholeText));  // the wide form knows no false words
    EXPECT_FALSE(ParseBoolW(u"0", kWholeText));
    EXPECT_FALSE(ParseBoolW(u"maybe", kWholeText));
    EXPECT_FALSE(ParseBoolW(nullptr, kWholeText));
    EXPECT_FALSE(ParseBoolW(u"true", 0));
}

TEST(TextSearch, FindSubstring)
{
    const char* text = "startxref 123 %%EOF";
    EXPECT_EQ(FindSubstring(text, kWholeText, "%%EOF", kWholeText, false), text + 14);
    EXPECT_EQ(FindSubstring(text, kWholeText, "XREF", kWholeText, false), nullptr);
    EXPECT_EQ(FindSubstring(text, kWholeText, "XREF", kWholeText, true), text + 5);
    EXPECT_EQ(FindSubstring(text, kWholeText, "", 0, false), text);
    // A pattern longer than the text cannot match.
    EXPECT_EQ(FindSubstring("ab", kWholeText, "abc", kWholeText, false), nullptr);
    // The match must lie inside the given length, and the pattern's length is respected.
    EXPECT_EQ(FindSubstring(text, 18, "%%EOF", kWholeText, false), nullptr);
    // The pattern is cut to 5 characters, so its trailing X is ignored and the match ends exactly
    // at the 19-character limit.
    EXPECT_EQ(FindSubstring(text, 19, "%%EOFX", 5, false), text + 14);
    EXPECT_EQ(FindSubstring(nullptr, 3, "a", 1, false), nullptr);

    const char16_t* wide = u"Report.PDF";
    EXPECT_EQ(FindSubstringNoCaseW(wide, kWholeText, u"rt.pdf"), wide + 4);
    // Nine characters leave "Report.PD", so the F needed for the match lies outside.
    EXPECT_EQ(FindSubstringNoCaseW(wide, 9, u"pdf"), nullptr);
    EXPECT_EQ(FindSubstringNoCaseW(u"\u00e9", kWholeText, u"\u00c9"), nullptr);  // A-Z only
}

TEST(TextSearch, HasPrefixIsCaseSensitive)
{
    EXPECT_TRUE(HasPrefixW(u"/tmp/a", u"/tmp"));
    EXPECT_FALSE(HasPrefixW(u"/Tmp/a", u"/tmp"));
    EXPECT_FALSE(HasPrefixW(u"/tm", u"/tmp"));
    EXPECT_TRUE(HasPrefixW(u"abc", u""));
    // A null prefix behaves like an empty one and matches, while a null text does not match a real
    // prefix.
    EXPECT_TRUE(HasPrefixW(u"abc", nullptr));
    EXPECT_FALSE(HasPrefixW(nullptr, u"a"));
}

TEST(TextSearch, EndsWithExtensionComparesTheWholeExtension)
{
    struct Case {
        const char16_t* path;
        const char16_t* extension;
        bool expected;
    };
    // The extension may be given with or without its dot and may itself contain dots, but the path
    // needs a dot right before it and a name before that dot. So "xpdf" and "dir/.pdf" both fail
    // for "pdf". An empty extension or a bare dot never matches.
    const Case cases[] = {
        {u"report.PDF", u".pdf", true},
        {u"report.PDF", u"pdf", true},
        {u"a.doc", u"docx", false},
        {u"a.docx", u".doc", false},
        {u"a.docx", u".DOCX", true},
        {u"photo.jpeg", u"jpeg", true},
        {u"archive.tar.gz", u".gz", true},
        {u"archive.tar.gz", u"tar.gz", true},
        {u"pdf", u"pdf", false},
        {u"xpdf", u"pdf", false},
        {u".pdf", u"pdf", false},
        {u"dir/.pdf", u"pdf", false},
        {u"a.pdf", u"", false},
        {u"a.pdf", u".", false},
        {u"a.", u".", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EndsWithExtensionW(c.path, c.extension), c.expected)
            << std::u16string(c.path).size() << " " << std::u16string(c.extension).size();
    }
    EXPECT_FALSE(EndsWithExtensionW(nullptr, u"pdf"));
    EXPECT_FALSE(EndsWithExtensionW(u"a.pdf", nullptr));
}

TEST(TextTokenizer, EachDelimiterEndsOneToken)
{
    const TextTokenizer tokenizer = Tokenizer("a;;b", ";");
    EXPECT_EQ(TokenAt(tokenizer, 0), "a");
    EXPECT_EQ(TokenAt(tokenizer, 1), "");
    EXPECT_EQ(TokenAt(tokenizer, 2), "b");
    EXPECT_EQ(TokenAt(tokenizer, 3), "<none>");

    const TextTokenizer edges = Tokenizer(";x;", ";");
    EXPECT_EQ(TokenAt(edges, 0), "");
    EXPECT_EQ(TokenAt(edges, 1), "x");
    EXPECT_EQ(TokenAt(edges, 2), "<none>");  // no empty last token

    UINT length = 0;
    UINT delimiter = 9;
    const char* text = tokenizer.text;
    // Counting can start inside the text. From the second ";" at offset 2, token 0 is the empty
    // one ending there, so token 1 is "b" at offset 3.
    EXPECT_EQ(TokenizerGetToken(&tokenizer, text + 2, 1, &length, &delimiter), text + 3);
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(delimiter, 0u);  // the end of the text
    EXPECT_EQ(TokenAt(Tokenizer(nullptr, ";"), 0), "<none>");
    // With null text the given length of 5 is dropped, so no later call can walk from a null
    // pointer.
    EXPECT_EQ(Tokenizer(nullptr, ";", 5).length, 0u);
}

TEST(TextTokenizer, DelimiterStringsAndTheZeroByte)
{
    // The null and empty entries must be skipped: an empty string would otherwise match everywhere
    // with length 0.
    const char* strings[] = {nullptr, "", "\r\n", "\n"};
    TextTokenizer tokenizer = Tokenizer("k=1\r\nk=2\nend", nullptr);
    tokenizer.delimiterStrings = strings;
    tokenizer.delimiterStringCount = 4;
    // Offset 3 is the "\r" of a two-byte delimiter and offset 8 a lone "\n"; the result is the
    // length of the delimiter found.
    EXPECT_EQ(TokenizerDelimiterAt(&tokenizer, tokenizer.text + 3), 2u);
    EXPECT_EQ(TokenizerDelimiterAt(&tokenizer, tokenizer.text + 8), 1u);
    EXPECT_EQ(TokenizerDelimiterAt(&tokenizer, nullptr), 0u);
    EXPECT_EQ(TokenAt(tokenizer, 1), "k=2");
    EXPECT_EQ(TokenAt(tokenizer, 2), "end");

    // A delimiter string is matched only as far as the range reaches.
    tokenizer.length = 4;
    EXPECT_EQ(TokenizerDelimiterAt(&tokenizer, tokenizer.text + 3), 0u);

    const char withZero[] = {'a', 0, 'b'};
    const TextTokenizer zero = Tokenizer(withZero, ",", 3);
    // A zero byte inside the range separates tokens even though it is not among the given
    // delimiters.
    EXPECT_EQ(TokenizerDelimiterAt(&zero, withZero + 1), 1u);
    EXPECT_EQ(TokenAt(zero, 1), "b");
}

TEST(TextTokenizer, ATokenNeverReachesPastItsRange)
{
    // A byte that would lead a double-byte character closes the range; the bytes after it
    // belong to someone else.
    const char bytes[] = "a;\x81;zz";
    // The range covers "a;" and the byte 0x81. Treating that byte as half of a pair would swallow
    // the ";" after it and make the token two bytes long.
    const TextTokenizer tokenizer = Tokenizer(bytes, ";", 3);
    UINT length = 0;
    const char* token = TokenizerGetToken(&tokenizer, nullptr, 1, &length, nullptr);
    ASSERT_EQ(token, bytes + 2);
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(TokenAt(tokenizer, 2), "<none>");
    EXPECT_EQ(TokenizerGetToken(&tokenizer, bytes + 4, 0, nullptr, nullptr), nullptr);  // outside the range
}

TEST(TextTokenizer, GetDouble)
{
    const TextTokenizer tokenizer = Tokenizer("1.5 -2 x", " ");
    EXPECT_DOUBLE_EQ(TokenizerGetDouble(&tokenizer, 0, 7.0), 1.5);
    EXPECT_DOUBLE_EQ(TokenizerGetDouble(&tokenizer, 1, 7.0), -2.0);
    // A token that is no number and an index past the last token both give the default.
    EXPECT_DOUBLE_EQ(TokenizerGetDouble(&tokenizer, 2, 7.0), 7.0);
    EXPECT_DOUBLE_EQ(TokenizerGetDouble(&tokenizer, 3, 7.0), 7.0);
}

TEST(TextTokenizer, FindKeyValue)
{
    const TextTokenizer entries = Tokenizer("position:absolute;width:100pt;height:50pt", ";");
    // Only the delimiters of this tokenizer matter; it has no text of its own, because the lookup
    // splits each entry with it.
    const TextTokenizer pairs = Tokenizer(nullptr, ":");
    EXPECT_EQ(FindKeyValue(&entries, "width", &pairs), "100pt");
    EXPECT_EQ(FindKeyValue(&entries, "WIDTH", &pairs), "100pt");
    EXPECT_EQ(FindKeyValue(&entries, "height", &pairs), "50pt");
    EXPECT_EQ(FindKeyValue(&entries, "top", &pairs), "");
    // The whole key must match: "wid" does not find "width", though letter case is ignored.
    EXPECT_EQ(FindKeyValue(&entries, "wid", &pairs), "");

    // The word stands on the value side here, and only keys are searched.
    const TextTokenizer other = Tokenizer("a:width", ";");
    EXPECT_EQ(FindKeyValue(&other, "width", &pairs), "");

    UINT entryLength = 9;
    UINT separatorLength = 9;
    const TextTokenizer lines = Tokenizer("a=1\n\nflag\nb=22", "\n");
    const TextTokenizer equals = Tokenizer(nullptr, "=");
    // This form returns the start of the entry, not of its value: "b=22" begins at offset 10 and
    // is 4 long. The empty line before "flag" does not stop the search.
    EXPECT_EQ(FindKeyValueA(&lines, "B", &equals, &entryLength, &separatorLength), lines.text + 10);
    EXPECT_EQ(entryLength, 4u);
    EXPECT_EQ(separatorLength, 1u);
    // A key without a separator is still found, with separator length 0. FindKeyValue gives ""
    // both for this and for a missing key, so only this form tells them apart.
    EXPECT_EQ(FindKeyValueA(&lines, "flag", &equals, &entryLength, &separatorLength), lines.text + 5);
    EXPECT_EQ(separatorLength, 0u);
    EXPECT_EQ(FindKeyValue(&lines, "flag", &equals), "");
    EXPECT_EQ(FindKeyValueA(&lines, "c", &equals, &entryLength, &separatorLength), nullptr);
    EXPECT_EQ(entryLength, 0u);
    EXPECT_EQ(separatorLength, 0u);
}
