/*
 * Checks how a PDF value is classified and converted, from raw text to a kind, an integer, a real,
 * bytes, UTF-8 or UTF-16 text, or a copy in a caller's buffer. Each value test puts its text in a
 * HeapText, wraps it through Value() and compares the conversions with literal results; Bytes()
 * does this for string bytes and can also report the returned count. The last test looks up an
 * entry of a key/value collection by key and by value pointer.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/pdf/pdf_value.h"
#include "pdf/support/fake_document.h"

using namespace pdftest;

namespace {

ComPtr<CPdfValue> Value(const HeapText& text) { return PartOver<CPdfValue>(text); }

TEST(PdfValue, Kinds)
{
    // A sign or a point without a digit is no number, while "5." and "-.5" are reals. A reference
    // such as "12 0 R" reads as an integer by its leading number. "<<" without its ">>" counts as
    // a hex string, and one byte of the FE FF marker is not enough for a UTF-16 string.
    const std::pair<const char*, int32_t> cases[] = {
        {"  \r\n", PDF_VALUE_EMPTY},      {"-5", PDF_VALUE_INTEGER},     {"12 0 R", PDF_VALUE_INTEGER},
        {"5.", PDF_VALUE_REAL},           {"-.5", PDF_VALUE_REAL},       {"+17", PDF_VALUE_INTEGER},
        {"+.5", PDF_VALUE_REAL},          {"-", PDF_VALUE_OTHER},        {".", PDF_VALUE_OTHER},
        {"DeviceRGB", PDF_VALUE_OTHER},   {"true", PDF_VALUE_OTHER},     {"<<", PDF_VALUE_HEXSTRING},
        {"<<>>", PDF_VALUE_DICTIONARY},   {"<41>", PDF_VALUE_HEXSTRING}, {"(a)", PDF_VALUE_STRING},
        {"(\xFE\xFF", PDF_VALUE_STRINGW}, {"(\xFE", PDF_VALUE_STRING},   {"[1]", PDF_VALUE_ARRAY},
    };
    for (const auto& [text, kind] : cases) {
        SCOPED_TRACE(text);
        HeapText t(text);
        EXPECT_EQ(Value(t)->GetValueKind(), kind);
    }
}

TEST(PdfValue, Numbers)
{
    struct Case {
        const char* text;
        INT64 value;
        bool usedDefault;
    };
    // Fractions are cut toward zero, so "-3.9" gives -3 and "+.5" gives 0 without using the
    // default. "1e400" stops at the letter and gives 1. Text without a digit, or a number beyond
    // 64 bits, gives the default 99.
    const Case cases[] = {
        {" 42 ", 42, false}, {"-5", -5, false}, {"12.7", 12, false},   {"-3.9", -3, false},
        {"+17", 17, false},  {"+.5", 0, false}, {"12 0 R", 12, false}, {"Name", 99, true},
        {"  ", 99, true},    {".", 99, true},   {"1e400", 1, false},   {"99999999999999999999999", 99, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        HeapText t(c.text);
        // Starts as the opposite of the expected flag, so the check below fails if the call leaves
        // it unwritten.
        bool used = !c.usedDefault;
        EXPECT_EQ(Value(t)->GetInteger64(99, &used), c.value);
        EXPECT_EQ(used, c.usedDefault);
    }
    HeapText real("+.5");
    EXPECT_DOUBLE_EQ(Value(real)->GetReal(0, nullptr), 0.5);
    // This is 2^32 + 1, so the low 32 bits hold 1.
    HeapText wide("4294967297");
    EXPECT_EQ(Value(wide)->GetInteger(0, nullptr), 1);  // cut to 32 bits
}

// Takes a string_view so that text with zero bytes inside keeps its full length.
std::string Bytes(std::string_view text, int32_t* count = nullptr)
{
    HeapText t(text);
    ComPtr<IMemoryData> out;
    const int32_t n = Value(t)->GetStringBytes(out.Put());
    if (count)
        *count = n;
    return TextOf(out.Get());
}

TEST(PdfValue, StringBytesOfHexStringsTakeOnlyHexDigits)
{
    EXPECT_EQ(Bytes("<4142>"), "AB");
    // Digits pair up across the space: 41, then 4 with its missing second digit taken as 0, which
    // gives 0x40.
    EXPECT_EQ(Bytes("<41 4>"), "\x41\x40");
    EXPECT_EQ(Bytes("<41ff>"), "\x41\xFF");
    EXPECT_EQ(Bytes("<41FF>"), "\x41\xFF");
    // 'g' and other letters are no digits; ">" ends the string.
    EXPECT_EQ(Bytes("<4g1z>"), "\x41");
    EXPECT_EQ(Bytes("<41>42"), "\x41");
    EXPECT_EQ(Bytes("<414"), "\x41\x40");
    int32_t count = 7;
    EXPECT_EQ(Bytes("<>", &count), "");
    EXPECT_EQ(count, 0);
}

TEST(PdfValue, StringBytesOfLiteralStringsAreTheRawDecodedBytes)
{
    // A binary palette that begins like a UTF-16 marker stays bytes.
    EXPECT_EQ(Bytes("(\xFE\xFF\\)\\\\\\050)"), std::string("\xFE\xFF)\\(", 5));
    // A backslash before a line end joins the two lines, and CR LF counts as one line end.
    EXPECT_EQ(Bytes("(a\\\r\nb)"), "ab");
    EXPECT_EQ(Bytes(std::string_view("(\0x)", 4)), std::string("\0x", 2));
    int32_t count = 0;
    // A name or a dictionary is no string and gives -1, while blank text gives 0, so a caller can
    // tell the two apart.
    Bytes("/Name", &count);
    EXPECT_EQ(count, -1);
    Bytes("<<>>", &count);
    EXPECT_EQ(count, -1);
    Bytes(" ", &count);
    EXPECT_EQ(count, 0);
}

TEST(PdfValue, StringsAreUtf8AndUtf16)
{
    HeapText name("DeviceRGB");
    ComPtr<IMemoryData> out;
    EXPECT_EQ(Value(name)->GetString(out.Put(), 0, 0), 9);
    EXPECT_EQ(TextOf(out.Get()), "DeviceRGB");

    HeapText escaped("(a\\(b)");
    EXPECT_EQ(Value(escaped)->GetString(out.Put(), 0, 0), 3);
    EXPECT_EQ(TextOf(out.Get()), "a(b");

    HeapText kanji(std::string_view("(\xFE\xFF\x5B\x57\x00\x41)", 8));  // U+5B57 and "A"
    EXPECT_EQ(Value(kanji)->GetValueKind(), PDF_VALUE_STRINGW);
    // U+5B57 takes three UTF-8 bytes and "A" takes one; the FE FF marker is not counted.
    EXPECT_EQ(Value(kanji)->GetString(out.Put(), 0, 0), 4);
    // The literal is split because "\x97A" would read as one hex escape.
    EXPECT_EQ(TextOf(out.Get()),
              "\xE5\xAD\x97"
              "A");
    EXPECT_EQ(Value(kanji)->GetStringW(out.Put(), 0, 0), 2);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(out->GetConstData()), 2), u"\u5B57A");

    // Every result of GetStringW counts UTF-16 units.
    HeapText utf8("caf\xC3\xA9");
    // The text is five bytes long, but C3 A9 is a single character and so one UTF-16 unit.
    EXPECT_EQ(Value(utf8)->GetStringW(out.Put(), 0, 0), 4);

    HeapText empty(" ");
    EXPECT_EQ(Value(empty)->GetString(out.Put(), 0, 0), 0);
}

TEST(PdfValue, CopyValueTextReportsTheWholeLength)
{
    HeapText name("DeviceRGB");
    char buffer[4];
    // Three characters and the terminator fill the buffer, yet the result is the full 9. A result
    // not below the buffer size therefore means that the copy was cut.
    EXPECT_EQ(Value(name)->CopyValueTextA(buffer, 4, 0, 0), 9);
    EXPECT_STREQ(buffer, "Dev");
    char16_t wide[4];
    EXPECT_EQ(Value(name)->CopyValueTextW(wide, 4, 0, 0), 9);
    EXPECT_EQ(std::u16string(wide), u"Dev");
    HeapText literal("(x\\051y)");
    char decoded[8];
    EXPECT_EQ(Value(literal)->CopyValueTextA(decoded, 8, 0, 0), 3);
    EXPECT_STREQ(decoded, "x)y");
}

TEST(PdfKeyValue, FindByKeyIsCaseSensitiveAndFindByValueByIdentity)
{
    HeapText text("1");
    auto value = Value(text);
    ComPtr<IPdfKeyValueCollection> entries = NewPdfKeyValueCollection();
    ComPtr<IPdfKeyValue> entry = NewPdfKeyValue("Length", value.Get());
    entries->Insert(entry.Get(), -1, 0, nullptr);
    EXPECT_EQ(entries->FindByKey("Length"), entry.Get());
    EXPECT_EQ(entries->FindByKey("length"), nullptr);
    EXPECT_EQ(entries->FindByValue(value.Get()), entry.Get());
    EXPECT_EQ(entries->FindByValue(nullptr), nullptr);
    EXPECT_STREQ(entry->GetKey(), "Length");
}

}  // namespace
