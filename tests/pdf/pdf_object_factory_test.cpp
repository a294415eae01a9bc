/*
 * Checks which class of PDF object the factory builds from a text, and what that object then
 * reports about its number, place and bytes. FromText builds an object over a HeapText, and
 * ClassOf reduces it to a short name, so a table row needs just a text and the expected name.
 * Three routes are covered: a whole object text, a member of an object stream, and a dictionary
 * alone. They differ in whether a header is read and whether stream classes are allowed. Objects
 * made by reference read the caller's bytes, so each HeapText is declared before the object that
 * uses it.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/pdf/pdf_dictionary.h"
#include "engine/pdf/pdf_object_factory.h"
#include "pdf/support/fake_document.h"
#include "trimora/pdf_page.h"
#include "trimora/pdf_xref.h"

using namespace pdftest;

namespace {

// Which typed interface an object answers ("XRef", "Page", "Pages", "ObjStm"), with its part
// type; "plain" for none.
std::string ClassOf(IPdfObject* object)
{
    if (!object)
        return "<none>";
    const struct {
        const IID& iid;
        const char* name;
        int32_t partType;
    } classes[] = {
        {IID_IPdfXRef, "XRef", PDF_PART_XREF},
        {IID_IPdfPageObject, "Page", PDF_PART_PAGE},
        {IID_IPdfPagesObject, "Pages", PDF_PART_PAGES},
        {IID_IPdfStreamObject, "ObjStm", PDF_PART_OBJECT},
    };
    // The first interface that answers gives the name, and the part type must then agree with it.
    // A class that is right in one of the two and wrong in the other shows up as "wrong part type"
    // instead of passing.
    for (const auto& c : classes) {
        ComPtr<IUnknown> typed;
        if (SUCCEEDED(object->QueryInterface(c.iid, typed.PutVoid())))
            return object->GetPartType() == c.partType ? c.name : "wrong part type";
    }
    // Object streams share PDF_PART_OBJECT with plain objects, so the part type alone can't tell
    // these two apart; failing all four interface queries is what makes an object plain here.
    return object->GetPartType() == PDF_PART_OBJECT ? "plain" : "wrong part type";
}

struct Made {
    // Starts as a failure, so a Made that was not filled in can't pass for a success.
    HRESULT hr = E_FAIL;
    ComPtr<IPdfObject> object;
};

Made FromText(IPdfDocument* document, const HeapText& text)
{
    Made made;
    // The owner refers to the bytes of text and the object is made by reference, so text has to
    // outlive the returned Made. The offset 40 passed below is arbitrary;
    // TheObjectIsCutFromTheWholeText expects it back from GetOffset.
    ComPtr<IMemoryData> owner = NewMemoryDataByRef(const_cast<char*>(text.begin()), static_cast<UINT>(text.size()));
    made.hr = CreateObjectFromText(made.object.Put(), document, 40, text.begin(), text.size(), owner.Get(), 1);
    return made;
}

TEST(PdfObjectFactory, TypeNamesTheClass)
{
    auto document = MakeDocument();
    // /Type decides the class only as a key of the object's own dictionary, with a direct name
    // value in exact case. In <</S /Type /ObjStm>> the first pair is S with the value /Type, so
    // /ObjStm stands where a key belongs. In the /T row the backslash escapes the bracket, so the
    // rest up to the next bracket is still string.
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"1 0 obj\r\n<</Type /ObjStm /N 0>>\r\nendobj\r\n", "ObjStm"},
        {"3 0 obj\r\n<</Type /Page /Parent 2 0 R>>\r\nendobj\r\n", "Page"},
        {"2 0 obj\r\n<</Type /Pages /Kids [3 0 R] /Count 1>>\r\nendobj\r\n", "Pages"},
        {"1 0 obj\n<</Type /page>>\nendobj\n", "plain"},
        {"1 0 obj\n<</Type /PageX>>\nendobj\n", "plain"},
        {"1 0 obj<</Type/ObjStm>>endobj", "ObjStm"},
        {"%comment\n1 0 obj %x\n<< %y\n/Type %z\n/ObjStm>>\nendobj\n", "ObjStm"},
        {"1 0 obj\n<</Subtype /Type /Type /ObjStm>>\nendobj\n", "ObjStm"},  // a name value is no key
        {"1 0 obj\n<</Type /Catalog>>\nendobj\n", "plain"},
        {"1 0 obj\n<</type /ObjStm>>\nendobj\n", "plain"},
        {"1 0 obj\n<</Type /objstm>>\nendobj\n", "plain"},
        {"1 0 obj\n<</Type (ObjStm)>>\nendobj\n", "plain"},
        {"1 0 obj\n<</Type 7 0 R>>\nendobj\n", "plain"},
        {"1 0 obj\n<</S /Type /ObjStm>>\nendobj\n", "plain"},  // /ObjStm in key position
        {"1 0 obj\n<</Inner <</Type /ObjStm>> >>\nendobj\n", "plain"},
        {"1 0 obj\n<</T (\\) /Type /ObjStm)>>\nendobj\n", "plain"},
        {"1 0 obj\n[/Type /ObjStm]\nendobj\n", "plain"},
        {"1 0 obj\n(<</Type /ObjStm>>)\nendobj\n", "plain"},
        {"1 0 obj\n/ObjStm\nendobj\n", "plain"},
        {"1 0 obj\nendobj\n", "plain"},
        {"1 0 R <</Type /ObjStm>>", "plain"},  // a reference value, not a header
        {"", "plain"},
    };
    for (const auto& c : cases) {
        const HeapText text(c.text);
        const Made made = FromText(document.Get(), text);
        // An unrecognised type is no error: even the empty text gives S_OK and a plain object.
        ASSERT_EQ(made.hr, S_OK) << c.text;
        EXPECT_EQ(ClassOf(made.object.Get()), c.expected) << c.text;
        EXPECT_EQ(made.object->GetDocument(), document.Get());
    }
}

TEST(PdfObjectFactory, CrossReferenceStreamsBecomeSections)
{
    auto document = MakeDocument();
    // The length is given because the bytes contain zeros, which would end a plain literal. /W [1
    // 1 1] makes each record 3 bytes, so /Size 2 needs 2 * 3 = 6 bytes, the same as /Length.
    const std::string records("\x00\x00\xFF\x01\x09\x00", 6);
    const HeapText text("9 0 obj\r\n<</Type /XRef /Size 2 /W [1 1 1] /Length 6>>\r\nstream\r\n" + records +
                        "\r\nendstream\r\nendobj\r\n");
    const Made made = FromText(document.Get(), text);
    ASSERT_EQ(made.hr, S_OK);
    EXPECT_EQ(ClassOf(made.object.Get()), "XRef");
    EXPECT_EQ(made.object->GetObjectNumber(), 9);
}

TEST(PdfObjectFactory, TheObjectIsCutFromTheWholeText)
{
    auto document = MakeDocument();
    // "7 0 " is 4 bytes, hence /First 4, and with "true " the data comes to the 9 bytes of
    // /Length. The trailing blank belongs to the data, while the line end before endstream does
    // not.
    const HeapText text(
        "7 3 obj\r\n<</Type /ObjStm /N 1 /First 4 /Length 9>>\r\nstream\r\n7 0 true \r\nendstream\r\nendobj\r\n");
    const Made made = FromText(document.Get(), text);
    ASSERT_EQ(made.hr, S_OK);
    EXPECT_EQ(made.object->GetObjectNumber(), 7);
    EXPECT_EQ(made.object->GetGeneration(), 3);
    EXPECT_EQ(made.object->GetOffset(), 40);
    EXPECT_EQ(made.object->GetStreamLength(), 9u);
    EXPECT_EQ(made.object->GetOwner()->GetConstData(), text.begin());  // by reference
    ComPtr<IMemoryData> written;
    // An object that was not changed gives back its source text byte for byte.
    ASSERT_EQ(made.object->GetTextData(written.Put()), S_OK);
    EXPECT_EQ(TextOf(written.Get()), std::string(text.begin(), text.end()));
}

TEST(PdfObjectFactory, HostileTextsGiveAnObjectOrAFailureNeverARead)
{
    auto document = MakeDocument();
    // The entry with an embedded zero byte passes its length, 32, because the constructor would
    // otherwise stop at the zero and the text after it would not be tested.
    const std::string texts[] = {
        "1 0 obj <</Type /ObjStm",  // unterminated dictionary
        "1 0 obj <</Type /ObjStm /N 99999999999 /First -1>> stream\r\nxx",
        "1 0 obj <</Type",
        "1 0 obj <</Type /",
        "1 0 obj (unterminated <</Type /ObjStm>>",
        "1 0 obj <</Type /ObjStm %",
        std::string("1 0 obj <</Type\0/ObjStm>> endobj", 32),
        "99999999999 0 obj <</Type /ObjStm>> endobj",
        "\xFF\xFE<<<<[[[(((",
        "%%%%%%%%",
        "1 0 obj <</Type /XRef>> endobj",
        "1 0 obj <</Type /XRef /W [9 9 9] /Size 99999999>> stream\r\n\x01\x02",
        "1 0 obj <</Type /Pages /Kids [1 0 R] /Count -1>> endobj",
        "1 0 obj <</Type /Page /Parent 1 0 R>> endobj",
    };
    for (const std::string& source : texts) {
        const HeapText text(source);
        const Made made = FromText(document.Get(), text);
        // Either outcome is allowed for these texts, but a failure must leave the out pointer
        // empty.
        if (FAILED(made.hr)) {
            EXPECT_FALSE(made.object) << source;  // a section that does not parse
            continue;
        }
        // None of the texts that become object streams holds a usable header with members, so
        // listing their members has to fail even though the object itself was made.
        ComPtr<IPdfStreamObject> stream;
        if (SUCCEEDED(made.object->QueryInterface(IID_IPdfStreamObject, stream.PutVoid()))) {
            ComPtr<IPdfPartCollection> objects;
            EXPECT_TRUE(FAILED(stream->GetObjects(objects.Put()))) << source;
        }
    }
}

TEST(PdfObjectFactory, BadArgumentsHandOutNothing)
{
    ComPtr<IPdfObject> object;
    // A size of -1 means a terminated string, as used further down, so -5 tests a negative size
    // without that meaning. The next call pairs a null text with a size of 3.
    EXPECT_EQ(CreateObjectFromText(object.Put(), nullptr, 0, "1 0 obj", -5, nullptr, 0), E_INVALIDARG);
    EXPECT_FALSE(object);
    EXPECT_EQ(CreateObjectFromText(object.Put(), nullptr, 0, nullptr, 3, nullptr, 0), E_INVALIDARG);
    EXPECT_EQ(CreateContainedObject(object.Put(), nullptr, 5, 0, 9, nullptr, 2, nullptr), E_INVALIDARG);
    EXPECT_FALSE(object);
    // A C literal, copied.
    ASSERT_EQ(CreateObjectFromText(object.Put(), nullptr, 0, "2 0 obj <</Type /ObjStm>> endobj", -1, nullptr, 0), S_OK);
    EXPECT_EQ(ClassOf(object.Get()), "ObjStm");
    // No out: the object is made and released.
    EXPECT_EQ(CreateObjectFromText(nullptr, nullptr, 0, "3 0 obj 1 endobj", -1, nullptr, 0), S_OK);
}

TEST(PdfObjectFactory, ContainedObjectsHaveNoHeader)
{
    auto document = MakeDocument();
    // The blanks around the dictionary are not part of the value, as the check of GetValuePart
    // shows. The number 9, stream 5 and index 2 come from the arguments, since a member's text has
    // no header to read them from.
    const HeapText text("  <</Type /Page>> ");
    ComPtr<IMemoryData> owner = NewMemoryDataByRef(const_cast<char*>(text.begin()), static_cast<UINT>(text.size()));
    ComPtr<IPdfObject> object;
    ASSERT_EQ(CreateContainedObject(object.Put(), document.Get(), 5, 2, 9, text.begin(), text.size(), owner.Get()),
              S_OK);
    EXPECT_EQ(ClassOf(object.Get()), "Page");
    EXPECT_EQ(object->GetObjectNumber(), 9);
    EXPECT_EQ(object->GetObjectStreamNumber(), 5);
    EXPECT_EQ(object->GetObjectStreamIndex(), 2);
    EXPECT_EQ(TextOf(object->GetValuePart()), "<</Type /Page>>");

    // Members carry no stream data: a member naming a stream class is a plain object.
    for (const char* member : {"<</Type /XRef /W [1 1 1]>>", "<</Type /ObjStm /N 1 /First 4>>"}) {
        const HeapText streamClass(member);
        ASSERT_EQ(CreateContainedObject(object.Put(), document.Get(), 5, 0, 8, streamClass.begin(), streamClass.size(),
                                        nullptr),
                  S_OK);
        EXPECT_EQ(ClassOf(object.Get()), "plain") << member;
        EXPECT_TRUE(object->IsInObjectStream());
    }

    // "1 0 obj" is no header inside an object stream: the member's value is "1".
    const HeapText bare("1 0 obj <</Type /ObjStm>>");
    ASSERT_EQ(CreateContainedObject(object.Put(), document.Get(), 5, 0, 8, bare.begin(), bare.size(), nullptr), S_OK);
    EXPECT_EQ(ClassOf(object.Get()), "plain");
    EXPECT_EQ(TextOf(object->GetValuePart()), "1");
}

TEST(PdfObjectFactory, ByTypeAnswersFalseForThePlainObject)
{
    auto document = MakeDocument();
    // The name /ObjStm under a key other than /Type selects nothing, so the plain object is made
    // and reported as S_FALSE, which is still a success code.
    const HeapText none("<</Kind /ObjStm>>");
    auto dictionary = PartOver<CPdfDictionary>(none);
    ComPtr<IPdfObject> object;
    EXPECT_EQ(CreateObjectByType(object.Put(), dictionary.Get(), document.Get()), S_FALSE);
    EXPECT_EQ(ClassOf(object.Get()), "plain");
    EXPECT_EQ(object->GetDocument(), document.Get());
    EXPECT_FALSE(object->GetValuePart());  // made, not parsed
    // Without an out pointer the result still answers whether the type has a class of its own. A
    // missing dictionary, in the next call, counts as having no type.
    EXPECT_EQ(CreateObjectByType(nullptr, dictionary.Get(), document.Get()), S_FALSE);
    EXPECT_EQ(CreateObjectByType(object.Put(), nullptr, document.Get()), S_FALSE);
    EXPECT_EQ(ClassOf(object.Get()), "plain");

    // Here the stream classes are made from the dictionary alone, unlike in CreateContainedObject,
    // which gives a plain object for them.
    for (const char* type : {"XRef", "Page", "Pages", "ObjStm"}) {
        const HeapText typed("<</Type /" + std::string(type) + ">>");
        dictionary = PartOver<CPdfDictionary>(typed);
        EXPECT_EQ(CreateObjectByType(object.Put(), dictionary.Get(), document.Get()), S_OK);
        EXPECT_EQ(ClassOf(object.Get()), type);
        EXPECT_EQ(object->GetDocument(), document.Get());
        EXPECT_EQ(CreateObjectByType(nullptr, dictionary.Get(), document.Get()), S_OK);
    }
}

}  // namespace
