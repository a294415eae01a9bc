/*
 * Reads and edits PDF arrays laid over literal text and compares the item text, typed parts and
 * numbers that come back. Most calls take a step, the number of tokens that make one item: 1 walks
 * single tokens, and 3 walks references such as "3 0 R". Tests that follow references first add
 * objects to a fake document and pass it to the call, because the array itself holds just the
 * reference text. Failing look-ups are checked next to working ones, so the results for a missing
 * item are fixed here too.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/pdf/pdf_array.h"
#include "engine/pdf/pdf_value.h"
#include "pdf/support/fake_document.h"

using namespace pdftest;

namespace {

// The part reads the HeapText's own bytes, so the text has to be a named object that outlives its
// array.
ComPtr<CPdfArray> Array(const HeapText& text) { return PartOver<CPdfArray>(text); }

std::string ItemText(IPdfArray* array, int32_t index, int32_t step = 1, int32_t* kind = nullptr)
{
    UINT length = 0;
    const char* start = array->GetItemText(index, &length, kind, step);
    return start ? std::string(start, length) : std::string("<none>");
}

TEST(PdfArray, ReferencesAreGroupsOfThree)
{
    HeapText text("[3 0 R 4 0 R]");
    auto array = Array(text);
    // The six tokens make two groups. Index 1 with step 3 starts at the fourth token, the same "4"
    // that index 3 finds with step 1.
    EXPECT_EQ(ItemText(array.Get(), 1, 3), "4 0 R");
    EXPECT_EQ(ItemText(array.Get(), 3), "4");
    ComPtr<IPdfPartBase> part;
    EXPECT_EQ(array->GetItemPart(2, part.Put(), nullptr, 3), TRIMORA_E_NO_MORE_ITEMS);
    ASSERT_EQ(array->GetItemPart(0, part.Put(), nullptr, 3), S_OK);
    EXPECT_EQ(TextOf(part.Get()), "3 0 R");
    // Offsets count from the start of the text, where "[" is at 0.
    EXPECT_EQ(part->GetOffset(), 1);
}

TEST(PdfArray, StringsAndCommentsAreOpaqueToTheWalk)
{
    // Unbalanced brackets inside strings, an escaped backslash before ")", UTF-16 text whose
    // code units hold "[" bytes, and a comment holding "]".
    HeapText text("[(a]b\\)c) (\\\\) % ] comment\n(\xFE\xFF\x5B\x57\x5B\x66) <5D> 5]");
    auto array = Array(text);
    int32_t kind = 0;
    EXPECT_EQ(ItemText(array.Get(), 0, 1, &kind), "(a]b\\)c)");
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(ItemText(array.Get(), 1), "(\\\\)");
    EXPECT_EQ(ItemText(array.Get(), 2), "(\xFE\xFF\x5B\x57\x5B\x66)");
    EXPECT_EQ(ItemText(array.Get(), 3), "<5D>");
    EXPECT_EQ(ItemText(array.Get(), 4), "5");
    // Five items were found, so neither the bracket in the string nor the one in the comment ended
    // the walk early.
    EXPECT_EQ(ItemText(array.Get(), 5), "<none>");

    // A "%" inside a string starts no comment. If it did, the closing parenthesis and the 2 would
    // be lost.
    HeapText percent("[(100%) 2]");
    EXPECT_EQ(ItemText(Array(percent).Get(), 0), "(100%)");
}

TEST(PdfArray, NestedItemsAndKinds)
{
    HeapText text("[<</A [1]>> [2 3] /N]");
    auto array = Array(text);
    int32_t kind = 0;
    // The inner [1] belongs to the dictionary's text and is not counted as an item, so "[2 3]" has
    // index 1.
    EXPECT_EQ(ItemText(array.Get(), 0, 1, &kind), "<</A [1]>>");
    EXPECT_EQ(kind, 5);
    EXPECT_EQ(ItemText(array.Get(), 1, 1, &kind), "[2 3]");
    EXPECT_EQ(kind, 4);
    ComPtr<IPdfPartCollection> items;
    ASSERT_EQ(array->GetItems(items.Put(), 1), S_OK);
    ASSERT_EQ(items->GetCount(), 3);
    EXPECT_EQ(items->GetItem(0)->GetPartType(), PDF_PART_DICTIONARY);
    EXPECT_EQ(items->GetItem(1)->GetPartType(), PDF_PART_ARRAY);
    EXPECT_EQ(TextOf(items->GetItem(2)), "/N");
}

TEST(PdfArray, FindItemNameIgnoresCaseAndTheSlash)
{
    HeapText text("[/FlateDecode /DCTDecode]");
    auto array = Array(text);
    int32_t kind = 0;
    EXPECT_EQ(array->FindItemName("DCTDecode", -1, &kind, 1), 1);
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(array->FindItemName("/dctdecode", -1, nullptr, 1), 1);
    EXPECT_EQ(array->FindItemName("JPXDecode", -1, nullptr, 1), -1);
    // With step 2 the second item of each pair is compared.
    EXPECT_EQ(array->FindItemName("FlateDecode", -1, nullptr, 2), -1);
    // The two names form one pair, so a match on its second name returns group index 0, not token
    // index 1.
    EXPECT_EQ(array->FindItemName("DCTDecode", -1, nullptr, 2), 0);

    UINT found = 0;
    // Four characters are compared, again without regard to case, but the length handed back
    // covers the whole item.
    const char* at = array->FindItemText("/dct", 4, &found, 0, nullptr, 1);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(std::string(at, found), "/DCTDecode");
}

TEST(PdfArray, AddItemTextPutsABlankOnlyWhereOneIsNeeded)
{
    // A digit, a name or a closing delimiter before the final bracket gets a blank; an opening
    // bracket or existing white space does not. The insertion goes before the array's own closing
    // bracket, so "]" inside a string and text after the array stay untouched.
    const std::pair<const char*, const char*> cases[] = {
        {"[]", "[5]"},      {"[1 2]", "[1 2 5]"},           {"[1\n]", "[1\n5]"},  {"[ ]", "[ 5]"},
        {"[/A]", "[/A 5]"}, {"[(s)] tail", "[(s) 5] tail"}, {"[[1]]", "[[1] 5]"}, {"[(])]", "[(]) 5]"},
    };
    for (const auto& [before, after] : cases) {
        SCOPED_TRACE(before);
        HeapText text(before);
        auto array = Array(text);
        EXPECT_EQ(array->AddItemText("5", -1, -1), -1);  // the position argument comes back
        EXPECT_EQ(TextOf(array.Get()), after);
        EXPECT_TRUE(array->IsModified());
    }
    HeapText numbers("[1]");
    auto array = Array(numbers);
    EXPECT_EQ(array->AddItemInteger(-12, 7), 7);
    EXPECT_EQ(TextOf(array.Get()), "[1 -12]");
}

TEST(PdfArray, AddItemTextRefusesWhatIsNoClosedArray)
{
    for (const char* bad : {"<<>>", "[1 2", "(x)", ""}) {
        SCOPED_TRACE(bad);
        HeapText text(bad);
        auto array = Array(text);
        // Position 3 was passed, so -1 here marks the refusal and is not the argument coming back.
        EXPECT_EQ(array->AddItemText("5", -1, 3), -1);
        EXPECT_EQ(TextOf(array.Get()), bad);
        EXPECT_FALSE(array->IsModified());
    }
}

TEST(PdfArray, RemoveAllMarksAnArrayThatHadItems)
{
    HeapText text("[1 2]");
    auto array = Array(text);
    EXPECT_EQ(array->RemoveAll(), S_OK);
    EXPECT_EQ(TextOf(array.Get()), "[]");
    EXPECT_TRUE(array->IsModified());

    // An array that starts out empty has the same text as a cleared one, but does not count as
    // modified.
    auto fresh = ComPtr<CPdfArray>::Adopt(NewObject<CPdfArray>());
    EXPECT_EQ(fresh->InitEmpty(), S_OK);
    EXPECT_EQ(TextOf(fresh.Get()), "[]");
    EXPECT_FALSE(fresh->IsModified());
}

TEST(PdfArray, GetItemIntegerReadsNumbersOnly)
{
    HeapText text("[612 +7 /Name]");
    auto array = Array(text);
    // Starting with true shows that the first call really writes the flag. It ends up true when
    // the default was handed out, for a name as well as for a missing item.
    bool used = true;
    EXPECT_EQ(array->GetItemInteger(0, -1, &used), 612);
    EXPECT_FALSE(used);
    EXPECT_EQ(array->GetItemInteger(1, -1, &used), 7);
    EXPECT_EQ(array->GetItemInteger(2, -1, &used), -1);
    EXPECT_TRUE(used);
    EXPECT_EQ(array->GetItemInteger(3, -1, &used), -1);
    EXPECT_TRUE(used);
}

TEST(PdfArray, ItemObjectsResolveThroughTheDocument)
{
    auto document = MakeDocument();
    document->Add(3, "<</Type /Page>>");
    HeapText text("[3 0 R 8 0 R]");
    auto array = Array(text);
    ComPtr<IPdfObject> object;
    ASSERT_EQ(array->GetItemObject(0, object.Put(), document.Get()), S_OK);
    EXPECT_EQ(object->GetObjectNumber(), 3);
    // Without a step argument the index still counts references: two are held, so 2 is past the
    // end although there are six tokens.
    EXPECT_EQ(array->GetItemObject(2, object.Put(), document.Get()), TRIMORA_E_NO_MORE_ITEMS);

    ComPtr<IPdfPartCollection> objects;
    ASSERT_EQ(array->GetItemObjects(objects.Put(), document.Get()), S_OK);
    ASSERT_EQ(objects->GetCount(), 2);
    EXPECT_NE(objects->GetItem(0), nullptr);
    EXPECT_EQ(objects->GetItem(1), nullptr);  // unknown object: a null entry

    HeapText empty("[]");
    EXPECT_EQ(Array(empty)->GetItemObjects(objects.Put(), document.Get()), S_FALSE);
}

TEST(PdfArray, GetItemPartOfTypeReadsIndexedColourSpaces)
{
    auto document = MakeDocument();
    document->Add(7, "<</Length 3>>", "abc");
    document->Add(9, "(xyz)");
    HeapText text("[/Indexed /DeviceRGB 255 7 0 R]");
    auto array = Array(text);
    // One mode per item index, so the fourth entry governs item 3, the reference to the lookup
    // table.
    const int32_t data[] = {0, 0, 0, PDF_ITEM_SCALAR_OR_DATA};
    ComPtr<IPdfPartBase> part;
    int32_t kind = 0;
    ASSERT_EQ(array->GetItemPartOfType(3, part.Put(), &kind, document.Get(), data, 4), S_OK);
    EXPECT_EQ(TextOf(part.Get()), "abc");
    EXPECT_EQ(kind, 3);

    const int32_t object[] = {0, 0, 0, PDF_ITEM_PART_OR_OBJECT};
    ASSERT_EQ(array->GetItemPartOfType(3, part.Put(), &kind, document.Get(), object, 4), S_OK);
    EXPECT_EQ(part->GetPartType(), PDF_PART_OBJECT);

    // Without a document the reference cannot be followed, and its own text is returned.
    ASSERT_EQ(array->GetItemPartOfType(3, part.Put(), &kind, nullptr, data, 4), S_OK);
    EXPECT_EQ(TextOf(part.Get()), "7 0 R");

    HeapText scalar("[/Indexed /DeviceRGB 1 9 0 R]");
    // Object 9 has no stream, so its value is handed out in place of stream data.
    ASSERT_EQ(Array(scalar)->GetItemPartOfType(3, part.Put(), &kind, document.Get(), data, 4), S_OK);
    EXPECT_EQ(TextOf(part.Get()), "(xyz)");

    // A string where a reference is required, and an unresolved reference, fail.
    HeapText literal("[/Indexed /DeviceRGB 1 (xyz)]");
    EXPECT_EQ(Array(literal)->GetItemPartOfType(3, part.Put(), &kind, document.Get(), data, 4), E_FAIL);
    HeapText missing("[/Indexed /DeviceRGB 1 5 0 R]");
    EXPECT_EQ(Array(missing)->GetItemPartOfType(3, part.Put(), &kind, document.Get(), data, 4), E_FAIL);

    // Past the last item: an empty value, or E_FAIL in mode 1.
    ASSERT_EQ(array->GetItemPartOfType(4, part.Put(), &kind, nullptr, data, 4), S_OK);
    EXPECT_EQ(TextOf(part.Get()), "");
    // Index 4 lies outside the four modes of the earlier array. Here it has a mode of its own, and
    // the same missing item becomes a failure.
    const int32_t last[] = {0, 0, 0, 0, PDF_ITEM_SCALAR_OR_DATA};
    EXPECT_EQ(array->GetItemPartOfType(4, part.Put(), &kind, nullptr, last, 5), E_FAIL);
}

TEST(PdfArray, ReadingLeavesTheTextByteForByte)
{
    HeapText text("[ 1  (a]) %c\n /N ]");
    auto array = Array(text);
    ItemText(array.Get(), 2);
    ComPtr<IPdfPartCollection> items;
    array->GetItems(items.Put(), 1);
    EXPECT_FALSE(array->IsModified());
    // The same pointer, not just equal text, shows that reading made no private copy.
    EXPECT_EQ(array->GetConstText(), text.begin());
    ComPtr<IMemoryData> out;
    ASSERT_EQ(array->WriteText(out.Put(), PDF_WRITE_AS_IS), S_OK);
    EXPECT_EQ(TextOf(out.Get()), std::string(text.begin(), text.end()));
}

}  // namespace
