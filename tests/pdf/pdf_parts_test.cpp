/*
 * Checks how PDF parts hold, hand out and rebuild their text, how the factory functions cut parts
 * out of raw text, and how a collection finds and selects parts. Parts are laid over local
 * buffers, so the tests can compare pointers and offsets with known positions. A part that keeps
 * an owner points into the owner's bytes, so the buffer must outlive it.
 */
#include <gtest/gtest.h>

#include "engine/pdf/pdf_array.h"
#include "engine/pdf/pdf_dictionary.h"
#include "engine/pdf/pdf_part_collection.h"
#include "engine/pdf/pdf_part_factory.h"
#include "engine/pdf/pdf_value.h"
#include "pdf/support/fake_document.h"

using namespace pdftest;

namespace {

TEST(PdfPartBase, SetTextTakesTheLiteralLengthOrAPrivateCopy)
{
    auto value = ComPtr<CPdfValue>::Adopt(NewObject<CPdfValue>());
    // A length of -1 leaves the part to find its own end, here after 6 bytes; the first argument
    // is the position that GetOffset returns.
    ASSERT_EQ(value->SetText(7, "12 0 R", -1, nullptr, false), S_OK);
    EXPECT_EQ(value->GetDataLength(), 6u);
    EXPECT_EQ(value->GetOffset(), 7);
    EXPECT_FALSE(value->IsModified());

    HeapText text("<</A 1>>");
    ComPtr<IMemoryData> owner = NewMemoryDataByRef(text.bytes.data(), static_cast<UINT>(text.size()));
    // False as the last argument asks for a private copy even though an owner is passed; the tests
    // that pass true let the part point into the owner.
    ASSERT_EQ(value->SetText(0, text.begin(), text.size(), owner.Get(), false), S_OK);
    EXPECT_NE(value->GetConstText(), text.begin());
    EXPECT_EQ(owner->GetRefCount(), 1u);  // the caller's owner was not kept
    EXPECT_EQ(TextOf(value.Get()), "<</A 1>>");
}

TEST(PdfPartBase, CopyTextIsBoundedBySize)
{
    HeapText text("DeviceRGB");
    auto value = PartOver<CPdfValue>(text);
    // The fourth byte is a sentinel: a size of 3 must leave it alone, so no terminating NUL is
    // written either.
    char buffer[4] = {'x', 'x', 'x', 'x'};
    UINT copied = 0;
    EXPECT_EQ(value->CopyText(buffer, 3, &copied), S_OK);
    EXPECT_EQ(copied, 3u);
    EXPECT_EQ(std::string(buffer, 4), "Devx");
    // A null buffer of size 0 is a length query and reports all 9 bytes.
    EXPECT_EQ(value->CopyText(nullptr, 0, &copied), S_OK);
    EXPECT_EQ(copied, 9u);
}

TEST(PdfPartBase, WriteTextAsIsHandsOutTheOwnerOnlyWhenTextIsAllOfIt)
{
    HeapText text("<</A 1>> trailing");
    ComPtr<IMemoryData> owner = NewMemoryDataByRef(text.bytes.data(), static_cast<UINT>(text.size()));
    auto whole = ComPtr<CPdfValue>::Adopt(NewObject<CPdfValue>());
    // The value takes all 17 bytes it is given, so its text and the owner's data coincide and no
    // copy is needed.
    ASSERT_EQ(whole->SetText(0, text.begin(), text.size(), owner.Get(), true), S_OK);
    ComPtr<IMemoryData> out;
    ASSERT_EQ(whole->WriteText(out.Put(), PDF_WRITE_AS_IS), S_OK);
    EXPECT_EQ(out.Get(), owner.Get());

    // Starting at the owner's first byte but shorter: a copy of exactly the text.
    auto prefix = ComPtr<CPdfDictionary>::Adopt(NewObject<CPdfDictionary>());
    // The dictionary ends at its closing brackets and keeps 8 of the 17 bytes, so handing out the
    // owner would add " trailing" to the output.
    ASSERT_EQ(prefix->SetText(0, text.begin(), text.size(), owner.Get(), true), S_OK);
    ASSERT_EQ(prefix->WriteText(out.Put(), PDF_WRITE_AS_IS), S_OK);
    EXPECT_NE(out.Get(), owner.Get());
    EXPECT_EQ(TextOf(out.Get()), "<</A 1>>");

    auto inner = ComPtr<CPdfValue>::Adopt(NewObject<CPdfValue>());
    // Neither end matches the owner here: the text starts 2 bytes in and runs for 4.
    ASSERT_EQ(inner->SetText(0, text.begin() + 2, 4, owner.Get(), true), S_OK);
    ASSERT_EQ(inner->WriteText(out.Put(), PDF_WRITE_AS_IS), S_OK);
    EXPECT_EQ(TextOf(out.Get()), "/A 1");
}

TEST(PdfPartBase, WriteTextRebuildsAndClearsTheFlagOnlyWhenAsked)
{
    HeapText text("[1 2]");
    auto array = PartOver<CPdfArray>(text);
    // The flag is set by hand, with no item changed, so the array is rebuilt but must give the
    // same text.
    array->SetModified(true);
    ComPtr<IMemoryData> out;
    ASSERT_EQ(array->WriteText(out.Put(), 0), S_OK);
    EXPECT_EQ(TextOf(out.Get()), "[1 2]");
    // After a rebuild the array points at the new data, the same bytes the caller received.
    EXPECT_EQ(array->GetConstText(), out->GetConstData());
    EXPECT_TRUE(array->IsModified());
    // A null output is accepted, so this call can serve just to clear the flag.
    ASSERT_EQ(array->WriteText(nullptr, PDF_WRITE_CLEAR_MODIFIED), S_OK);
    EXPECT_FALSE(array->IsModified());
}

TEST(PdfPartBase, InitEmptyMarksOnlyAPartThatHadText)
{
    auto fresh = ComPtr<CPdfValue>::Adopt(NewObject<CPdfValue>());
    EXPECT_EQ(fresh->InitEmpty(), S_OK);
    EXPECT_FALSE(fresh->IsModified());

    HeapText text("42");
    // This part came from text, so emptying it makes it differ from its source and it must count
    // as modified.
    auto read = PartOver<CPdfValue>(text);
    EXPECT_EQ(read->InitEmpty(), S_OK);
    EXPECT_TRUE(read->IsModified());
    EXPECT_EQ(read->GetDataLength(), 0u);
}

TEST(PdfPartBase, AnswersItsOwnInterfacesOnly)
{
    auto value = ComPtr<CPdfValue>::Adopt(NewObject<CPdfValue>());
    ComPtr<IPdfPartBase> base;
    ComPtr<IPdfValue> asValue;
    ComPtr<IPdfArray> asArray;
    EXPECT_EQ(value->QueryInterface(IID_IPdfPartBase, base.PutVoid()), S_OK);
    EXPECT_EQ(value->QueryInterface(IID_IPdfValue, asValue.PutVoid()), S_OK);
    // The refusal is E_NOTIMPL, not COM's usual E_NOINTERFACE, so a check for the exact code must
    // expect this one.
    EXPECT_EQ(value->QueryInterface(IID_IPdfArray, asArray.PutVoid()), E_NOTIMPL);
    EXPECT_EQ(value->GetReservedValue(), -1);
}

// One row of the extent table: the input, the function that reads it, and the type, text and end
// position expected.
struct FactoryCase {
    const char* text;
    bool itemRule;  // NewPdfItemPart, else NewPdfPart
    int32_t partType;
    const char* partText;
    size_t next;  // offset of the returned position
};

TEST(PdfPartFactory, ExtentsFollowTheTokenizer)
{
    // After a word or reference the position also skips white space and comments: "12 \r\n" gives
    // 2 + 3 = 5. After a dictionary or array it stays right behind the closing bracket, at 20 and
    // 7, though a space follows. Brackets inside strings close nothing.
    const FactoryCase cases[] = {
        {"12 \r\nendobj", false, PDF_PART_VALUE, "12", 5},
        {"true % note\nendobj", false, PDF_PART_VALUE, "true", 12},
        {"1234", false, PDF_PART_VALUE, "1234", 4},
        {"5 0 R /Next", true, PDF_PART_VALUE, "5 0 R", 6},
        {"/DeviceRGB/Next", true, PDF_PART_VALUE, "/DeviceRGB", 10},
        {"<</S (a >> b) /K 1>> rest", true, PDF_PART_DICTIONARY, "<</S (a >> b) /K 1>>", 20},
        {"[(]) 1] x", false, PDF_PART_ARRAY, "[(]) 1]", 7},
        {"(a\\) b)c", true, PDF_PART_VALUE, "(a\\) b)", 7},
        {"<41 42>>", true, PDF_PART_VALUE, "<41 42>", 7},
    };
    for (const FactoryCase& c : cases) {
        SCOPED_TRACE(c.text);
        HeapText text(c.text);
        ComPtr<IMemoryData> owner = NewMemoryDataByRef(text.bytes.data(), static_cast<UINT>(text.size()));
        ComPtr<IPdfPartBase> part;
        const char* next = nullptr;
        if (c.itemRule) {
            // An item takes its base from the parent, which starts at 100; the item starts at the
            // parent's first byte, so it reports 100 too.
            auto parent = PartOver<CPdfValue>(text, 100);
            ASSERT_EQ(NewPdfItemPart(text.begin(), parent.Get(), text.end(), part.Put(), nullptr, &next), S_OK);
            EXPECT_EQ(part->GetOffset(), 100);
        } else {
            ASSERT_EQ(NewPdfPart(text.begin(), text.end(), owner.Get(), 0, part.Put(), &next), S_OK);
        }
        EXPECT_EQ(part->GetPartType(), c.partType);
        EXPECT_EQ(TextOf(part.Get()), c.partText);
        EXPECT_EQ(static_cast<size_t>(next - text.begin()), c.next);
    }
}

TEST(PdfPartFactory, SubPartsShareTheOwnerAndCountTheirOffset)
{
    HeapText text("<</A [1 2]>>");
    auto parent = PartOver<CPdfDictionary>(text, 1000);
    ComPtr<IPdfPartBase> part;
    int32_t kind = 0;
    // Byte 5 is the opening bracket of the array, hence the offset 1000 + 5.
    ASSERT_EQ(NewPdfItemPart(text.begin() + 5, parent.Get(), text.end(), part.Put(), &kind, nullptr), S_OK);
    EXPECT_EQ(kind, kPdfItemArray);
    EXPECT_EQ(part->GetOffset(), 1005);
    EXPECT_EQ(part->GetOwner(), parent->GetOwner());
    EXPECT_EQ(part->GetConstText(), text.begin() + 5);
}

TEST(PdfPartFactory, TheEndIsAlwaysRequired)
{
    HeapText text("12");
    ComPtr<IPdfPartBase> part;
    const char* next = nullptr;
    EXPECT_EQ(NewPdfPart(text.begin(), nullptr, nullptr, 0, part.Put(), &next), E_INVALIDARG);
    // An end that lies before the start is refused just as a null end is.
    EXPECT_EQ(NewPdfPart(text.end(), text.begin(), nullptr, 0, part.Put(), &next), E_INVALIDARG);
    EXPECT_FALSE(part);
    // Without out only the position is found.
    EXPECT_EQ(NewPdfPart(text.begin(), text.end(), nullptr, 0, nullptr, &next), S_OK);
    EXPECT_EQ(next, text.end());
}

TEST(PdfPartCollection, SelectionsAndObjectLookups)
{
    ComPtr<IPdfPartCollection> parts = NewPdfPartCollection();
    HeapText one("1"), two("2");
    auto a = PartOver<CPdfValue>(one);
    auto b = PartOver<CPdfValue>(two);
    // Position -1 appends, so a gets index 0, b index 1 and the object added later index 2.
    parts->Insert(a.Get(), -1, 0, nullptr);
    parts->Insert(b.Get(), -1, 0, nullptr);

    ComPtr<IPdfPartCollection> selected;
    // With no match the caller still receives a collection, an empty one.
    EXPECT_EQ(parts->SelectModified(selected.Put()), 0);
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->GetCount(), 0);
    // Starting at 5 tells the -1 written by a failed lookup from an index left untouched.
    int32_t index = 5;
    EXPECT_EQ(parts->FindObjectByNumber(1, &index), nullptr);
    EXPECT_EQ(index, -1);
    // Index 0 is filled, but by a plain value, and GetObjectAt answers null for that.
    EXPECT_EQ(parts->GetObjectAt(0), nullptr);

    b->SetModified(true);
    EXPECT_EQ(parts->SelectModified(selected.Put()), 1);
    EXPECT_EQ(selected->GetItem(0), b.Get());

    auto object = MakeObject(9, "<<>>");
    object->SetObjectStreamNumber(4);
    parts->Insert(object.Get(), -1, 0, nullptr);
    EXPECT_EQ(parts->FindObjectByNumber(9, &index), object.Get());
    EXPECT_EQ(index, 2);
    EXPECT_EQ(parts->GetObjectAt(2), object.Get());
    // A null output is allowed when just the count is wanted. Asking for -1 matches nothing, not
    // even the plain values.
    EXPECT_EQ(parts->SelectByObjectStream(nullptr, 4), 1);
    EXPECT_EQ(parts->SelectByObjectStream(nullptr, -1), 0);
}

}  // namespace
