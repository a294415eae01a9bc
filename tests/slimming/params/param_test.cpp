/*
 * Checks how Trimora parameter records are created, queried and kept in lists. The helpers go from
 * a plain record to an object made from it and on to a list of such objects, and the tests look at
 * the results through the COM-style interfaces. Creation accepts a record only if its class name
 * and size belong together, and the object then works on its own normalized copy. Lookups in a
 * list build on that copy, so what was stored can differ from what the caller passed in. Pointers
 * returned by GetRecord, GetItem and the find methods are used without being released.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "engine/slimming/params/param_list.h"
#include "trimora/param.h"
#include "trimora/serializable.h"

namespace {

// Fills in the class name together with the size that belongs to it, since creation refuses a pair
// that does not match. A new type of 0 means that none was chosen.
TrimoraParam PlainRecord(TrimoraDataType target, TrimoraDataType newType = 0, int32_t minRate = 5)
{
    TrimoraParam record{};
    record.cbSize = sizeof(TrimoraParam);
    record.ClassName = TrimoraParam_ClassName;
    record.TargetDataType = target;
    record.NewDataType = newType;
    record.TrimoraMinRate = minRate;
    return record;
}

// The parameter is a reference to the base record, but only its address is passed on. A larger
// record can therefore be given here and its cbSize still describes the memory behind the pointer;
// taking the record by value would cut off its extra fields.
ComPtr<ITrimoraParam> MakeParam(const TrimoraParam& record)
{
    ComPtr<ITrimoraParam> param;
    EXPECT_EQ(CreateTrimoraParam(param.Put(), &record), S_OK);
    return param;
}

// The records are added in the order given, which matters to the tests that check which of several
// matches is found.
ComPtr<ITrimoraParams> MakeList(std::initializer_list<TrimoraDataType> targets)
{
    ComPtr<ITrimoraParams> list;
    EXPECT_EQ(CreateTrimoraParams(list.Put(), nullptr), S_OK);
    for (TrimoraDataType target : targets) {
        const TrimoraParam record = PlainRecord(target);
        EXPECT_EQ(list->AddNew(&record, nullptr), S_OK);
    }
    return list;
}

// A lookup that found nothing gives 0xDEAD, so a failed search shows up as a wrong value and not
// as a crash. The pointer is not released here.
TrimoraDataType TargetOf(ITrimoraParam* param) { return param ? param->GetRecord(0)->TargetDataType : 0xDEAD; }

TEST(TrimoraParamRecord, ClassNameExports)
{
    EXPECT_EQ(std::u16string(TrimoraParam_ClassName), u"TrimoraParam");
    EXPECT_EQ(std::u16string(TrimoraParamForImage_ClassName), u"TrimoraParamForImage");
    EXPECT_EQ(std::u16string(TrimoraParamForDocument_ClassName), u"TrimoraParamForDocument");
}

TEST(TrimoraParamRecord, CreationChecksTheRecord)
{
    struct Case {
        const char* what;
        DWORD cbSize;
        const char16_t* className;
        HRESULT expected;
    };
    // Name and size are checked as a pair: each is valid in itself in the rows that swap them, yet
    // the record is refused. The name is compared by its text, so an equal literal at another
    // address passes, while a prefix or a longer name does not.
    const Case cases[] = {
        {"plain", sizeof(TrimoraParam), TrimoraParam_ClassName, S_OK},
        {"image", sizeof(TrimoraParamForImage), TrimoraParamForImage_ClassName, S_OK},
        {"document", sizeof(TrimoraParamForDocument), TrimoraParamForDocument_ClassName, S_OK},
        {"equal text", sizeof(TrimoraParamForImage), u"TrimoraParamForImage", S_OK},
        {"image name, plain size", sizeof(TrimoraParam), TrimoraParamForImage_ClassName, E_INVALIDARG},
        {"plain name, image size", sizeof(TrimoraParamForImage), TrimoraParam_ClassName, E_INVALIDARG},
        {"32-bit size", 64, TrimoraParamForImage_ClassName, E_INVALIDARG},
        {"unknown name", sizeof(TrimoraParam), u"TrimoraParamX", E_INVALIDARG},
        {"name prefix", sizeof(TrimoraParam), u"Trimora", E_INVALIDARG},
        {"no name", sizeof(TrimoraParam), nullptr, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        // One image record is the storage for all rows, whatever kind the row claims, so it must
        // be at least as large as each cbSize that is accepted.
        TrimoraParamForImage record{};
        record.cbSize = c.cbSize;
        record.ClassName = c.className;
        // Starts as a pointer that is neither null nor valid, so the check below proves that a
        // failed creation sets the output to null. Without that, the Release at the end of the
        // loop would go through a bad pointer.
        ITrimoraParam* param = reinterpret_cast<ITrimoraParam*>(1);
        EXPECT_EQ(CreateTrimoraParam(&param, &record), c.expected) << c.what;
        EXPECT_EQ(param != nullptr, c.expected == S_OK) << c.what;
        if (param)
            param->Release();
    }
    const TrimoraParam record = PlainRecord(DataTypeJpeg);
    EXPECT_EQ(CreateTrimoraParam(nullptr, &record), E_INVALIDARG);
    ITrimoraParam* param = nullptr;
    EXPECT_EQ(CreateTrimoraParam(&param, nullptr), E_INVALIDARG);
    EXPECT_EQ(param, nullptr);
}

// The record never points into the caller's memory, and later changes there do not reach it.
TEST(TrimoraParamRecord, KeepsItsOwnCopy)
{
    // The class name lives in a local string on purpose. It is overwritten after the object has
    // been made, as is the width, so a record that still pointed to the caller's memory would show
    // the new values.
    std::u16string name = u"TrimoraParamForDocument";
    TrimoraParamForDocument record{};
    InitDocumentParamRecord(&record);
    // Set after the init call so that the local string replaces whatever name that call stored.
    record.ClassName = name.c_str();
    record.NewImageWidth = 800;
    ComPtr<ITrimoraParam> param = MakeParam(record);
    name.assign(u"overwritten");
    record.NewImageWidth = 1;

    const auto* stored = reinterpret_cast<const TrimoraParamForDocument*>(param->GetRecord(0));
    // This compares addresses, not text: the stored record points to the exported constant, which
    // lives as long as the program.
    EXPECT_EQ(stored->ClassName, TrimoraParamForDocument_ClassName);
    EXPECT_EQ(stored->NewImageWidth, 800u);
    EXPECT_EQ(stored->cbSize, sizeof(TrimoraParamForDocument));
}

// A plain record read as an image record (as the image pass does with any record it gets).
TEST(TrimoraParamRecord, EveryFieldOfTheLargestKindReadsInBounds)
{
    ComPtr<ITrimoraParam> param = MakeParam(PlainRecord(DataTypeJpeg));
    // The cast holds only because the object reserves room for the largest kind and fills the part
    // beyond the plain record with zeros. A zero width or height is then what the reader of a
    // plain record sees.
    const auto* asImage = reinterpret_cast<const TrimoraParamForImage*>(param->GetRecord(0));
    EXPECT_EQ(asImage->NewWidth, 0u);
    EXPECT_EQ(asImage->NewHeight, 0u);
    EXPECT_EQ(asImage->Reserved[3], 0u);
    // The size still says plain, although more bytes can be read behind it.
    EXPECT_EQ(asImage->cbSize, sizeof(TrimoraParam));
}

TEST(TrimoraParamRecord, NewTypeDefaultsToAConcreteTarget)
{
    struct Case {
        TrimoraDataType target, newType, stored;
    };
    // A missing new type is replaced by the target when that names one type, so Bmp with 0 is
    // stored as Bmp. A category is no type to convert to and keeps the 0, and a new type that was
    // given is kept.
    const Case cases[] = {
        {DataTypeBmp, 0, DataTypeBmp},
        {DataTypeImageCategory, 0, 0},
        {DataTypeJpeg, DataTypePng, DataTypePng},
        {DataTypeAny, 0, DataTypeAny},
        {0, 0, 0},
    };
    for (const Case& c : cases) {
        ComPtr<ITrimoraParam> param = MakeParam(PlainRecord(c.target, c.newType));
        EXPECT_EQ(param->GetRecord(0)->NewDataType, c.stored) << std::hex << c.target;
    }
    // With no new type stored, or with DataTypeAny, the answer is the type passed in, so the data
    // keeps its type. A concrete stored type is returned whatever is passed in.
    ComPtr<ITrimoraParam> category = MakeParam(PlainRecord(DataTypeImageCategory));
    EXPECT_EQ(category->GetNewDataType(DataTypePng), DataTypePng);
    ComPtr<ITrimoraParam> any = MakeParam(PlainRecord(DataTypeJpeg, DataTypeAny));
    EXPECT_EQ(any->GetNewDataType(DataTypeGif), DataTypeGif);
    ComPtr<ITrimoraParam> bmp = MakeParam(PlainRecord(DataTypeBmp));
    EXPECT_EQ(bmp->GetNewDataType(DataTypeGif), DataTypeBmp);
}

TEST(TrimoraParamRecord, GetRecordByTypeCode)
{
    ComPtr<ITrimoraParam> jpeg = MakeParam(PlainRecord(DataTypeJpeg));
    const TrimoraParam* record = jpeg->GetRecord(0);
    ASSERT_NE(record, nullptr);
    // The argument works as a filter on the record's target. Zero, any type, the category that
    // contains the target and the target itself all return the same record; another type or
    // category returns null.
    EXPECT_EQ(jpeg->GetRecord(DataTypeAny), record);
    EXPECT_EQ(jpeg->GetRecord(DataTypeImageCategory), record);
    EXPECT_EQ(jpeg->GetRecord(DataTypeJpeg), record);
    EXPECT_EQ(jpeg->GetRecord(DataTypePng), nullptr);
    EXPECT_EQ(jpeg->GetRecord(DataTypePdfCategory), nullptr);
}

TEST(TrimoraParamRecord, EnoughReduction)
{
    constexpr UINT64 kUnknown = ~UINT64{0};
    struct Case {
        UINT64 original, output;
        int32_t minRate;
        int32_t rate;
        bool enough;
    };
    // The rate is 100 minus the output's share in whole percent, rounded down. 951 of 1000 is
    // 95.1, cut to 95, so the rate is 5 and just enough, while 960 gives 4. Growth makes it
    // negative: 1500 of 1000 gives -50. By the same rule a saving of one byte on a huge file
    // counts as 1, and a rate too low for 32 bits stops at INT32_MIN.
    const Case cases[] = {
        {1000, 950, 5, 5, true},
        {1000, 951, 5, 5, true},
        {1000, 960, 5, 4, false},
        {1000, 1000, 5, 0, false},
        {1000, 1000, 0, 0, true},
        {1000, 1500, 0, -50, false},
        {1000, 0, 100, 100, true},
        // Unknown or zero sizes are never enough, whatever the minimum.
        {0, 10, INT32_MIN, 0, false},
        {kUnknown, 10, INT32_MIN, 0, false},
        {1000, kUnknown, INT32_MIN, 0, false},
        {1000000, kUnknown, 5, 0, false},
        // Sizes whose product with 100 does not fit 64 bits.
        {kUnknown - 1, kUnknown - 2, 0, 1, true},
        {1, UINT64{1} << 40, -1000, INT32_MIN, false},
    };
    for (const Case& c : cases) {
        ComPtr<ITrimoraParam> param = MakeParam(PlainRecord(DataTypeJpeg, 0, c.minRate));
        // The odd starting value shows that the rate is written in each case, and is 0 when a size
        // is unknown.
        int32_t rate = 12345;
        EXPECT_EQ(param->IsEnoughReduction(c.original, c.output, &rate), c.enough) << c.original << " " << c.output;
        EXPECT_EQ(rate, c.rate) << c.original << " " << c.output;
        // The rate output may be null, and the decision is the same without it.
        EXPECT_EQ(param->IsEnoughReduction(c.original, c.output, nullptr), c.enough);
    }
}

TEST(TrimoraParamObject, AnswersItsInterfacesAndBothPersistenceForms)
{
    ComPtr<ITrimoraParam> param = MakeParam(PlainRecord(DataTypeJpeg));
    ComPtr<IUnknown> unknown;
    EXPECT_EQ(param->QueryInterface(IID_IUnknown, unknown.PutVoid()), S_OK);
    ComPtr<ITrimoraSerializable> text;
    ASSERT_EQ(param->QueryInterface(IID_ITrimoraSerializable, text.PutVoid()), S_OK);
    ComPtr<IMemoryData> out;
    EXPECT_EQ(text->Serialize(out.Put(), 0), S_OK);
    EXPECT_TRUE(out);
    ComPtr<ITrimoraXmlSerializable> xml;
    ASSERT_EQ(param->QueryInterface(IID_ITrimoraXmlSerializable, xml.PutVoid()), S_OK);
    EXPECT_STREQ(xml->GetElementName(), "TrimoraParam");

    // Pointing the variable at itself gives a known value that is not null. An interface the
    // object lacks is answered with E_NOTIMPL and the output is left alone, so callers must look
    // at the result and not at the pointer.
    void* other = &other;
    EXPECT_EQ(param->QueryInterface(IID_ITrimoraParams, &other), E_NOTIMPL);
    EXPECT_EQ(other, &other);
    // The other interfaces hold references to the same object and have to go first; only then does
    // one reference remain and AddRef return 2.
    unknown.Reset();
    text.Reset();
    xml.Reset();
    EXPECT_EQ(param->AddRef(), 2u);
    EXPECT_EQ(param->Release(), 1u);
}

TEST(TrimoraParamList, FindByTypePrefersAnExactRecord)
{
    // The category comes first in the list, so returning the first match would give the wrong
    // record for Jpeg. The second argument allows a wider match: Bmp is found through its category
    // only when it is true, and Pdf, which lies outside that category, is not found at all.
    ComPtr<ITrimoraParams> list = MakeList({DataTypeImageCategory, DataTypeJpeg});
    EXPECT_EQ(TargetOf(list->FindByType(DataTypeJpeg, false)), DataTypeJpeg);
    EXPECT_EQ(TargetOf(list->FindByType(DataTypeJpeg, true)), DataTypeJpeg);
    EXPECT_EQ(TargetOf(list->FindByType(DataTypeBmp, true)), DataTypeImageCategory);
    EXPECT_EQ(list->FindByType(DataTypeBmp, false), nullptr);
    EXPECT_EQ(list->FindByType(DataTypePdf, true), nullptr);
}

TEST(TrimoraParamList, FindByTypeFallsBackToAnyTypeInACategoryThenToAnyData)
{
    // The search also works from the wide to the narrow: asking for the image category finds the
    // Jpeg record inside it. Pdf finds nothing until a record for any data is added, and that
    // record is also the one GetDefault returns.
    ComPtr<ITrimoraParams> list = MakeList({DataTypeJpeg});
    EXPECT_EQ(TargetOf(list->FindByType(DataTypeImageCategory, true)), DataTypeJpeg);
    EXPECT_EQ(list->FindByType(DataTypePdf, true), nullptr);
    EXPECT_EQ(list->GetDefault(), nullptr);

    const TrimoraParam any = PlainRecord(DataTypeAny);
    ASSERT_EQ(list->AddNew(&any, nullptr), S_OK);
    EXPECT_EQ(TargetOf(list->FindByType(DataTypePdf, true)), DataTypeAny);
    EXPECT_EQ(list->FindByType(DataTypePdf, false), nullptr);
    EXPECT_EQ(TargetOf(list->GetDefault()), DataTypeAny);
}

TEST(TrimoraParamList, FindExactComparesTheStoredNewType)
{
    // The Png record was added without a new type and was stored with Png, so searching for 0
    // misses it. The category record did keep its 0.
    ComPtr<ITrimoraParams> list = MakeList({DataTypeImageCategory, DataTypePng});
    EXPECT_EQ(TargetOf(list->FindExact(DataTypePng, DataTypePng)), DataTypePng);
    EXPECT_EQ(list->FindExact(DataTypePng, 0), nullptr);
    EXPECT_EQ(TargetOf(list->FindExact(DataTypeImageCategory, 0)), DataTypeImageCategory);
}

TEST(TrimoraParamList, ReadOnlyBlocksOnlyAddingOperations)
{
    // The records to add come from a second list, because the flag is a property of one list and
    // not of the objects in it.
    ComPtr<ITrimoraParams> source = MakeList({DataTypeJpeg, DataTypePng});
    ComPtr<ITrimoraParams> list = MakeList({DataTypePdf});
    list->SetReadOnly(true);
    EXPECT_TRUE(list->IsReadOnly());

    EXPECT_EQ(list->Add(source->GetItem(0)), E_FAIL);
    const TrimoraParam record = PlainRecord(DataTypeGif);
    // Preset to a value that is not null to show that the refused call clears it.
    ITrimoraParam* added = reinterpret_cast<ITrimoraParam*>(1);
    EXPECT_EQ(list->AddNew(&record, &added), E_FAIL);
    EXPECT_EQ(added, nullptr);
    // Insert is reached through the concrete class and returns a position, so a refusal is -1 and
    // not an error code.
    EXPECT_EQ(static_cast<CTrimoraParams*>(list.Get())->Insert(source->GetItem(0), -1, 0, nullptr), -1);
    EXPECT_EQ(list->GetCount(), 1);

    // Read-only does not mean frozen: copying from another list, removing and clearing still work.
    // AddFrom and Remove return the number of entries they added or removed.
    EXPECT_EQ(list->AddFrom(source.Get(), 0), 2);
    EXPECT_EQ(list->GetCount(), 3);
    EXPECT_EQ(list->Remove(source->GetItem(1), 0), 1);
    EXPECT_EQ(list->GetCount(), 2);
    list->Clear();
    EXPECT_EQ(list->GetCount(), 0);
}

TEST(TrimoraParamList, AddingAndHoldingReferences)
{
    ComPtr<ITrimoraParam> first = MakeParam(PlainRecord(DataTypeJpeg));
    ComPtr<ITrimoraParams> list;
    ASSERT_EQ(CreateTrimoraParams(list.Put(), first.Get()), S_OK);
    EXPECT_EQ(list->GetItem(0), first.Get());
    EXPECT_EQ(first->AddRef(), 3u);  // the test, the list and this call
    first->Release();

    const TrimoraParam record = PlainRecord(DataTypePng);
    ComPtr<ITrimoraParam> added;
    ASSERT_EQ(list->AddNew(&record, added.Put()), S_OK);
    EXPECT_EQ(list->GetItem(1), added.Get());
    EXPECT_EQ(list->Find(added.Get(), 0), 1);

    // The size now belongs to another kind than the name, so no object is made. The output ends up
    // empty, but the record added before stays in the list, as the count of 2 below confirms.
    TrimoraParam bad = record;
    bad.cbSize = sizeof(TrimoraParamForImage);
    EXPECT_EQ(list->AddNew(&bad, added.Put()), E_INVALIDARG);
    EXPECT_FALSE(added);
    EXPECT_EQ(list->AddNew(nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(list->Add(nullptr), E_INVALIDARG);
    EXPECT_EQ(list->GetCount(), 2);

    // An index past the end or below zero gives null, so a loop may run until it gets null.
    EXPECT_EQ(list->GetItem(2), nullptr);
    EXPECT_EQ(list->GetItem(-1), nullptr);
    EXPECT_EQ(list->AddFrom(list.Get(), 0), 2);  // into itself: ends after the elements it had
    EXPECT_EQ(list->GetCount(), 4);
    EXPECT_EQ(CreateTrimoraParams(nullptr, nullptr), E_INVALIDARG);
}

TEST(TrimoraParamList, AnswersItsInterfaces)
{
    ComPtr<ITrimoraParams> list = MakeList({});
    ComPtr<ITrimoraXmlSerializable> xml;
    ASSERT_EQ(list->QueryInterface(IID_ITrimoraXmlSerializable, xml.PutVoid()), S_OK);
    EXPECT_STREQ(xml->GetElementName(), "TrimoraParams");
    ComPtr<ITrimoraParams> self;
    EXPECT_EQ(list->QueryInterface(IID_ITrimoraParams, self.PutVoid()), S_OK);
    EXPECT_EQ(self.Get(), list.Get());
    // A list does not answer to the interface of a single record, and as with the record object a
    // refused query leaves the output unchanged.
    void* other = &other;
    EXPECT_EQ(list->QueryInterface(IID_ITrimoraParam, &other), E_NOTIMPL);
    EXPECT_EQ(other, &other);
}

}  // namespace
