/*
 * Checks printf-style formatting of narrow and UTF-16 text, first into buffers the caller supplies
 * and then into newly made memory parts. The helpers read a part back as a string and compare its
 * offset, capacity, size and terminator with the expected text. Later tests reuse one holder
 * across calls, which shows whether a store releases the old part and whether a failed format
 * leaves it in place. The last test copies a sub-range of an existing part into the same
 * terminated layout.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/foundation/memory_data.h"
#include "engine/foundation/text_format.h"

namespace {

// Indexes count from the start of the block, so they match text positions only when the part's
// offset is 0. This view reaches the terminator, which lies past the part's size.
const BYTE* Bytes(IMemoryPartData* data) { return static_cast<const BYTE*>(data->GetConstBuffer()); }

std::string NarrowText(IMemoryPartData* data)
{
    return std::string(static_cast<const char*>(data->GetConstData()), data->GetSize());
}

std::u16string WideText(IMemoryPartData* data)
{
    // GetSize counts bytes, hence the halving. An odd last byte would vanish here, so
    // ExpectWideShape compares the byte size separately.
    return std::u16string(static_cast<const char16_t*>(data->GetConstData()), data->GetSize() / 2);
}

// The narrow text shape: capacity n + 1, part [0, n), then a zero byte.
void ExpectNarrowShape(IMemoryPartData* data, const std::string& text)
{
    // A fatal assertion leaves only this helper, before the null pointer is used; the calling test
    // carries on.
    ASSERT_TRUE(data);
    EXPECT_EQ(data->GetOffset(), 0u);
    EXPECT_EQ(data->GetCapacity(), text.size() + 1);
    EXPECT_EQ(NarrowText(data), text);
    EXPECT_EQ(Bytes(data)[text.size()], 0);
}

// The wide text shape: capacity 2n + 2, part [0, 2n), then a 16-bit zero.
void ExpectWideShape(IMemoryPartData* data, const std::u16string& text)
{
    ASSERT_TRUE(data);
    EXPECT_EQ(data->GetOffset(), 0u);
    // For the 15 units of "Object[1] (2/3)" this means a capacity of 32, a size of 30 and zeros at
    // bytes 30 and 31.
    EXPECT_EQ(data->GetCapacity(), 2 * text.size() + 2);
    EXPECT_EQ(data->GetSize(), 2 * text.size());
    EXPECT_EQ(WideText(data), text);
    EXPECT_EQ(Bytes(data)[2 * text.size()], 0);
    EXPECT_EQ(Bytes(data)[2 * text.size() + 1], 0);
}

// FormatWideToDataV takes a va_list, so this variadic wrapper lets the tests pass plain arguments.
// The result is kept in n because va_end must run before returning.
int FormatToDataV(ComPtr<IMemoryPartData>* out, const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = FormatWideToDataV(out, format, args);
    va_end(args);
    return n;
}

}  // namespace

TEST(TextFormat, BufferAnswersTheLengthOnlyWhenTheTextFitsWithItsTerminator)
{
    // A null buffer with count 0 asks for the length, terminator excluded. A real buffer with
    // count 0 gets -1 instead, as checked below.
    EXPECT_EQ(FormatAnsiToBuffer(nullptr, 0, "%d-%s", 12, "ab"), 5);

    char fits[6];
    EXPECT_EQ(FormatAnsiToBuffer(fits, sizeof fits, "%d-%s", 12, "ab"), 5);
    EXPECT_STREQ(fits, "12-ab");

    // Exactly count characters: no room for the terminator, so -1 and a cut, terminated text.
    char exact[5];
    // The filler ensures that a zero in the last byte was written by the call.
    std::memset(exact, 'x', sizeof exact);
    EXPECT_EQ(FormatAnsiToBuffer(exact, sizeof exact, "%d-%s", 12, "ab"), -1);
    EXPECT_STREQ(exact, "12-a");

    char none[1] = {'x'};
    EXPECT_EQ(FormatAnsiToBuffer(none, 0, "a"), -1);
    EXPECT_EQ(none[0], 'x');  // a count of 0 writes nothing

    char16_t wide[4];
    EXPECT_EQ(FormatWideToBuffer(nullptr, 0, u"%s!", u"abc"), 4);
    // The count is in UTF-16 units, not bytes: "abc!" needs five with its terminator, so four hold
    // "abc" and the zero.
    EXPECT_EQ(FormatWideToBuffer(wide, 4, u"%s!", u"abc"), -1);
    EXPECT_EQ(std::u16string(wide), u"abc");
    EXPECT_EQ(FormatWideToBuffer(wide, 4, u"%d", 42), 2);
    EXPECT_EQ(std::u16string(wide), u"42");
}

TEST(TextFormat, ExFormsReturnTheBufferAndTheResult)
{
    char narrow[64];
    int result = 7;
    EXPECT_EQ(FormatAnsiToBufferEx(narrow, sizeof narrow, &result, "%08x", 0xABCu), narrow);
    EXPECT_EQ(result, 8);
    EXPECT_STREQ(narrow, "00000abc");
    EXPECT_STREQ(FormatAnsiToBufferEx(narrow, sizeof narrow, nullptr, "%lld", -5LL), "-5");
    // The buffer is returned even when the text is cut, so only the result reveals it: "123" in
    // two bytes leaves "1" and a zero.
    EXPECT_EQ(FormatAnsiToBufferEx(narrow, 2, &result, "%d", 123), narrow);
    EXPECT_EQ(result, -1);
    EXPECT_STREQ(narrow, "1");

    char16_t wide[8];
    EXPECT_EQ(FormatWideToBufferEx(wide, 8, &result, u"%d%%", 50), wide);
    EXPECT_EQ(result, 3);
    EXPECT_EQ(std::u16string(wide), u"50%");
}

TEST(TextFormat, DataFormsMakeTheTextShape)
{
    EXPECT_EQ(FormatAnsiToDataOut(nullptr, "%s", "abc"), 3);

    ComPtr<IMemoryPartData> narrow;
    EXPECT_EQ(FormatAnsiToDataOut(&narrow, "%s=%d", "k", 5), 3);
    ExpectNarrowShape(narrow.Get(), "k=5");
    // Empty text still yields a part, with size 0 and capacity 1, and it replaces the "k=5" part.
    EXPECT_EQ(FormatAnsiToDataOut(&narrow, "%s", ""), 0);
    ExpectNarrowShape(narrow.Get(), "");

    ComPtr<IMemoryPartData> wide;
    EXPECT_EQ(FormatToDataV(&wide, u"Object[%d] (%d/%d)", 1, 2, 3), 15);
    ExpectWideShape(wide.Get(), u"Object[1] (2/3)");

    // The temporary ComPtr lives until the end of the full statement, so the raw pointer stays
    // valid throughout the check.
    ExpectNarrowShape(FormatAnsiToData("%d %d R", 12, 0).Get(), "12 0 R");
    ExpectWideShape(FormatWideToData(u"%08x%04x%04x%02x%02x%02x%02x%02x%02x%02x%02x", 0xBEC47C68u, 0xB891, 0x4557, 0xBF,
                                     0xC1, 0xFC, 0x4A, 0x94, 0x7C, 0x91, 0x7F)
                        .Get(),
                    u"bec47c68b8914557bfc1fc4a947c917f");
}

TEST(TextFormat, StoringReleasesWhatTheHolderHeld)
{
    ComPtr<IMemoryPartData> old = MemoryPartDataFromAnsi("old", 3);
    ComPtr<IMemoryPartData> holder = old;
    ASSERT_EQ(old->GetRefCount(), 2u);
    EXPECT_EQ(FormatAnsiToDataOut(&holder, "new"), 3);
    // The count falls from 2 to 1 because the holder gave up its reference; a leak would leave it
    // at 2.
    EXPECT_EQ(old->GetRefCount(), 1u);
    ExpectNarrowShape(holder.Get(), "new");

    holder = old;
    EXPECT_EQ(FormatToDataV(&holder, u"%s", u"wide"), 4);
    EXPECT_EQ(old->GetRefCount(), 1u);
}

TEST(TextFormat, AFormatThatCannotBeAppliedCreatesNothing)
{
    ComPtr<IMemoryPartData> holder = MemoryPartDataFromAnsi("kept", 4);
    IMemoryPartData* before = holder.Get();
    int written = 0;
    EXPECT_EQ(FormatAnsiToDataOut(&holder, "%n", &written), -1);
    EXPECT_EQ(FormatToDataV(&holder, u"%y"), -1);
    EXPECT_EQ(holder.Get(), before);
    // A lone percent sign at the end is an incomplete conversion, and the form that returns a part
    // reports this as null.
    EXPECT_FALSE(FormatWideToData(u"50%"));
    EXPECT_FALSE(FormatAnsiToData("%n", &written));
}

TEST(TextFormat, CopiesTakeThePartIntoTheTextShape)
{
    ComPtr<IMemoryPartData> source = MemoryPartDataFromAnsi("xxabcdey", 8);
    source->SetOffset(2);
    source->SetSize(5);
    ExpectNarrowShape(CopyAnsiTextData(source.Get()).Get(), "abcde");

    // Five bytes hold two UTF-16 units; the odd last byte is dropped, even from an odd offset.
    source->SetOffset(1);
    // The range covers "xabcd"; 5 / 2 gives two whole units, so "xabc" is kept and "d" is dropped.
    source->SetSize(5);
    ComPtr<IMemoryPartData> wide = CopyWideTextData(source.Get());
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->GetSize(), 4u);
    EXPECT_EQ(std::memcmp(wide->GetConstData(), "xabc", 4), 0);
    // The OR is zero only if both terminator bytes are zero.
    EXPECT_EQ(Bytes(wide.Get())[4] | Bytes(wide.Get())[5], 0);

    EXPECT_FALSE(CopyAnsiTextData(nullptr));
    EXPECT_FALSE(CopyWideTextData(nullptr));
}
