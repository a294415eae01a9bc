/*
 * Feeds short PDF texts to CPdfDictionary and checks both what it reads and the exact text left
 * after an edit. Dict lays a dictionary part over a text, ValueText turns one lookup into a
 * comparable string, and fake documents supply the objects that references such as 12 0 R name.
 * Edits are splices into the existing text, so the expected strings show which blanks and comments
 * go with a value. Result codes matter as well: a setter returns S_OK for an added entry and
 * S_FALSE for a replaced one.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/pdf/pdf_dictionary.h"
#include "engine/pdf/pdf_value.h"
#include "pdf/support/fake_document.h"
#include "trimora/pdf_value.h"

using namespace pdftest;

namespace {

ComPtr<CPdfDictionary> Dict(const HeapText& text) { return PartOver<CPdfDictionary>(text); }

// Calls GetValue with its last argument true, so a resolvable reference gives the target's own
// value; without a document it stays text such as 3 0 R. A failed lookup gives <error>, success
// without a part gives <null>, and S_FALSE passes as success, so pass result to tell the codes
// apart.
std::string ValueText(IPdfDictionary* dict, const char* key, IPdfDocument* document = nullptr, int32_t occurrence = 0,
                      HRESULT* result = nullptr)
{
    ComPtr<IPdfPartBase> part;
    const HRESULT hr = dict->GetValue(key, part.Put(), document, occurrence, true);
    if (result)
        *result = hr;
    return FAILED(hr) ? std::string("<error>") : part ? TextOf(part.Get()) : std::string("<null>");
}

TEST(PdfDictionary, ValuesReferencesAndNames)
{
    HeapText text("<</Type /Page /Parent 3 0 R /MediaBox [0 0 612 792]>>");
    auto dict = Dict(text);
    EXPECT_EQ(ValueText(dict.Get(), "Parent"), "3 0 R");
    EXPECT_EQ(ValueText(dict.Get(), "Type"), "Page");
    EXPECT_EQ(ValueText(dict.Get(), "MediaBox"), "[0 0 612 792]");
    HRESULT hr = S_OK;
    ValueText(dict.Get(), "Missing", nullptr, 0, &hr);
    EXPECT_EQ(hr, TRIMORA_E_NOT_FOUND);

    auto document = MakeDocument();
    document->Add(3, "<</Type /Pages>>");
    ComPtr<IPdfPartBase> part;
    // With false the lookup stops at object 3 itself; with true it goes on to the value inside,
    // here a dictionary.
    ASSERT_EQ(dict->GetValue("Parent", part.Put(), document.Get(), 0, false), S_OK);
    EXPECT_EQ(part->GetPartType(), PDF_PART_OBJECT);
    ASSERT_EQ(dict->GetValue("Parent", part.Put(), document.Get(), 0, true), S_OK);
    EXPECT_EQ(TextOf(part.Get()), "<</Type /Pages>>");
}

// A value part that answers its text request with success but no text.
class TextlessValue : public CPdfValue {
public:
    // Reports success with a null buffer, so a caller that tests the HRESULT alone would go on to
    // use a null pointer.
    HRESULT GetTextData(IMemoryData** out) override
    {
        *out = nullptr;
        return S_OK;
    }
};

TEST(PdfDictionary, PartValuesAreSplicedFromTheirText)
{
    HeapText text("<</A 1>>");
    auto dict = Dict(text);
    HeapText number("42");
    auto value = PartOver<CPdfValue>(number);
    ASSERT_EQ(dict->SetPartValue("A", value.Get(), " "), S_FALSE);  // replaced
    ASSERT_EQ(dict->AddPartValue("B", value.Get(), " "), S_OK);
    EXPECT_EQ(ValueText(dict.Get(), "A"), "42");
    EXPECT_EQ(ValueText(dict.Get(), "B"), "42");

    const std::string before = TextOf(dict.Get());
    auto textless = PartOver<TextlessValue>(number);
    EXPECT_EQ(dict->SetPartValue("A", textless.Get(), " "), E_FAIL);
    EXPECT_EQ(dict->AddPartValue("C", textless.Get(), " "), E_FAIL);
    EXPECT_EQ(TextOf(dict.Get()), before);
}

TEST(PdfDictionary, OnlyNamesInKeyPositionAreKeys)
{
    // Page appears as a name value, inside a string and inside an array, and B is a key of the
    // nested dictionary, so neither is a key here. A plain text search for /Page would hit the
    // wrong place.
    HeapText text("<</Type /Page /A <</B 1>> /S (/Page 2) /K [/Page]>>");
    auto dict = Dict(text);
    EXPECT_EQ(dict->HasKey("Page"), S_FALSE);
    EXPECT_EQ(dict->HasKey("B"), S_FALSE);
    EXPECT_EQ(dict->HasKey("K"), S_OK);
    EXPECT_EQ(dict->RemoveKey("Page", nullptr, -1, false), S_FALSE);
    // Setting a key that only a value spells adds an entry and leaves the value alone.
    EXPECT_EQ(dict->SetValueText("Page", "9", -1, " "), S_OK);
    EXPECT_EQ(TextOf(dict.Get()), "<</Type /Page /A <</B 1>> /S (/Page 2) /K [/Page]/Page 9>>");

    HeapText spelled("<</A /B /B 5>>");
    EXPECT_EQ(ValueText(Dict(spelled).Get(), "B"), "5");
}

TEST(PdfDictionary, OccurrencesCountEntriesWithTheKey)
{
    HeapText one("<</Length 5>>");
    HRESULT hr = S_OK;
    // Occurrences count from zero, so 1 asks for a second Length: the first text has none, the
    // next one answers 6.
    ValueText(Dict(one).Get(), "Length", nullptr, 1, &hr);
    EXPECT_EQ(hr, TRIMORA_E_NOT_FOUND);
    HeapText two("<</Length 5 /Length 6>>");
    EXPECT_EQ(ValueText(Dict(two).Get(), "Length", nullptr, 1), "6");
    ComPtr<IPdfPartCollection> values;
    int32_t count = 0;
    ASSERT_EQ(Dict(two)->GetValues("Length", values.Put(), nullptr, &count), S_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(TextOf(values->GetItem(1)), "6");
}

TEST(PdfDictionary, StringsCommentsAndBinaryBytesNeverEndTheDictionary)
{
    // The string hides >> and /Key 1, its escaped parenthesis does not close it, and the comment
    // hides >> and /Key 3 up to the line end. The real Key is therefore 2, and the dictionary
    // stops before tail.
    HeapText text("<</S (a >> /Key 1 \\) ]) % >> /Key 3\n/P <3E3E> /Key 2>> tail");
    auto dict = Dict(text);
    EXPECT_EQ(TextOf(dict.Get()), "<</S (a >> /Key 1 \\) ]) % >> /Key 3\n/P <3E3E> /Key 2>>");
    EXPECT_EQ(ValueText(dict.Get(), "Key"), "2");
    EXPECT_EQ(dict->RemoveKey("S", nullptr, -1, false), S_OK);
    EXPECT_EQ(TextOf(dict.Get()), "<</P <3E3E> /Key 2>>");

    // The image pass removes a colour space whose palette holds "]" , ")" and ">>" bytes.
    HeapText indexed("<</ColorSpace [/Indexed /DeviceRGB 1 (\x5D\\\x29\x3E\x3E\x5B)] /Width 2>>");
    auto image = Dict(indexed);
    // In the palette the backslash escapes the \x29 byte, so the string runs on to the parenthesis
    // after \x5B. Ending it early would let the >> bytes close the dictionary and cut off Width.
    EXPECT_EQ(image->RemoveKey("ColorSpace", nullptr, -1, false), S_OK);
    EXPECT_EQ(TextOf(image.Get()), "<</Width 2>>");
}

TEST(PdfDictionary, UnresolvedReferencesGiveTheDefault)
{
    HeapText text("<</Length 12 0 R>>");
    auto dict = Dict(text);
    bool used = false;
    EXPECT_EQ(dict->GetInteger("Length", -1, &used, nullptr, 0), -1);
    EXPECT_TRUE(used);

    auto unknown = MakeDocument();
    used = false;
    EXPECT_EQ(dict->GetInteger("Length", -1, &used, unknown.Get(), 0), -1);
    EXPECT_TRUE(used);
    ComPtr<IPdfPartBase> part;
    // An object the document does not have reads as success with no part, so a caller must test
    // the part as well as the result.
    EXPECT_EQ(dict->GetValue("Length", part.Put(), unknown.Get(), 0, false), S_OK);
    EXPECT_FALSE(part);

    auto broken = MakeDocument();
    broken->AddBroken(12);
    // An object added as broken ends differently: S_FALSE, with the reference itself as the part.
    // GetInteger finds no number in either case and returns the default.
    EXPECT_EQ(dict->GetValue("Length", part.Put(), broken.Get(), 0, false), S_FALSE);
    EXPECT_EQ(TextOf(part.Get()), "12 0 R");
    used = false;
    EXPECT_EQ(dict->GetInteger("Length", -1, &used, broken.Get(), 0), -1);
    EXPECT_TRUE(used);

    auto known = MakeDocument();
    known->Add(12, "345");
    // The flag is still true from the lookup before, so the false below shows that GetInteger
    // clears it on success.
    EXPECT_EQ(dict->GetInteger("Length", -1, &used, known.Get(), 0), 345);
    EXPECT_FALSE(used);
}

TEST(PdfDictionary, ReferenceChainsAndCyclesAreBounded)
{
    HeapText text("<</Length 12 0 R>>");
    auto dict = Dict(text);
    auto chain = MakeDocument();
    chain->Add(12, "13 0 R");
    chain->Add(13, "7");
    bool used = true;
    EXPECT_EQ(dict->GetInteger("Length", -1, &used, chain.Get(), 0), 7);
    EXPECT_FALSE(used);

    auto cycle = MakeDocument();
    cycle->Add(12, "13 0 R");
    cycle->Add(13, "12 0 R");
    EXPECT_EQ(dict->GetInteger("Length", -1, &used, cycle.Get(), 0), -1);
    EXPECT_TRUE(used);
    // 12 and 13 name each other, so following them would never end; the chain has to be cut after
    // at most three lookups.
    EXPECT_LE(cycle->lookups, 3);
}

TEST(PdfDictionary, SetValueTextReplacesTheValueAndTheBlanksAfterIt)
{
    struct Case {
        const char* before;
        const char* key;
        const char* value;
        const char* separator;
        HRESULT result;
        const char* after;
    };
    // Blanks and a comment after a number go with the old value, so 100 and its blank become 200
    // right against /Height, but the blank after the closing ] of [1 2] stays. The separator
    // replaces what stood between key and value, so / turns the old blank and slash into
    // /Type/Pages. A key without a value, as in <</A>>, counts as present and gives S_FALSE.
    const Case cases[] = {
        {.before = "<<>>", .key = "W", .value = "5", .separator = " ", .result = S_OK, .after = "<</W 5>>"},
        {.before = "<</Width 100 /Height 50>>",
         .key = "Width",
         .value = "200",
         .separator = " ",
         .result = S_FALSE,
         .after = "<</Width 200/Height 50>>"},
        {.before = "<</Type /Page/Parent 3 0 R>>",
         .key = "Type",
         .value = "Pages",
         .separator = "/",
         .result = S_FALSE,
         .after = "<</Type/Pages/Parent 3 0 R>>"},
        {.before = "<</Parent 3 0 R >>",
         .key = "Parent",
         .value = "4 0 R",
         .separator = " ",
         .result = S_FALSE,
         .after = "<</Parent 4 0 R>>"},
        {.before = "<</A [1 2] /B 1>>",
         .key = "A",
         .value = "5",
         .separator = " ",
         .result = S_FALSE,
         .after = "<</A 5 /B 1>>"},
        {.before = "<</A 1 % c\n/B 2>>",
         .key = "A",
         .value = "9",
         .separator = " ",
         .result = S_FALSE,
         .after = "<</A 9/B 2>>"},
        {.before = "<</A>>", .key = "A", .value = "1", .separator = " ", .result = S_FALSE, .after = "<</A 1>>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        HeapText text(c.before);
        auto dict = Dict(text);
        EXPECT_EQ(dict->SetValueText(c.key, c.value, -1, c.separator), c.result);
        EXPECT_EQ(TextOf(dict.Get()), c.after);
        EXPECT_TRUE(dict->IsModified());
    }
    HeapText width("<</Width 1>>");
    auto dict = Dict(width);
    EXPECT_EQ(dict->SetInteger("Width", -640, " "), S_FALSE);
    EXPECT_EQ(TextOf(dict.Get()), "<</Width -640>>");
}

TEST(PdfDictionary, SplicesRefuseAnUnterminatedDictionary)
{
    // The only >> lies inside the string, so the dictionary never closes. Its text can still be
    // read, but an edit must fail and leave both the text and the modified flag as they were.
    HeapText text("<</A 1 /B (x>>)");
    auto dict = Dict(text);
    ASSERT_EQ(TextOf(dict.Get()), "<</A 1 /B (x>>)");
    EXPECT_EQ(dict->AddValueText("C", "2", -1, " "), TRIMORA_E_UNKNOWN_FORMAT);
    EXPECT_EQ(dict->SetValueText("A", "2", -1, " "), TRIMORA_E_UNKNOWN_FORMAT);
    EXPECT_EQ(TextOf(dict.Get()), "<</A 1 /B (x>>)");
    EXPECT_FALSE(dict->IsModified());
    EXPECT_EQ(dict->AddValueText("bad key", "2", -1, " "), E_INVALIDARG);
}

TEST(PdfDictionary, AddValueTextGoesBeforeTheClosingBrackets)
{
    HeapText text("<</Length 5>> trailing");
    auto dict = Dict(text);
    EXPECT_EQ(dict->AddValueText("Filter", "DCTDecode", -1, "/"), S_OK);
    EXPECT_EQ(TextOf(dict.Get()), "<</Length 5/Filter/DCTDecode>>");
}

TEST(PdfDictionary, RemoveKeyTakesTheBlanksAfterTheValue)
{
    // Removal takes the key, its value and the blanks behind it, but not those in front, which is
    // why the last row keeps a blank before >>. In the third row, occurrence -1 removes both
    // Filter entries.
    const std::pair<const char*, const char*> cases[] = {
        {"<</Filter /FlateDecode /Length 5>>", "<</Length 5>>"},
        {"<</Filter [/A85 /Fl] /Length 5>>", "<</Length 5>>"},
        {"<</Filter/X/Length 5/Filter/Y>>", "<</Length 5>>"},
        {"<</Length 5 /Filter 3 0 R>>", "<</Length 5 >>"},
    };
    for (const auto& [before, after] : cases) {
        SCOPED_TRACE(before);
        HeapText text(before);
        auto dict = Dict(text);
        EXPECT_EQ(dict->RemoveKey("Filter", nullptr, -1, false), S_OK);
        EXPECT_EQ(TextOf(dict.Get()), after);
    }
    HeapText text("<</F /Fl /F /DCT>>");
    auto dict = Dict(text);
    EXPECT_EQ(dict->RemoveKey("F", "F", -1, false), S_FALSE);  // the whole value must match
    // The last argument ignores case, so dct matches DCT. The Fl entry stays, with the blank that
    // stood before the removed one.
    EXPECT_EQ(dict->RemoveKey("F", "dct", -1, true), S_OK);
    EXPECT_EQ(TextOf(dict.Get()), "<</F /Fl >>");
}

TEST(PdfDictionary, NamesAndArraysOfNames)
{
    HeapText text("<</Type /XObject /Filter [/FlateDecode /DCTDecode] /F2 5 0 R>>");
    auto dict = Dict(text);
    EXPECT_EQ(dict->IsNameValue("Type", "XObject", nullptr), S_OK);
    EXPECT_EQ(dict->IsNameValue("Type", "xobject", nullptr), S_FALSE);
    EXPECT_EQ(dict->ContainsName("Filter", "dctdecode", nullptr), S_OK);
    EXPECT_EQ(dict->IsNameValue("Filter", "DCTDecode", nullptr), S_FALSE);
    EXPECT_EQ(dict->ContainsName("Missing", "X", nullptr), S_FALSE);
    auto document = MakeDocument();
    document->Add(5, "[/DCTDecode]");
    EXPECT_EQ(dict->ContainsName("F2", "DCTDecode", document.Get()), S_OK);
}

TEST(PdfDictionary, KeyValuesListEveryPairOnce)
{
    HeapText text("<</Type /Page /Kids [1 0 R] /Sub <</Type /X>> /Count 1>>");
    auto dict = Dict(text);
    ComPtr<IPdfKeyValueCollection> entries;
    int32_t count = 0;
    // Only the outer pairs are listed: counting the Type inside Sub would give 5, and X is a value
    // there, not a key.
    ASSERT_EQ(dict->GetKeyValues(entries.Put(), nullptr, &count), S_OK);
    ASSERT_EQ(count, 4);
    EXPECT_STREQ(entries->GetItem(2)->GetKey(), "Sub");
    EXPECT_EQ(TextOf(entries->FindByKey("Type")->GetValue()), "Page");
    EXPECT_EQ(entries->FindByKey("X"), nullptr);

    auto empty = ComPtr<CPdfDictionary>::Adopt(NewObject<CPdfDictionary>());
    EXPECT_EQ(empty->GetKeyValues(entries.Put(), nullptr, &count), E_FAIL);
}

TEST(PdfDictionary, SetTextAndInitEmpty)
{
    HeapText array("[1]");
    auto dict = ComPtr<CPdfDictionary>::Adopt(NewObject<CPdfDictionary>());
    EXPECT_EQ(dict->SetText(0, array.begin(), array.size(), nullptr, true), TRIMORA_E_UNKNOWN_FORMAT);
    EXPECT_EQ(dict->GetConstText(), nullptr);

    EXPECT_EQ(dict->InitEmpty(), S_OK);
    EXPECT_EQ(TextOf(dict.Get()), "<<>>");
    EXPECT_FALSE(dict->IsModified());

    HeapText text("<</A 1>>");
    auto read = Dict(text);
    // InitEmpty leaves a fresh part unmodified, but over text that was already read it is an edit
    // and sets the flag.
    EXPECT_EQ(read->InitEmpty(), S_OK);
    EXPECT_EQ(TextOf(read.Get()), "<<>>");
    EXPECT_TRUE(read->IsModified());
}

TEST(PdfDictionary, ReadingLeavesTheTextByteForByte)
{
    HeapText text("<< /Type/Page %c\r\n /Res <</XObject <</Im1 4 0 R>> >>\n/S (\xFE\xFF\x5B\x5D) >>");
    auto dict = Dict(text);
    auto document = MakeDocument();
    dict->GetInteger("Length", 0, nullptr, document.Get(), 0);
    dict->HasKey("Im1");
    ComPtr<IPdfPartBase> resources;
    ASSERT_EQ(dict->GetValue("Res", resources.Put(), nullptr, 0, false), S_OK);
    EXPECT_FALSE(dict->IsModified());
    ComPtr<IMemoryData> out;
    ASSERT_EQ(dict->WriteText(out.Put(), PDF_WRITE_AS_IS), S_OK);
    EXPECT_EQ(TextOf(out.Get()), std::string(text.begin(), text.end()));
    ASSERT_EQ(resources->WriteText(out.Put(), PDF_WRITE_AS_IS), S_OK);
    EXPECT_EQ(TextOf(out.Get()), "<</XObject <</Im1 4 0 R>> >>");
    // The offset counts from the start of the outer text: /Type is at 3, /Res at 19 and the inner
    // << at 24.
    EXPECT_EQ(resources->GetOffset(), 24);
}

}  // namespace
