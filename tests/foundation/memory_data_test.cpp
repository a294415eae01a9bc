/*
 * Checks the engine's reference-counted memory objects: blocks that own a copy, blocks that point
 * at the caller's bytes, and part data, which lays a window of offset and size over a larger
 * block. Creators fill an out pointer and return a code, while the text helpers return the object
 * itself, or null on failure. The tests move the window and then look at the block behind it,
 * since cloning, extending and reallocating have to treat the two separately. The last ones
 * convert between UTF-8 and UTF-16 through a holder that changes hands only on success.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/foundation/memory_data.h"
#include "trimora/exports.h"

namespace {

// The window is size bytes, filled from the first srcLen bytes of src, with extra bytes of
// capacity behind it. A failed creation is recorded here, but the null result is still returned.
ComPtr<IMemoryPartData> MakePart(UINT size, const void* src, UINT srcLen, UINT extra, BOOL zero)
{
    ComPtr<IMemoryPartData> data;
    EXPECT_EQ(CreateMemoryPartData(data.Put(), size, src, srcLen, extra, zero), S_OK);
    return data;
}

// Gives the start of the block, not of the window, so indices stay the same when the offset moves.
// The pointer is good only while the object lives.
const BYTE* Bytes(IMemoryPartData* d) { return static_cast<const BYTE*>(d->GetConstBuffer()); }

}  // namespace

TEST(MemoryData, CreatorsRefuseNullOut)
{
    EXPECT_EQ(CreateMemoryData(nullptr, 4, nullptr, 0), E_INVALIDARG);
    EXPECT_EQ(CreateMemoryDataByRef(nullptr, nullptr, 0), E_INVALIDARG);
    EXPECT_EQ(CreateMemoryPartData(nullptr, 4, nullptr, 0, 0, FALSE), E_INVALIDARG);
    EXPECT_EQ(CreateMemoryDataCollection(nullptr), E_INVALIDARG);
}

TEST(MemoryData, OwningCopiesAtMostSizeBytes)
{
    const char src[] = "abcdefgh";
    ComPtr<IMemoryData> data;
    // The source offers 8 bytes but the object is 3 long, so "abc" is copied and the rest ignored.
    ASSERT_EQ(CreateMemoryData(data.Put(), 3, src, 8), S_OK);
    EXPECT_EQ(data->GetSize(), 3u);
    EXPECT_EQ(std::memcmp(data->GetData(), "abc", 3), 0);
    EXPECT_EQ(data->GetRefCount(), 1u);
}

TEST(MemoryData, ByRefPointsAtCallerBytes)
{
    char bytes[4] = {1, 2, 3, 4};
    ComPtr<IMemoryData> data;
    ASSERT_EQ(CreateMemoryDataByRef(data.Put(), bytes, 4), S_OK);
    // The very same address: nothing was copied, so the caller's array has to outlive this object.
    // The clone below has bytes of its own.
    EXPECT_EQ(data->GetData(), bytes);
    ComPtr<IMemoryData> copy;
    ASSERT_EQ(data->Clone(copy.Put(), 0), S_OK);
    EXPECT_NE(copy->GetData(), bytes);
    EXPECT_EQ(std::memcmp(copy->GetData(), bytes, 4), 0);
}

TEST(MemoryData, PartWithZeroedExtra)
{
    auto data = MakePart(5, "xyz", 3, 2, TRUE);
    // 5 + 2 gives a capacity of 7, while the window stays at 5. Indices 5 and 6 are the zeroed
    // extra bytes, outside the window but inside the block.
    EXPECT_EQ(data->GetCapacity(), 7u);
    EXPECT_EQ(data->GetOffset(), 0u);
    EXPECT_EQ(data->GetSize(), 5u);
    EXPECT_EQ(std::memcmp(Bytes(data.Get()), "xyz", 3), 0);
    EXPECT_EQ(Bytes(data.Get())[5], 0);
    EXPECT_EQ(Bytes(data.Get())[6], 0);

    EXPECT_EQ(MakePart(5, nullptr, 0, 0, FALSE)->GetSize(), 5u);
}

TEST(MemoryData, PartAnswersBothInterfacesWithOnePointer)
{
    auto data = MakePart(1, nullptr, 0, 0, FALSE);
    void* asData = nullptr;
    void* asPart = nullptr;
    // Both interfaces share one address, which is what lets either void pointer be cast to
    // IMemoryData below.
    ASSERT_EQ(data->QueryInterface(IID_IMemoryData, &asData), S_OK);
    ASSERT_EQ(data->QueryInterface(IID_IMemoryPartData, &asPart), S_OK);
    EXPECT_EQ(asData, asPart);
    // Each successful query added a reference, and each is given back here.
    static_cast<IMemoryData*>(asData)->Release();
    static_cast<IMemoryData*>(asPart)->Release();

    // A marker that is never dereferenced: it shows that a refused query leaves the out pointer as
    // it was.
    void* untouched = reinterpret_cast<void*>(0x1234);
    EXPECT_EQ(data->QueryInterface(IID_IAttachedDocument, &untouched), E_NOTIMPL);
    EXPECT_EQ(untouched, reinterpret_cast<void*>(0x1234));
}

TEST(MemoryData, SetOffsetKeepsThePartEnd)
{
    struct Case {
        UINT offset;
        UINT wantOffset;
        UINT wantSize;
    };
    // The window starts as bytes 2 to 7, and moving the offset keeps the end at 7: offset 4 leaves
    // 3 bytes, offset 1 gives 6. Offset 9 is past the end, so nothing is left, and 20 is held to
    // the capacity of 10.
    for (const Case c : {Case{4, 4, 3}, Case{1, 1, 6}, Case{9, 9, 0}, Case{20, 10, 0}}) {
        auto data = MakePart(10, nullptr, 0, 0, FALSE);
        data->SetOffset(2);
        data->SetSize(5);
        data->SetOffset(c.offset);
        EXPECT_EQ(data->GetOffset(), c.wantOffset) << c.offset;
        EXPECT_EQ(data->GetSize(), c.wantSize) << c.offset;
    }
    auto data = MakePart(10, nullptr, 0, 0, FALSE);
    data->SetOffset(4);
    // A size is held to what follows the offset, 10 - 4 = 6, and the call returns the size
    // actually set.
    EXPECT_EQ(data->SetSize(100), 6u);
    EXPECT_EQ(data->GetSize(), 6u);
}

TEST(MemoryData, CloneOfPart)
{
    auto data = MakePart(10, "0123456789", 10, 0, FALSE);
    data->SetOffset(3);
    data->SetSize(4);

    ComPtr<IMemoryData> partOnly;
    ASSERT_EQ(data->Clone(partOnly.Put(), MEMORY_CLONE_PART_ONLY), S_OK);
    EXPECT_EQ(partOnly->GetSize(), 4u);
    EXPECT_EQ(std::memcmp(partOnly->GetData(), "3456", 4), 0);
    void* unused = nullptr;
    // A part-only clone is plain data holding just the window, with no block around it to move in.
    EXPECT_EQ(partOnly->QueryInterface(IID_IMemoryPartData, &unused), E_NOTIMPL);

    ComPtr<IMemoryData> whole;
    // Without the flag the clone keeps the whole block as well as the position of the window.
    ASSERT_EQ(data->Clone(whole.Put(), 0), S_OK);
    ComPtr<IMemoryPartData> wholePart;
    ASSERT_EQ(whole.As(wholePart), S_OK);
    EXPECT_EQ(wholePart->GetOffset(), 3u);
    EXPECT_EQ(wholePart->GetSize(), 4u);
    EXPECT_EQ(std::memcmp(wholePart->GetConstBuffer(), "0123456789", 10), 0);
    EXPECT_EQ(data->Clone(nullptr, 0), E_INVALIDARG);
}

TEST(MemoryData, ExtendAndZeroTail)
{
    auto data = MakePart(10, "0123456789", 10, 0, FALSE);
    ComPtr<IMemoryPartData> extended;
    // Capacity grows from 10 to 13 and the window stays at 10; the added bytes are zeroed on
    // request, and index 12 is the last of them.
    ASSERT_EQ(data->Extend(extended.Put(), 3, true), S_OK);
    EXPECT_EQ(extended->GetCapacity(), 13u);
    EXPECT_EQ(extended->GetSize(), 10u);
    EXPECT_EQ(Bytes(extended.Get())[12], 0);

    IMemoryPartData* untouched = nullptr;
    // Three zero bytes already follow the window, so no object is made and the out pointer is
    // untouched. A caller has to go on using the original on S_FALSE.
    EXPECT_EQ(extended->EnsureZeroTail(&untouched, 3), S_FALSE);
    EXPECT_EQ(untouched, nullptr);
    EXPECT_EQ(data->EnsureZeroTail(&untouched, 0), S_FALSE);

    ComPtr<IMemoryPartData> tailed;
    // The original has nothing behind its window, so a new block of 10 + 2 bytes is made.
    ASSERT_EQ(data->EnsureZeroTail(tailed.Put(), 2), S_OK);
    EXPECT_EQ(tailed->GetCapacity(), 12u);
}

TEST(MemoryData, ReallocateClampsTheWindowIntoTheNewBlock)
{
    auto data = MakePart(10, "0123456789", 10, 0, FALSE);
    // The window begins at 6, beyond the 4 bytes that remain. Its exact new place is not fixed
    // here, only that it lies within the new block.
    data->SetOffset(6);
    ComPtr<IMemoryPartData> smaller;
    ASSERT_EQ(data->Reallocate(4, smaller.Put()), S_OK);
    EXPECT_EQ(smaller->GetCapacity(), 4u);
    EXPECT_LE(smaller->GetOffset() + smaller->GetSize(), 4u);
    EXPECT_EQ(std::memcmp(smaller->GetConstBuffer(), "0123", 4), 0);
}

TEST(MemoryData, ContainsRangeCoversTheWholeBlock)
{
    auto data = MakePart(10, nullptr, 0, 0, FALSE);
    // The window is narrowed to bytes 4 and 5, yet ranges are judged against the whole block. The
    // last one, from 5 with length 6, ends at 11 and is one byte too long.
    data->SetOffset(4);
    data->SetSize(2);
    const BYTE* block = Bytes(data.Get());
    EXPECT_TRUE(data->ContainsRange(block, 10));
    EXPECT_TRUE(data->ContainsRange(block + 1, 2));
    EXPECT_FALSE(data->ContainsRange(block + 5, 6));
}

TEST(MemoryData, Overlap)
{
    BYTE bytes[32] = {};
    // Starting 8 bytes in keeps the rows before and after the range, from D - 3 to D + 11, inside
    // the array.
    const BYTE* D = bytes + 8;
    struct Case {
        const BYTE* p;
        UINT length;
        UINT want;
    };
    for (const Case c : {Case{D + 2, 1, 6}, Case{D + 5, 1, 0xFFFFFFFF}, Case{D - 3, 5, 1}, Case{D - 3, 4, 0},
                         Case{D + 11, 1, 0}, Case{D + 10, 0, 0xFFFFFFFF}})
        EXPECT_EQ(OverlapOfRange(D, 10, c.p, c.length), c.want) << (c.p - D) << "," << c.length;
}

TEST(MemoryData, SizeOverflowGivesNoObject)
{
    ComPtr<IMemoryPartData> data;
    // In 32 bits the sum 0xFFFFFFF0 + 0x20 wraps to 0x10. Unchecked, that would allocate 16 bytes
    // for an object claiming nearly 4 GiB.
    EXPECT_EQ(CreateMemoryPartData(data.Put(), 0xFFFFFFF0u, nullptr, 0, 0x20, TRUE), E_OUTOFMEMORY);
    EXPECT_FALSE(data);
    // Null text with no explicit length has nothing to measure, so no object is made. With a
    // length given, null is accepted as a request for scratch space.
    EXPECT_FALSE(MemoryPartDataFromAnsiText(nullptr, kWholeText));
    EXPECT_FALSE(MemoryPartDataFromWideText(nullptr, kWholeText, 1));
}

TEST(MemoryData, TextShapes)
{
    // Sizes leave the terminator out and capacities include it: 3 and 4 bytes for narrow text, 4
    // and 6 for two wide units. The scratch block has 3 units plus 1 extra, so 6 and 8 bytes.
    auto narrow = MemoryPartDataFromAnsi("abc", kWholeText);
    EXPECT_EQ(narrow->GetSize(), 3u);
    EXPECT_EQ(narrow->GetCapacity(), 4u);
    EXPECT_EQ(Bytes(narrow.Get())[3], 0);

    auto wide = MemoryPartDataFromWide(u"ab", kWholeText);
    EXPECT_EQ(wide->GetSize(), 4u);
    EXPECT_EQ(wide->GetCapacity(), 6u);
    EXPECT_EQ(static_cast<const char16_t*>(wide->GetConstData())[2], u'\0');

    auto scratch = MemoryPartDataFromWideText(nullptr, 3, 1);
    EXPECT_EQ(scratch->GetSize(), 6u);
    EXPECT_EQ(scratch->GetCapacity(), 8u);
}

// The conversions take exactly the given range, never reading past it.
TEST(MemoryData, ConversionsTakeExactlyTheRange)
{
    const char text[] = "\xE3\x81\x82\xE3\x81\x84\r\n";  // two hiragana, then CR LF
    ComPtr<IMemoryPartData> wide;
    // Six bytes are the two three-byte characters, so the line ending stays out. Building a string
    // from the bare pointer also shows that the result is terminated.
    const char16_t* w = AnsiToWideData(wide, text, 6);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(std::u16string(w), u"あい");
    EXPECT_EQ(wide->GetSize(), 4u);

    ComPtr<IMemoryPartData> narrow;
    // Six units become 8 bytes, as each of the two accented letters takes two in UTF-8.
    const char* n = WideToAnsiData(narrow, u"résumé.pdf", 6);
    ASSERT_NE(n, nullptr);
    EXPECT_STREQ(n, "résumé");
    EXPECT_EQ(narrow->GetSize(), 8u);

    ComPtr<IMemoryPartData> whole;
    EXPECT_NE(AnsiToWideData(whole, "abc", kWholeText), nullptr);
    EXPECT_EQ(whole->GetSize(), 6u);
}

TEST(MemoryData, ConversionFailureLeavesTheHolder)
{
    ComPtr<IMemoryPartData> holder = MemoryPartDataFromAnsi("keep", kWholeText);
    IMemoryPartData* before = holder.Get();
    // 0xFF cannot occur in UTF-8, and the unit 0xD800 below is half of a surrogate pair. Both
    // conversions must fail without replacing what the holder has.
    EXPECT_EQ(AnsiToWideData(holder, "\xFF\xFE", kWholeText), nullptr);
    const char16_t lone[] = {0xD800, 0};
    EXPECT_EQ(WideToAnsiData(holder, lone, kWholeText), nullptr);
    EXPECT_EQ(holder.Get(), before);
}

// Storing a new conversion releases what the holder held.
TEST(MemoryData, ConversionReleasesTheOldBuffer)
{
    ComPtr<IMemoryPartData> holder = MemoryPartDataFromAnsi("old", kWholeText);
    // A second reference keeps the old block alive, so its count can still be read after the
    // holder has let go.
    ComPtr<IMemoryPartData> watch = holder;
    EXPECT_EQ(watch->GetRefCount(), 2u);
    ASSERT_NE(AnsiToWideData(holder, "new", kWholeText), nullptr);
    EXPECT_EQ(watch->GetRefCount(), 1u);
}
