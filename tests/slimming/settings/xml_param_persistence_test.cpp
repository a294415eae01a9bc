/*
 * Checks that slimming parameter records, and lists of them, survive being written as XML and read
 * back, and pins what hand-written XML may leave out. Most round-trip tests wrap a record in an
 * object, write it, parse the text again, load it into a second object that starts out different,
 * and compare the two. Other tests feed literal XML to an object that already holds a plain record
 * or a short list, so that what a load replaces and what it keeps both show.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "slimming/support/xml_support.h"
#include "trimora/param.h"
#include "trimora/result_codes.h"

namespace {

using testsupport::Attribute;
using testsupport::Parse;
using testsupport::RootOf;
using testsupport::SaveAndReparse;
using testsupport::XmlOf;

// Takes the common base by reference, so an image or document record can be passed as well; its
// cbSize and ClassName must already be set, because they tell the kinds apart. The creation is
// checked with EXPECT, since a gtest ASSERT cannot be used in a function that returns a value.
ComPtr<ITrimoraParam> MakeParam(const TrimoraParam& record)
{
    ComPtr<ITrimoraParam> param;
    EXPECT_EQ(CreateTrimoraParam(param.Put(), &record), S_OK);
    return param;
}

TrimoraParam PlainRecord()
{
    TrimoraParam r{};
    r.cbSize = sizeof r;
    r.ClassName = TrimoraParam_ClassName;
    return r;
}

// A parameter that loads from the first element under the root of text.
ComPtr<ITrimoraParam> LoadParam(const std::string& element, HRESULT expected = S_OK)
{
    const XmlDocPtr doc = Parse("<Root>" + element + "</Root>");
    // The target starts as the plain kind whatever the element says, so a result of another kind
    // shows that the load itself changed size and class.
    ComPtr<ITrimoraParam> param = MakeParam(PlainRecord());
    EXPECT_EQ(XmlOf(param.Get())->LoadFromChild(RootOf(doc), "TrimoraParam", 0), expected) << element;
    return param;
}

// The class names are compared as pointers: both records must refer to the same shared constant,
// not just to equal text.
void ExpectSameRecord(const TrimoraParam* a, const TrimoraParam* b)
{
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->cbSize, b->cbSize);
    EXPECT_EQ(a->ClassName, b->ClassName);
    // Past the shared name pointer every byte of the kind must match (extras included).
    const size_t start = offsetof(TrimoraParam, Flags);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(a) + start, reinterpret_cast<const char*>(b) + start,
                          a->cbSize - start),
              0);
}

TEST(ParamXml, EveryFieldOfEveryKindRoundTrips)
{
    TrimoraParam plain = PlainRecord();
    plain.Flags = 0xFFFFFFFF;
    plain.TargetDataType = DataTypeImageCategory;  // a category: NewDataType 0 stays 0
    // 2147483648 is one past the largest signed 32-bit number, so this shows that the top bit
    // survives the trip through text.
    plain.TargetMinSize = 0x80000000;
    plain.TrimoraMinRate = -1;
    plain.NewQuality = 100;

    TrimoraParamForImage image;
    // Must come before the assignments below: it fills in the class name and the image category as
    // target, which the next line then overwrites.
    InitImageParamRecord(&image);
    image.TargetDataType = 0;  // stays 0 rather than becoming the image category
    image.NewDataType = DataTypeAny;
    image.TargetMinPixels = 1;
    image.NewDPI = 0xFFFFFFFF;
    image.NewWidth = 1920;
    image.NewHeight = 0;

    TrimoraParamForDocument document;
    InitDocumentParamRecord(&document);
    document.TargetDataType = DataTypePdf;
    document.TrimoraMinRate = 0;
    document.TargetMinPixels = 7;
    document.NewDPI = 150;
    document.NewImageWidth = 0xFFFFFFFF;
    document.NewImageHeight = 2000;

    for (const TrimoraParam* record :
         {static_cast<const TrimoraParam*>(&plain), static_cast<const TrimoraParam*>(&image),
          static_cast<const TrimoraParam*>(&document)}) {
        ComPtr<ITrimoraParam> saved = MakeParam(*record);
        const auto file = SaveAndReparse(saved.Get());
        ASSERT_EQ(file.result, S_OK);
        ComPtr<ITrimoraParam> loaded = MakeParam(PlainRecord());
        ASSERT_EQ(XmlOf(loaded.Get())->LoadFromChild(file.Root(), nullptr, 0), S_OK) << file.text;
        // Compared with the saved object's record and not with the input, so a value the object
        // adjusts when it is created does not count as lost in the file.
        ExpectSameRecord(loaded->GetRecord(0), saved->GetRecord(0));
    }
}

TEST(ParamXml, WritesEveryNumberAndTheExtraChildOfItsKind)
{
    TrimoraParamForImage image;
    InitImageParamRecord(&image);
    const auto file = SaveAndReparse(MakeParam(image).Get());
    // Pins the attribute order, the number formats and the fact that zeros are written. Flags and
    // the data types take eight hexadecimal digits, so the image category appears as 00020000.
    EXPECT_NE(file.text.find("<TrimoraParam ClassName=\"TrimoraParamForImage\" Flags=\"00000000\" "
                             "TargetDataType=\"00020000\" NewDataType=\"00000000\" TargetMinSize=\"0\" "
                             "TrimoraMinRate=\"0\" NewQuality=\"0\"><ExtraForImage TargetMinPixels=\"0\" "
                             "NewDPI=\"0\" NewWidth=\"0\" NewHeight=\"0\"/></TrimoraParam>"),
              std::string::npos)
        << file.text;
    const auto plain = SaveAndReparse(MakeParam(PlainRecord()).Get());
    EXPECT_EQ(plain.text.find("Extra"), std::string::npos) << plain.text;
}

// Attributes another writer left out keep what the kind starts with.
TEST(ParamXml, MissingAttributesGiveTheStartOfTheKind)
{
    // className holds the address of a shared name constant; the loop compares the pointer stored
    // there with the record's, so equal text in another buffer would not pass.
    struct Case {
        const char* element;
        const char16_t* const* className;
        DWORD cbSize, target, newType;
    };
    const Case cases[] = {
        {R"(<TrimoraParam ClassName="TrimoraParam"/>)", &TrimoraParam_ClassName, sizeof(TrimoraParam), 0, 0},
        {R"(<TrimoraParam ClassName="TrimoraParamForImage"/>)", &TrimoraParamForImage_ClassName,
         sizeof(TrimoraParamForImage), DataTypeImageCategory, 0},
        {R"(<TrimoraParam ClassName="TrimoraParamForDocument"/>)", &TrimoraParamForDocument_ClassName,
         sizeof(TrimoraParamForDocument), DataTypePdfCategory, 0},
        // A new type of 0 follows a full target type, never a category.
        {R"(<TrimoraParam ClassName="TrimoraParam" TargetDataType="00020001"/>)", &TrimoraParam_ClassName,
         sizeof(TrimoraParam), 0x00020001, 0x00020001},
        {R"(<TrimoraParam ClassName="TrimoraParam" TargetDataType="00020000"/>)", &TrimoraParam_ClassName,
         sizeof(TrimoraParam), 0x00020000, 0},
        // Hexadecimal with or without 0x, either case; no leading digit keeps the start value.
        {R"(<TrimoraParam ClassName="TrimoraParam" TargetDataType="0x0002000A" NewDataType="2000b"/>)",
         &TrimoraParam_ClassName, sizeof(TrimoraParam), 0x0002000A, 0x0002000B},
        {R"(<TrimoraParam ClassName="TrimoraParamForImage" TargetDataType="zz"/>)", &TrimoraParamForImage_ClassName,
         sizeof(TrimoraParamForImage), DataTypeImageCategory, 0},
    };
    for (const Case& c : cases) {
        const ComPtr<ITrimoraParam> param = LoadParam(c.element);
        const TrimoraParam* r = param->GetRecord(0);
        EXPECT_EQ(r->ClassName, *c.className) << c.element;
        EXPECT_EQ(r->cbSize, c.cbSize) << c.element;
        EXPECT_EQ(r->TargetDataType, c.target) << c.element;
        EXPECT_EQ(r->NewDataType, c.newType) << c.element;
    }
    const ComPtr<ITrimoraParam> extra = LoadParam(
        R"(<TrimoraParam ClassName="TrimoraParamForDocument"><ExtraForDocument NewDPI="96" NewImageHeight="-1"/></TrimoraParam>)");
    // The cast relies on the class name in the element having turned the plain target into a
    // document record. "-1" comes back as 0xFFFFFFFF, and TargetMinPixels, which the element
    // omits, stays at 0.
    const auto* document = reinterpret_cast<const TrimoraParamForDocument*>(extra->GetRecord(0));
    EXPECT_EQ(document->NewDPI, 96u);
    EXPECT_EQ(document->NewImageHeight, 0xFFFFFFFFu);
    EXPECT_EQ(document->TargetMinPixels, 0u);
}

// Class names must match to the letter: a different case or a trailing space is refused with
// E_FAIL, just like no name at all.
TEST(ParamXml, AnUnknownOrMissingClassNameKeepsTheRecord)
{
    for (const char* element : {R"(<TrimoraParam Flags="1"/>)", R"(<TrimoraParam ClassName="trimoraparam"/>)",
                                R"(<TrimoraParam ClassName="TrimoraParamForImage "/>)"}) {
        const ComPtr<ITrimoraParam> param = LoadParam(element, E_FAIL);
        EXPECT_EQ(param->GetRecord(0)->cbSize, sizeof(TrimoraParam));
        // The first element carries Flags=1, so a 0 here shows that a refused load leaves the
        // flags alone.
        EXPECT_EQ(param->GetRecord(0)->Flags, 0u);
    }
}

ComPtr<ITrimoraParams> MakeList(std::initializer_list<TrimoraDataType> targets)
{
    ComPtr<ITrimoraParams> list;
    EXPECT_EQ(CreateTrimoraParams(list.Put(), nullptr), S_OK);
    for (TrimoraDataType target : targets) {
        TrimoraParam r = PlainRecord();
        r.TargetDataType = target;
        EXPECT_EQ(list->AddNew(&r, nullptr), S_OK);
    }
    return list;
}

TEST(ParamListXml, EntriesRoundTripInOrder)
{
    const ComPtr<ITrimoraParams> saved = MakeList({DataTypeJpeg, DataTypeImageCategory, 0});
    const auto file = SaveAndReparse(saved.Get(), "DocumentTrimoraParams");
    ASSERT_EQ(file.result, S_OK);
    const ComPtr<ITrimoraParams> loaded = MakeList({DataTypePng});
    ASSERT_EQ(XmlOf(loaded.Get())->LoadFromChild(file.Root(), "DocumentTrimoraParams", 0), S_OK) << file.text;
    // Three and not four: the PNG entry the target held before is replaced, not added to.
    ASSERT_EQ(loaded->GetCount(), 3);
    EXPECT_FALSE(loaded->IsReadOnly());
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_NE(loaded->GetItem(i), saved->GetItem(i));  // new objects
        EXPECT_EQ(loaded->GetItem(i)->GetRecord(0)->TargetDataType, saved->GetItem(i)->GetRecord(0)->TargetDataType);
    }
    const auto empty = SaveAndReparse(MakeList({}).Get());
    EXPECT_NE(
        empty.text.find(R"(<TrimoraParams ClassName="TrimoraParams" IsReadOnly="false"><Items/></TrimoraParams>)"),
        std::string::npos)
        << empty.text;
}

// The entry without a class name and the one with an unknown name are skipped while the load still
// succeeds. The element called Whatever is taken, because entries are recognised by ClassName and
// not by element name.
TEST(ParamListXml, BrokenEntriesCommentsAndWhiteSpaceArePassedOver)
{
    const XmlDocPtr doc = Parse(R"(<Root><TrimoraParams ClassName="TrimoraParams"><Items>
          <TrimoraParam TargetDataType="00020001"/>
          <!-- a comment -->
          <Whatever ClassName="TrimoraParam" TargetDataType="00010001"/>
          <TrimoraParam ClassName="Unknown"/>
        </Items></TrimoraParams></Root>)");
    const ComPtr<ITrimoraParams> list = MakeList({DataTypePng});
    ASSERT_EQ(XmlOf(list.Get())->LoadFromChild(RootOf(doc), nullptr, 0), S_OK);
    ASSERT_EQ(list->GetCount(), 1);
    EXPECT_EQ(list->GetItem(0)->GetRecord(0)->TargetDataType, 0x00010001u);
}

TEST(ParamListXml, ClassNameAndReadOnlyRules)
{
    // The list is emptied before the class name is looked at.
    const XmlDocPtr wrong = Parse(R"(<Root><TrimoraParams ClassName="TrimoraParam"><Items/></TrimoraParams></Root>)");
    const ComPtr<ITrimoraParams> list = MakeList({DataTypePng});
    EXPECT_EQ(XmlOf(list.Get())->LoadFromChild(RootOf(wrong), nullptr, 0), E_FAIL);
    EXPECT_EQ(list->GetCount(), 0);

    // The flag is set before the entries, which a read-only list then refuses.
    const ComPtr<ITrimoraParams> readOnly = MakeList({DataTypeJpeg});
    // Set after MakeList has added its entry, since a read-only list refuses additions.
    readOnly->SetReadOnly(true);
    const auto file = SaveAndReparse(readOnly.Get());
    EXPECT_EQ(Attribute(xmlFirstElementChild(file.Root()), "IsReadOnly"), "true");
    const ComPtr<ITrimoraParams> loaded = MakeList({});
    ASSERT_EQ(XmlOf(loaded.Get())->LoadFromChild(file.Root(), nullptr, 0), S_OK);
    EXPECT_TRUE(loaded->IsReadOnly());
    EXPECT_EQ(loaded->GetCount(), 0);

    // No "Items": an empty list.
    const XmlDocPtr bare = Parse(R"(<Root><TrimoraParams ClassName="TrimoraParams"/></Root>)");
    // The list is read-only at this point from the load before. Loading into it still works, and
    // the missing IsReadOnly turns the flag off.
    EXPECT_EQ(XmlOf(loaded.Get())->LoadFromChild(RootOf(bare), nullptr, 0), S_OK);
    EXPECT_FALSE(loaded->IsReadOnly());
}

}  // namespace
