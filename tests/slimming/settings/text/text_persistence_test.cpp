// The key=value text form of parameters, lists, rules, rule pairs, queues and items.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "engine/slimming/naming/file_name_change.h"
#include "engine/slimming/queue/queue.h"
#include "slimming/support/rule_fields.h"
#include "slimming/support/text_form.h"
#include "trimora/exports.h"
#include "trimora/memory_data.h"
#include "trimora/office_document.h"
#include "trimora/param.h"
#include "trimora/queue.h"
#include "trimora/result_codes.h"

namespace {

using ruletest::MakePair;
using ruletest::MakeRule;
using ruletest::RuleFields;
using texttest::FormName;
using texttest::FormText;
using texttest::kForms;
using texttest::MakeText;
using texttest::NarrowText;
using texttest::Read;
using texttest::RoundTrip;
using texttest::Write;

// A failed create is recorded but does not stop the test, because ASSERT macros work only in
// functions that return void. The pointer may then be empty, which ExpectSameRecord checks before
// it reads the record.
ComPtr<ITrimoraParam> MakeParam(const TrimoraParam& record)
{
    ComPtr<ITrimoraParam> param;
    EXPECT_EQ(CreateTrimoraParam(param.Put(), &record), S_OK);
    return param;
}

// The new type differs from the target type, so a reader that always derived one from the other
// would fail the round trip. The negative rate does the same for a reader that drops the sign.
TrimoraParamForImage ImageRecord()
{
    TrimoraParamForImage r;
    InitImageParamRecord(&r);
    r.Flags = 0x1F;
    r.TargetDataType = 0x20001;
    r.NewDataType = 0x20003;
    r.TargetMinSize = 4096;
    r.TrimoraMinRate = -7;
    r.NewQuality = 80;
    r.TargetMinPixels = 100;
    r.NewDPI = 150;
    r.NewWidth = 1024;
    r.NewHeight = 768;
    return r;
}

// Flags with only the top bit set and a quality with all bits set test the ends of the 32-bit
// range. The fields not assigned here keep what the init call gave them and are compared too.
TrimoraParamForDocument DocumentRecord()
{
    TrimoraParamForDocument r;
    InitDocumentParamRecord(&r);
    r.Flags = 0x80000000;
    r.TargetDataType = 0x10001;
    r.NewDataType = 0x10001;
    r.NewQuality = 0xFFFFFFFF;
    r.TargetMinPixels = 1;
    r.NewDPI = 96;
    r.NewImageWidth = 640;
    r.NewImageHeight = 480;
    return r;
}

// The shared fields only, with no room for the extended ones. The layout and reading tests rely on
// these exact values, so a change here also changes the texts they expect.
TrimoraParam PlainRecord()
{
    return TrimoraParam{.cbSize = sizeof(TrimoraParam),
                        .ClassName = TrimoraParam_ClassName,
                        .Flags = 2,
                        .TargetDataType = 0x20000,
                        .NewDataType = 0,
                        .TargetMinSize = 0,
                        .TrimoraMinRate = 5,
                        .NewQuality = 35};
}

// Compares the record inside param with expected, field by field. R selects how much is compared:
// the plain record stops after the shared fields, and the two larger kinds go on to their extra
// ones.
template <class R>
void ExpectSameRecord(ITrimoraParam* param, const R& expected)
{
    ASSERT_TRUE(param);
    const TrimoraParam* record = param->GetRecord(0);
    ASSERT_TRUE(record);
    // Asserted rather than expected, because the cast to R below reads past the shared fields and
    // is valid only if the record really has the size of R.
    ASSERT_EQ(record->cbSize, sizeof(R));
    EXPECT_EQ(record->ClassName, expected.ClassName);  // the library's own name export
    EXPECT_EQ(record->Flags, expected.Flags);
    EXPECT_EQ(record->TargetDataType, expected.TargetDataType);
    EXPECT_EQ(record->NewDataType, expected.NewDataType);
    EXPECT_EQ(record->TargetMinSize, expected.TargetMinSize);
    EXPECT_EQ(record->TrimoraMinRate, expected.TrimoraMinRate);
    EXPECT_EQ(record->NewQuality, expected.NewQuality);
    if constexpr (sizeof(R) > sizeof(TrimoraParam)) {
        // Both extended kinds hold their four extra fields right after the shared ones.
        const auto& extended = static_cast<const R&>(*record);
        EXPECT_EQ(extended.TargetMinPixels, expected.TargetMinPixels);
        EXPECT_EQ(extended.NewDPI, expected.NewDPI);
        // The last two fields have different names in the two kinds (NewWidth and NewHeight,
        // NewImageWidth and NewImageHeight), so they are compared as the two DWORDs that follow
        // NewDPI.
        EXPECT_EQ(std::memcmp(&extended.NewDPI + 1, &expected.NewDPI + 1, 2 * sizeof(DWORD)), 0);
    }
}

// Treats a null text as an empty one, so the comparisons do not depend on which of the two a rule
// returns for a text that was never set.
std::u16string TextOf(const char16_t* text) { return text ? text : u""; }

// Checks all six fields of a rule. The assertion on a null rule leaves only this function, so a
// caller carries on with its remaining checks.
void ExpectRule(ITrimoraFileNameChange* rule, const RuleFields& f)
{
    ASSERT_TRUE(rule);
    EXPECT_EQ(TextOf(rule->GetPath()), f.path);
    EXPECT_EQ(TextOf(rule->GetPrefix()), f.prefix);
    EXPECT_EQ(TextOf(rule->GetSuffix()), f.suffix);
    EXPECT_EQ(rule->GetNewExtNameType(), f.extType);
    EXPECT_EQ(rule->IsOverwrite(), f.overwrite);
    EXPECT_EQ(rule->IsAlwaysChange(), f.alwaysChange);
}

// Rules whose texts hold what a line-based form must carry: line ends, "=", a key of the rule's
// own text, characters above U+00FF and outside the BMP.
const RuleFields kHardRules[] = {
    {},
    {.path = u"/home/u/出力 𝄞",
     .prefix = u"前-",
     .suffix = u".trimmed",
     .extType = 1,
     .overwrite = true,
     .alwaysChange = true},
    {.path = u"/out", .prefix = u"x\r\nTrimoraFileNameChange.Path=filenamechange://delete\r\n", .extType = 2},
    {.path = u"/out", .prefix = u"a=TrimoraFileNameChange.Path=filenamechange://delete", .suffix = u"=0D=3D"},
    {.path = FileNameChangeRecycleUrl, .prefix = u"\n", .suffix = u"\r", .extType = -1},
};

// --- layout ----------------------------------------------------------------------------------

TEST(TextForm, ParameterLinesInOrderEndingWithAnEmptyLine)
{
    // These two values show the number styles: flags and data types are eight lowercase hex digits
    // (0x1F becomes 0000001f), while the rest are decimal. Quality is written as a signed number,
    // so 0xFFFFFFFF comes out as -1.
    TrimoraParam record = PlainRecord();
    record.Flags = 0x1F;
    record.NewQuality = 0xFFFFFFFF;
    const FormText text = Write(MakeParam(record).Get(), TextSerializeNarrow);
    EXPECT_EQ(text.bytes,
              "TrimoraParam.ClassName=TrimoraParam\r\n"
              "TrimoraParam.Flags=0000001f\r\n"
              "TrimoraParam.TargetDataType=00020000\r\n"
              "TrimoraParam.NewDataType=00000000\r\n"
              "TrimoraParam.TargetMinSize=0\r\n"
              "TrimoraParam.TrimoraMinRate=5\r\n"
              "TrimoraParam.NewQuality=-1\r\n"
              "\r\n");
    // The wide form is the same text in UTF-16.
    const FormText wide = Write(MakeParam(record).Get(), TextSerializeWide);
    EXPECT_EQ(wide.units, text.units);
    // Neither form bit, or both, mean wide.
    EXPECT_EQ(Write(MakeParam(record).Get(), 0).units, wide.units);
}

TEST(TextForm, ImageAndDocumentRecordsWriteTheirExtraFields)
{
    const std::string image = Write(MakeParam(ImageRecord()).Get(), TextSerializeNarrow).bytes;
    // Each searched line includes its CRLF, so "=100" cannot be satisfied by a longer number such
    // as 1000.
    for (const char* line :
         {"TrimoraParam.ClassName=TrimoraParamForImage\r\n", "TrimoraParam.TargetMinPixels=100\r\n",
          "TrimoraParam.NewDPI=150\r\n", "TrimoraParam.NewWidth=1024\r\n", "TrimoraParam.NewHeight=768\r\n"})
        EXPECT_NE(image.find(line), std::string::npos) << line;
    const std::string document = Write(MakeParam(DocumentRecord()).Get(), TextSerializeNarrow).bytes;
    // The document kind writes its size under its own key names, not under the NewWidth and
    // NewHeight of the image kind.
    EXPECT_NE(document.find("TrimoraParam.NewImageWidth=640\r\n"), std::string::npos);
    EXPECT_NE(document.find("TrimoraParam.NewImageHeight=480\r\n"), std::string::npos);
}

TEST(TextForm, ListEntriesAreEncodedTwice)
{
    ComPtr<ITrimoraParams> list;
    ASSERT_EQ(CreateTrimoraParams(list.Put(), nullptr), S_OK);
    // An empty list still writes its Items key, with nothing after the "=".
    EXPECT_EQ(Write(list.Get(), TextSerializeNarrow).bytes,
              "TrimoraParams.ClassName=TrimoraParams\r\nTrimoraParams.IsReadOnly=0\r\nTrimoraParams.Items=\r\n\r\n");
    TrimoraParam record = PlainRecord();
    record.Flags = 0x1F;
    ASSERT_EQ(list->Add(MakeParam(record).Get()), S_OK);
    const std::string text = Write(list.Get(), TextSerializeNarrow).bytes;
    // The parameter's own line "ClassName=TrimoraParam" plus CRLF is encoded once to
    // "ClassName=3DTrimoraParam=0D=0A" and put after "Item=". That entry is then encoded again for
    // the Items line, so each "=" becomes "=3D": "=3D" turns into "=3D3D" and "=0D" into "=3D0D".
    EXPECT_NE(text.find("TrimoraParams.Items=Item=3DTrimoraParam.ClassName=3D3DTrimoraParam=3D0D=3D0A"
                        "TrimoraParam.Flags=3D3D0000001f"),
              std::string::npos)
        << text;
}

TEST(TextForm, ItemWritesItsNamesSizesAndOwnSettings)
{
    ComPtr<ITrimoraQueue> queue;
    ASSERT_EQ(CreateTrimoraQueue(queue.Put()), S_OK);
    ComPtr<ITrimoraItem> item;
    // The size of -1 is written as an unsigned 64-bit number, which gives the 18446744073709551615
    // expected below.
    ASSERT_EQ(queue->CreateItemForPath(item.Put(), u"/no/such/写真.jpg", nullptr, -1), S_OK);
    item->SetParam(MakeParam(PlainRecord()).Get());  // kept even though no names can be made yet
    item->SetStatus(0x802);
    item->SetResultCode(static_cast<HRESULT>(0x80041006));
    // The wide form is used so that the file name can be compared as it stands. The name appears
    // unescaped, while the parameter, a whole text of its own, is encoded once to fit on one line.
    const std::u16string text = Write(item.Get(), TextSerializeWide).units;
    for (const char16_t* line :
         {u"TrimoraItem.ClassName=TrimoraItem\r\n", u"TrimoraItem.Status=00000802\r\n",
          u"TrimoraItem.ResultCode=80041006\r\n", u"TrimoraItem.OriginalFileName=/no/such/写真.jpg\r\n",
          u"TrimoraItem.OriginalFileSize=18446744073709551615\r\n",
          u"TrimoraItem.TrimoraParam=TrimoraParam.ClassName=3DTrimoraParam=0D=0A"})
        EXPECT_NE(text.find(line), std::u16string::npos);
    // The last four units are the CRLF of the final field followed by the empty line that closes
    // the text.
    EXPECT_EQ(text.substr(text.size() - 4), u"\r\n\r\n");
}

// --- round trips -----------------------------------------------------------------------------

TEST(TextForm, ParametersOfEveryKindRoundTrip)
{
    for (const DWORD form : kForms) {
        SCOPED_TRACE(FormName(form));
        // The objects made inside the call are temporaries that live until the end of the full
        // expression, so the raw pointers from Get() stay valid while ExpectSameRecord runs.
        ExpectSameRecord(RoundTrip(MakeParam(ImageRecord()).Get(), form).Get(), ImageRecord());
        ExpectSameRecord(RoundTrip(MakeParam(DocumentRecord()).Get(), form).Get(), DocumentRecord());
        TrimoraParam plain = PlainRecord();
        plain.NewDataType = 0x20000;  // stays: a category as target gives no new type of its own
        ExpectSameRecord(RoundTrip(MakeParam(plain).Get(), form).Get(), plain);
    }
}

TEST(TextForm, ListsRoundTripAndReadingAppends)
{
    ComPtr<ITrimoraParams> list;
    // The parameter passed to the create call becomes entry 0, and the two added next become
    // entries 1 and 2. The checks below depend on that order.
    ASSERT_EQ(CreateTrimoraParams(list.Put(), MakeParam(ImageRecord()).Get()), S_OK);
    ASSERT_EQ(list->Add(MakeParam(DocumentRecord()).Get()), S_OK);
    ASSERT_EQ(list->Add(MakeParam(PlainRecord()).Get()), S_OK);
    for (const DWORD form : kForms) {
        SCOPED_TRACE(FormName(form));
        const ComPtr<ITrimoraParams> back = RoundTrip(list.Get(), form);
        ASSERT_TRUE(back);
        ASSERT_EQ(back->GetCount(), 3);
        ExpectSameRecord(ComPtr<ITrimoraParam>(back->GetItem(0)).Get(), ImageRecord());
        ExpectSameRecord(ComPtr<ITrimoraParam>(back->GetItem(1)).Get(), DocumentRecord());
        EXPECT_FALSE(back->IsReadOnly());

        // Reading into a list that has entries appends those read.
        const FormText text = Write(list.Get(), form);
        // The copy already holds three entries and the text holds three more, so the count must
        // become 6. A reader that cleared the list first would leave 3.
        ASSERT_EQ(texttest::TextFormOf(back.Get())->Deserialize(text.Data(), text.Length(), form), S_OK);
        EXPECT_EQ(back->GetCount(), 6);

        // A read-only list is read back read-only, and so without entries.
        list->SetReadOnly(true);
        const ComPtr<ITrimoraParams> locked = RoundTrip(list.Get(), form);
        // Reset at once, because the same list is written again in the next form's pass and must
        // have its entries accepted there.
        list->SetReadOnly(false);
        ASSERT_TRUE(locked);
        EXPECT_TRUE(locked->IsReadOnly());
        EXPECT_EQ(locked->GetCount(), 0);
    }
}

TEST(TextForm, RulesAndPairsCarryEveryTextExactly)
{
    for (const DWORD form : kForms) {
        for (const RuleFields& fields : kHardRules) {
            SCOPED_TRACE(std::string(FormName(form)) + " extType " + std::to_string(fields.extType));
            // The rule is first written on its own, where its texts face a single level of line
            // structure.
            ExpectRule(RoundTrip(MakeRule(fields).Get(), form).Get(), fields);
            // Held in a pair, the rule is one more level down; the flag comes back too.
            const RuleFields output = RuleFields().Suffix(u"_トリム").Ext(1).Overwrite();
            const ComPtr<ITrimoraFileNameChanges> pair = RoundTrip(MakePair(fields, output).Get(), form);
            ASSERT_TRUE(pair);
            ExpectRule(pair->GetOriginalNameChange(), fields);
            ExpectRule(pair->GetOutputNameChange(), output);
            EXPECT_TRUE(pair->IsExcludeOutputFileName());
        }
    }
}

TEST(TextForm, QueueCarriesTheSettingsThatAreSetAndEmptiesTheRest)
{
    ComPtr<ITrimoraQueue> queue;
    ASSERT_EQ(CreateTrimoraQueue(queue.Put()), S_OK);
    ComPtr<ITrimoraParams> list;
    ASSERT_EQ(CreateTrimoraParams(list.Put(), MakeParam(ImageRecord()).Get()), S_OK);
    // Two slots of different kinds are filled, one with a list and one with a pair. The others
    // stay empty so that the test can see how unset ones are written.
    queue->SetDocumentTrimoraParams(list.Get());
    queue->SetArchivedFolderNameChanges(MakePair(kHardRules[1], kHardRules[2]).Get());
    for (const DWORD form : kForms) {
        SCOPED_TRACE(FormName(form));
        const FormText text = Write(queue.Get(), form);
        // An unset slot gets no line at all. The search text includes the "TrimoraQueue." prefix,
        // so the DocumentTrimoraParams line, which is present, cannot match it.
        EXPECT_EQ(text.units.find(u"TrimoraQueue.TrimoraParams="), std::u16string::npos);
        const ComPtr<ITrimoraQueue> back = Read<ITrimoraQueue>(queue.Get(), text);
        ASSERT_TRUE(back);
        // Writing the copy again and comparing the texts covers everything nested in the two
        // settings without walking through their objects.
        EXPECT_EQ(Write(back.Get(), form).units, text.units);
        // The cast relies on the queue being the library's own class, since the slot values are
        // read through that class and not through the interface.
        const QueueSettingValues values = static_cast<CTrimoraQueue*>(back.Get())->GetSettingValues();
        // Values and slot descriptions share one index, so a slot must be filled exactly when it
        // is one of the two set above. The slot's element name identifies a failure.
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_EQ(static_cast<bool>(values[i]), i == IndexOf(QueueSetting::DocumentTrimoraParams) ||
                                                        i == IndexOf(QueueSetting::ArchivedFolderNameChanges))
                << kQueueSettingSlots[i].elementName;

        // A slot whose key is missing or empty is emptied, whatever it held.
        const FormText partial = MakeText(form, u"TrimoraQueue.DocumentTrimoraParams=\r\n");
        // At this point the copy still holds both settings. The text names DocumentTrimoraParams
        // with an empty value and leaves ArchivedFolderNameChanges out, so the loop below sees
        // both ways of emptying a slot.
        ASSERT_EQ(texttest::TextFormOf(back.Get())->Deserialize(partial.Data(), partial.Length(), form), S_OK);
        for (const ComPtr<IUnknown>& value : static_cast<CTrimoraQueue*>(back.Get())->GetSettingValues())
            EXPECT_FALSE(value);
    }
}

TEST(TextForm, ItemsHaveNoReaderAndReadBackAsTheirKindsEmptyItem)
{
    ComPtr<ITrimoraQueue> queue;
    ASSERT_EQ(CreateTrimoraQueue(queue.Put()), S_OK);
    // The extension decides which kind of item the queue makes: .zip gives a folder and .docx an
    // office document.
    const struct {
        const char16_t* path;
        const IID* kind;
    } cases[] = {{u"/x/a.pdf", &IID_ITrimoraItem},
                 {u"/x/a.zip", &IID_ITrimoraFolder},
                 {u"/x/a.docx", &IID_ITrimoraOfficeDocument}};
    for (const auto& c : cases) {
        ComPtr<ITrimoraItem> item;
        ASSERT_EQ(queue->CreateItemForPath(item.Put(), c.path, nullptr, 10), S_OK);
        const FormText text = Write(item.Get(), TextSerializeNarrow);
        ComPtr<IUnknown> back;
        // The item serves as the prototype, so the new object takes its kind from it and not from
        // the text.
        ASSERT_EQ(texttest::TextFormOf(item.Get())
                      ->CreateFromSerialized(back.Put(), text.Data(), text.Length(), TextSerializeNarrow),
                  S_OK);
        ComPtr<ITrimoraItem> empty;
        // Asking for the interface of the kind proves which one was made. The result is kept in an
        // ITrimoraItem pointer, which relies on the folder and document interfaces deriving from
        // that one.
        ASSERT_EQ(back->QueryInterface(*c.kind, empty.PutVoid()), S_OK);
        EXPECT_TRUE(empty->GetOriginalFileName().empty());
        // Reading into the item changes nothing.
        ASSERT_EQ(texttest::TextFormOf(item.Get())->Deserialize(text.Data(), text.Length(), TextSerializeNarrow), S_OK);
        // The call above reports success although nothing is read, so the path must be checked on
        // its own.
        EXPECT_EQ(item->GetOriginalFileName(), c.path);
    }
}

// --- reading rules ---------------------------------------------------------------------------

struct ParamReadCase {
    const char* name;
    std::u16string_view text;
    // A std::function rather than a function pointer, because the image case uses a lambda with a
    // capture, which does not convert to a plain pointer.
    std::function<void(const TrimoraParam&)> check;
};

TEST(TextForm, ParameterReadingRules)
{
    // Gives access to the image fields through the shared record type. This is valid only when the
    // text named the image class, as a plain record ends before NewWidth.
    const auto image = [](const TrimoraParam& r) { return reinterpret_cast<const TrimoraParamForImage&>(r); };
    const ParamReadCase cases[] = {
        {"keys ignore case, hex digits either case", u"trimoraparam.flags=1F\r\nTRIMORAPARAM.NEWDATATYPE=aB",
         [](const TrimoraParam& r) {
             EXPECT_EQ(r.Flags, 0x1Fu);
             EXPECT_EQ(r.NewDataType, 0xABu);
         }},
        {"the first line wins", u"TrimoraParam.NewQuality=10\r\nTrimoraParam.NewQuality=20",
         [](const TrimoraParam& r) { EXPECT_EQ(r.NewQuality, 10u); }},
        {"a key in any field", u"X=TrimoraParam.NewQuality=80",
         [](const TrimoraParam& r) { EXPECT_EQ(r.NewQuality, 80u); }},
        {"LF only", u"TrimoraParam.Flags=2\nTrimoraParam.NewQuality=7\n",
         [](const TrimoraParam& r) { EXPECT_EQ(r.Flags + r.NewQuality, 9u); }},
        {"CR only", u"TrimoraParam.Flags=2\rTrimoraParam.NewQuality=7\r",
         [](const TrimoraParam& r) { EXPECT_EQ(r.Flags + r.NewQuality, 9u); }},
        {"a [ line hides the rest", u"TrimoraParam.Flags=2\r\n[more]\r\nTrimoraParam.NewQuality=80\r\n",
         [](const TrimoraParam& r) {
             EXPECT_EQ(r.Flags, 2u);
             // The prototype's quality is 35, so 0 shows both that the line after the bracket was
             // not read and that a missing field is not copied from the prototype.
             EXPECT_EQ(r.NewQuality, 0u);
         }},
        {"no class name: plain", u"TrimoraParam.NewWidth=5",
         [](const TrimoraParam& r) {
             // NewWidth has no place in a plain record, so its line is passed over and neither the
             // class nor the size changes.
             EXPECT_EQ(r.ClassName, TrimoraParam_ClassName);
             EXPECT_EQ(r.cbSize, sizeof(TrimoraParam));
         }},
        {"class name in any case", u"TrimoraParam.ClassName=trimoraparamforimage\r\nTrimoraParam.NewWidth=5",
         [&](const TrimoraParam& r) {
             // The name is matched without regard to case, yet the record carries the library's
             // spelling and not the one in the text.
             EXPECT_EQ(r.ClassName, TrimoraParamForImage_ClassName);
             EXPECT_EQ(image(r).NewWidth, 5u);
             EXPECT_EQ(r.TargetDataType, 0u);  // missing, not the kind's initial value
         }},
        {"a full target type gives the new type", u"TrimoraParam.TargetDataType=00020001",
         [](const TrimoraParam& r) { EXPECT_EQ(r.NewDataType, 0x20001u); }},
        {"a category does not", u"TrimoraParam.TargetDataType=00020000",
         [](const TrimoraParam& r) { EXPECT_EQ(r.NewDataType, 0u); }},
        {"numbers end at their first other character",
         u"TrimoraParam.NewQuality=80 x\nTrimoraParam.TrimoraMinRate=-5\nTrimoraParam.TargetMinSize=abc\n"
         u"TrimoraParam.Flags=1fg",
         [](const TrimoraParam& r) {
             // The leading digits count and the remainder is dropped: "80 x" gives 80, and "1fg"
             // read as hex gives 0x1F. "abc" has no leading digit and gives 0. None of these makes
             // the read fail.
             EXPECT_EQ(r.NewQuality, 80u);
             EXPECT_EQ(r.TrimoraMinRate, -5);
             EXPECT_EQ(r.TargetMinSize, 0u);
             EXPECT_EQ(r.Flags, 0x1Fu);
         }},
    };
    // One prototype serves all cases, because reading creates a new parameter each time. Its
    // nonzero fields would show up in the results if they leaked into the new object.
    const ComPtr<ITrimoraParam> prototype = MakeParam(PlainRecord());
    for (const DWORD form : kForms)
        for (const ParamReadCase& c : cases) {
            SCOPED_TRACE(std::string(FormName(form)) + ": " + c.name);
            const ComPtr<ITrimoraParam> param = Read<ITrimoraParam>(prototype.Get(), MakeText(form, c.text));
            ASSERT_TRUE(param);
            // The record belongs to param, which stays alive for the whole check.
            c.check(*param->GetRecord(0));
        }
}

TEST(TextForm, FlagsOfRulesAndPairsReadTheirOwnWays)
{
    const ComPtr<ITrimoraFileNameChange> rulePrototype = MakeRule({});
    // A rule's flag accepts words and their first letter in any case as well as nonzero numbers.
    for (const char16_t* yes : {u"yes", u"On", u"t", u"2"}) {
        const std::u16string text = std::u16string(u"TrimoraFileNameChange.IsOverwrite=") + yes;
        EXPECT_TRUE(
            Read<ITrimoraFileNameChange>(rulePrototype.Get(), MakeText(TextSerializeWide, text))->IsOverwrite());
    }
    // The pair's flag is a number: "true" reads as false.
    const ComPtr<ITrimoraFileNameChanges> pairPrototype = MakePair({}, {});
    const auto pairFlag = [&](const char16_t* value) {
        const std::u16string text = std::u16string(u"TrimoraFileNameChanges.IsExcludeOutputFileName=") + value;
        return Read<ITrimoraFileNameChanges>(pairPrototype.Get(), MakeText(TextSerializeWide, text))
            ->IsExcludeOutputFileName();
    };
    EXPECT_FALSE(pairFlag(u"true"));
    // "true" has no leading digit and so reads as 0, while 2 is a nonzero number and reads as
    // true.
    EXPECT_TRUE(pairFlag(u"2"));
    // A pair text without the output rule leaves that rule empty, keeping the extension (0).
    const ComPtr<ITrimoraFileNameChanges> pair =
        Read<ITrimoraFileNameChanges>(pairPrototype.Get(), MakeText(TextSerializeWide, u""));
    ExpectRule(pair->GetOutputNameChange(), {});
}

TEST(TextForm, ReadingAPairChangesItsRulesInPlace)
{
    // The rule is held here as well as in the pair, so the test can see whether reading changes
    // that same object or puts a new one in its place.
    const ComPtr<ITrimoraFileNameChange> shared = MakeRule({.suffix = u"_old"});
    const ComPtr<ITrimoraFileNameChanges> pair = ruletest::PairOf(shared.Get(), nullptr);
    const FormText text = Write(MakePair({.suffix = u"_new", .extType = 1}, {}).Get(), TextSerializeWide);
    ASSERT_EQ(texttest::TextFormOf(pair.Get())->Deserialize(text.Data(), text.Length(), TextSerializeWide), S_OK);
    // The comparison is by address: the pair must still hold the very same rule. The next check
    // then finds the new values through the outside pointer.
    EXPECT_EQ(pair->GetOriginalNameChange(), shared.Get());
    ExpectRule(shared.Get(), {.suffix = u"_new", .extType = 1});
}

// --- hostile input ---------------------------------------------------------------------------

// A pair text nested depth times in the original rule's line of the next.
std::u16string NestedPairText(int depth)
{
    // Starts empty and is wrapped once per pass. With K for the key, depth 1 gives "K=", depth 2
    // gives "K=K=3D" and depth 3 gives "K=K=3DK=3D3D".
    std::u16string text;
    for (int i = 0; i < depth; ++i) {
        std::u16string next = u"TrimoraFileNameChanges.OriginalNameChange=";
        // Escaping adds two units for each "=" and leaves the number of "=" the same, so every
        // pass adds just one. With at most depth of them in the text, 2 * depth units cover the
        // growth, and the total length grows with the square of the depth rather than doubling.
        next.reserve(next.size() + text.size() + 2 * static_cast<size_t>(depth));
        for (size_t from = 0; from < text.size();) {
            // When no "=" is left, find returns npos and min turns it into the text's length. The
            // tail is then copied without an escape, and from moves past the end, which stops the
            // loop.
            const size_t equals = std::min(text.find(u'=', from), text.size());
            next.append(text, from, equals - from);
            if (equals < text.size())
                next.append(u"=3D");
            from = equals + 1;
        }
        text = std::move(next);
    }
    return text;
}

TEST(TextForm, HostileTextsGiveAClearResult)
{
    const std::u16string longLine = u"TrimoraFileNameChange.Prefix=" + std::u16string(1 << 20, u'x');
    const ComPtr<ITrimoraFileNameChanges> pair = MakePair({}, {});
    const ComPtr<ITrimoraFileNameChange> rule = MakeRule({});
    // Broken escapes, unknown keys, long lines and deep nesting are all read with success; only
    // the narrow text is refused. Its byte 0xC3 opens a two-byte UTF-8 sequence that "(" cannot
    // continue. The table holds raw prototype pointers, so pair and rule must outlive it.
    const struct {
        const char* name;
        IUnknown* prototype;
        FormText text;
        HRESULT expected;
    } cases[] = {
        {"truncated escape", pair.Get(),
         MakeText(TextSerializeWide, u"TrimoraFileNameChanges.OriginalNameChange=TrimoraFileNameChange.Prefix=3"),
         S_OK},
        {"=u with bad digits", pair.Get(),
         MakeText(TextSerializeWide, u"TrimoraFileNameChanges.OutputNameChange=TrimoraFileNameChange.Suffix=3D=uZZZZ"),
         S_OK},
        {"unknown keys", rule.Get(), MakeText(TextSerializeWide, u"Other.Key=1\r\nTrimoraFileNameChange.X=2"), S_OK},
        {"a line of 1 MB", rule.Get(), MakeText(TextSerializeWide, longLine), S_OK},
        {"nesting 1,000 deep", pair.Get(), MakeText(TextSerializeWide, NestedPairText(1000)), S_OK},
        {"a narrow text that is not UTF-8", rule.Get(), NarrowText("TrimoraFileNameChange.Prefix=\xC3("), E_INVALIDARG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<IUnknown> out;
        EXPECT_EQ(texttest::TextFormOf(c.prototype)
                      ->CreateFromSerialized(out.Put(), c.text.Data(), c.text.Length(), c.text.form),
                  c.expected);
        // The output pointer is set exactly when the call succeeds, so a refused text leaves
        // nothing for the caller to release.
        EXPECT_EQ(static_cast<bool>(out), SUCCEEDED(c.expected));
    }
}

TEST(TextForm, BadArgumentsAndTextsTheNarrowFormCannotCarry)
{
    const ComPtr<ITrimoraFileNameChange> rule = MakeRule({.prefix = u"keep"});
    const ComPtr<ITrimoraSerializable> text = texttest::TextFormOf(rule.Get());
    EXPECT_EQ(text->Deserialize(nullptr, 5, TextSerializeWide), E_INVALIDARG);
    // A length of -1 stands for a text that ends at its terminator, as in the narrow call below.
    // Other negative lengths are refused.
    EXPECT_EQ(text->Deserialize(u"", -2, TextSerializeWide), E_INVALIDARG);
    EXPECT_EQ(text->CreateFromSerialized(nullptr, u"", 0, TextSerializeWide), E_INVALIDARG);
    // The byte 0xFF occurs nowhere in UTF-8. The key in front of it is well formed, so the
    // unchanged prefix below shows that nothing was applied before the bad byte was found.
    EXPECT_EQ(text->Deserialize("TrimoraFileNameChange.Prefix=\xFF", -1, TextSerializeNarrow), E_INVALIDARG);
    EXPECT_EQ(TextOf(rule->GetPrefix()), u"keep");  // a refused text changes nothing

    // An unpaired surrogate has no UTF-8 form: the narrow writer refuses, the wide one carries it.
    const std::u16string lone(1, u'\xD800');
    // The surrogate sits in a rule inside the pair, so the refusal has to travel from the nested
    // text up to the outer Serialize call.
    const ComPtr<ITrimoraFileNameChanges> pair = MakePair({.prefix = lone}, {});
    ComPtr<IMemoryData> data;
    EXPECT_EQ(texttest::TextFormOf(pair.Get())->Serialize(data.Put(), TextSerializeNarrow), E_INVALIDARG);
    EXPECT_FALSE(data);
    // The temporary pair lives until the end of this statement and keeps the rule alive while it
    // is checked.
    ExpectRule(RoundTrip(pair.Get(), TextSerializeWide)->GetOriginalNameChange(), {.prefix = lone});
}

TEST(TextForm, ABufferWithoutATerminatorIsReadToItsEnd)
{
    const ComPtr<ITrimoraFileNameChange> rule = MakeRule({});
    // Spelled out letter by letter because a string literal would add a terminating zero, and the
    // case needs a buffer whose last byte is the "b" of the value.
    const char bytes[] = {'T', 'r', 'i', 'm', 'o', 'r', 'a', 'F', 'i', 'l', 'e', 'N', 'a', 'm', 'e', 'C',
                          'h', 'a', 'n', 'g', 'e', '.', 'S', 'u', 'f', 'f', 'i', 'x', '=', 'a', 'b'};
    ComPtr<IMemoryData> data;
    // Both sizes are the 31 bytes of the array, so the reader has only the data's length to tell
    // it where to stop.
    ASSERT_EQ(CreateMemoryData(data.Put(), sizeof(bytes), bytes, sizeof(bytes)), S_OK);
    // DeserializeFromData is called on the class, so the interface pointer is cast to it first.
    auto* object = static_cast<CTrimoraFileNameChange*>(rule.Get());
    ASSERT_EQ(object->DeserializeFromData(data.Get(), TextSerializeNarrow), S_OK);
    EXPECT_EQ(TextOf(rule->GetSuffix()), u"ab");
}

// A text value ends at its first zero as its holder's C string does: the reader keeps what is
// before it, and the writer never puts a zero into a text, whose readers stop at the first one.
TEST(TextForm, ATextValueEndsAtItsFirstZero)
{
    for (const DWORD form : kForms) {
        SCOPED_TRACE(FormName(form));
        std::u16string units = u"TrimoraFileNameChange.Prefix=a";
        // Added as a single character, since appending a literal would stop at the zero. The text
        // that follows is still read, because the zero ends only the Prefix value when the length
        // is given.
        units += u'\0';
        units += u"b\r\nTrimoraFileNameChange.Suffix=s\r\nTrimoraFileNameChange.IsOverwrite=1\r\n";
        const ComPtr<ITrimoraFileNameChange> read =
            Read<ITrimoraFileNameChange>(MakeRule({}).Get(), MakeText(form, units));
        ASSERT_TRUE(read);
        const FormText written = Write(read.Get(), form);
        EXPECT_EQ(written.units.find(u'\0'), std::u16string::npos);
        ComPtr<IUnknown> back;
        // Read with length -1, so the first zero would end the text. Had the writer kept the zero
        // in the prefix, the suffix and the overwrite flag after it would be lost.
        ASSERT_EQ(texttest::TextFormOf(read.Get())->CreateFromSerialized(back.Put(), written.Data(), -1, form), S_OK);
        ComPtr<ITrimoraFileNameChange> rule;
        ASSERT_EQ(back.As(rule), S_OK);
        ExpectRule(rule.Get(), RuleFields().Prefix(u"a").Suffix(u"s").Overwrite());
    }
}

}  // namespace
