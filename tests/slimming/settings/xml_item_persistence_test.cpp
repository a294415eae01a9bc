/*
 * Saves items as XML elements and loads them back, checking which fields survive, which elements
 * are refused and what an item holds afterwards. Round trips go through a written and reparsed
 * file, while the loading tests start from handmade elements. Loads go into a fresh empty item,
 * which is returned even after a failure, so a test can show that a refused element left it
 * untouched. Saves are held to the same standard: a refused item leaves no element behind.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/slimming/items/plain_item_factory.h"
#include "slimming/support/rule_fields.h"
#include "slimming/support/xml_support.h"
#include "trimora/file_name_change.h"
#include "trimora/item.h"
#include "trimora/result_codes.h"

namespace {

using testsupport::Attribute;
using testsupport::DumpNode;
using testsupport::Parse;
using testsupport::RootOf;
using testsupport::SaveAndReparse;
using testsupport::XmlOf;
using testsupport::XmlText;
using testsupport::XmlTree;

ComPtr<ITrimoraParam> MakeParam(TrimoraDataType target, DWORD quality)
{
    TrimoraParamForImage r;
    InitImageParamRecord(&r);
    r.TargetDataType = target;
    r.NewQuality = quality;
    ComPtr<ITrimoraParam> param;
    EXPECT_EQ(CreateTrimoraParam(param.Put(), &r), S_OK);
    return param;
}

ComPtr<ITrimoraFileNameChanges> MakePair(const char16_t* suffix)
{
    // Only the output rule is given; the original one is null. The suffix is the part that varies
    // between tests.
    return ruletest::PairOf(nullptr, ruletest::MakeRule({.suffix = suffix, .extType = 1, .overwrite = true}).Get());
}

// The item as its element is written: two items that write the same text hold the same stored
// fields (flags and the own settings' fields included).
std::string WrittenForm(ITrimoraItem* item)
{
    // The element belongs to the tree, so its text is taken while the tree still exists.
    XmlTree tree;
    xmlNode* element = nullptr;
    EXPECT_EQ(XmlOf(item)->SaveAsChild(tree.root, nullptr, &element, 0), S_OK);
    return DumpNode(element);
}

// Returns the item whatever the result, so that callers expecting a failure can look at its
// fields.
ComPtr<ITrimoraItem> LoadItem(xmlNode* parent, HRESULT expected = S_OK)
{
    ComPtr<ITrimoraItem> item = NewEmptyPlainItem();
    EXPECT_EQ(XmlOf(item.Get())->LoadFromChild(parent, nullptr, 0), expected);
    return item;
}

TEST(ItemXml, EveryStoredFieldRoundTrips)
{
    // Paths outside the BMP, a size of 0, an output name that is not automatic, own settings.
    ComPtr<ITrimoraItem> full = NewPlainItem(nullptr, u"/docs/報告 \U0001D11E.jpg", MakePair(u".trimmed").Get(), 0,
                                             u"/out/\U0001F600.jpg", MakeParam(DataTypeJpeg, 40).Get());
    ASSERT_TRUE(full);
    full->SetStatus(StatusFailed);
    full->SetResultCode(E_PENDING);
    full->SetOutputFileSize(-1);
    full->SetDelayTrimoraParam(true);
    ASSERT_EQ(full->SetOutputPath(u"/out"), S_OK);
    // Zeros, -1 and no own settings.
    ComPtr<ITrimoraItem> bare = NewPlainItem(nullptr, u"/a.png", nullptr, -1, nullptr, nullptr);
    ASSERT_TRUE(bare);
    // Values at the other end from those of the first item: zeros, a result code with all bits set
    // and a cleared flag. Together the two items show that neither kind of value is mistaken for a
    // missing one.
    bare->SetStatus(0);
    bare->SetResultCode(static_cast<HRESULT>(0xFFFFFFFF));
    bare->SetDataType(0);
    bare->SetOutputFileSize(0);
    bare->SetDelayFileNameChanges(false);

    for (ITrimoraItem* saved : {full.Get(), bare.Get()}) {
        const auto file = SaveAndReparse(saved);
        ASSERT_EQ(file.result, S_OK);
        const ComPtr<ITrimoraItem> loaded = LoadItem(file.Root());
        // Comparing the written forms also covers the contents of the parameter and the pair. The
        // getters below are still needed, because a field that the writer left out would be absent
        // from both texts.
        EXPECT_EQ(WrittenForm(loaded.Get()), WrittenForm(saved)) << file.text;
        EXPECT_EQ(loaded->GetStatus(), saved->GetStatus());
        EXPECT_EQ(loaded->GetResultCode(), saved->GetResultCode());
        EXPECT_EQ(loaded->GetDataType(), saved->GetDataType());
        EXPECT_EQ(loaded->GetOriginalFileName(), saved->GetOriginalFileName());
        EXPECT_EQ(loaded->GetOriginalNewFileName(), saved->GetOriginalNewFileName());
        EXPECT_EQ(loaded->GetOutputFileName(), saved->GetOutputFileName());
        EXPECT_EQ(loaded->GetOutputPath(), saved->GetOutputPath());
        EXPECT_EQ(loaded->GetOriginalFileSize(), saved->GetOriginalFileSize());
        EXPECT_EQ(loaded->GetOutputFileSize(), saved->GetOutputFileSize());
        EXPECT_EQ(loaded->GetDelayTrimoraParam(), saved->GetDelayTrimoraParam());
        EXPECT_EQ(loaded->GetDelayFileNameChanges(), saved->GetDelayFileNameChanges());
        // The negation reduces each pointer to whether it is set, as the loaded objects are
        // different ones with different addresses.
        EXPECT_EQ(!loaded->GetParam(), !saved->GetParam());
        EXPECT_EQ(!loaded->GetFileNameChanges(), !saved->GetFileNameChanges());
    }
    // Confirms that the saved item really held a size of 0 and its own quality, so the comparisons
    // above were not made between defaults.
    EXPECT_EQ(full->GetOriginalFileSize(), 0);
    EXPECT_EQ(full->GetParam()->GetRecord(0)->NewQuality, 40u);
}

TEST(ItemXml, WrittenUnderItsClassWithItsChildren)
{
    ComPtr<ITrimoraItem> item =
        NewPlainItem(nullptr, u"/a.jpg", MakePair(u"_s").Get(), 5, nullptr, MakeParam(DataTypeJpeg, 1).Get());
    const auto file = SaveAndReparse(item.Get());
    xmlNode* element = xmlFirstElementChild(file.Root());
    EXPECT_STREQ(reinterpret_cast<const char*>(element->name), "TrimoraItem");
    EXPECT_EQ(Attribute(element, "ClassName"), "TrimoraItem");
    EXPECT_EQ(Attribute(element, "OriginalFileSize"), "5");
    // The order of the children is fixed: the parameter comes first and the pair last. The pair's
    // element is called ItemNameChanges, not by its class name.
    EXPECT_STREQ(reinterpret_cast<const char*>(xmlFirstElementChild(element)->name), "TrimoraParam");
    EXPECT_STREQ(reinterpret_cast<const char*>(xmlLastElementChild(element)->name), "ItemNameChanges");
}

// Strings and flags an element lacks become empty and false; numbers keep the empty item's.
TEST(ItemXml, MissingAttributesAndOwnSettingsTakenAsStored)
{
    // Gives a few attributes and leaves out the others, so each check below tells a stored value
    // from a default. The ItemNameChanges child names the class of a single rule instead of that
    // of a pair.
    const XmlDocPtr doc = Parse(R"(<Root><TrimoraItem ClassName="TrimoraItem" Status="1" OutputFileName="/o.jpg"
        IsDelayTrimoraParam="true"><TrimoraParam ClassName="TrimoraParam" NewQuality="9"/>
        <ItemNameChanges ClassName="TrimoraFileNameChange"/></TrimoraItem></Root>)");
    const ComPtr<ITrimoraItem> item = LoadItem(RootOf(doc));
    EXPECT_EQ(item->GetStatus(), StatusNew);
    EXPECT_EQ(item->GetResultCode(), S_OK);
    EXPECT_EQ(item->GetDataType(), 0u);
    // A missing size stays at the empty item's -1 and does not become 0, which would be a real
    // size.
    EXPECT_EQ(item->GetOriginalFileSize(), -1);
    EXPECT_EQ(item->GetOutputFileSize(), -1);
    EXPECT_EQ(item->GetOriginalFileName(), u"");
    EXPECT_EQ(item->GetOutputFileName(), u"/o.jpg");
    EXPECT_FALSE(item->GetDelayFileNameChanges());
    // Taking the parameter neither clears the stored delay flag nor renames anything.
    ASSERT_TRUE(item->GetParam());
    EXPECT_EQ(item->GetParam()->GetRecord(0)->NewQuality, 9u);
    EXPECT_TRUE(item->GetDelayTrimoraParam());
    // A pair child of the wrong class is not taken.
    EXPECT_FALSE(item->GetFileNameChanges());
}

TEST(ItemXml, OnlyItsOwnClassNameIsAccepted)
{
    // The class name must be present and match exactly, including case. The element name is right
    // in all four, so ClassName alone decides.
    for (const char* element :
         {R"(<TrimoraItem ClassName="TrimoraFolder" Status="2"/>)",
          R"(<TrimoraItem ClassName="TrimoraOfficeDocument" Status="2"/>)",
          R"(<TrimoraItem ClassName="trimoraitem" Status="2"/>)", R"(<TrimoraItem Status="2"/>)"}) {
        const XmlDocPtr doc = Parse(std::string("<Root>") + element + "</Root>");
        const ComPtr<ITrimoraItem> item = LoadItem(RootOf(doc), E_FAIL);
        // Each element carries Status 2, so a status of 0 shows that no field was taken from a
        // refused element.
        EXPECT_EQ(item->GetStatus(), 0u) << element;
    }
}

TEST(ItemXml, APathThatIsNotUtf8RefusesTheLoad)
{
    // The element is built node by node because the lone byte 0xE9 is not UTF-8, and a document
    // containing it would not be well-formed XML.
    XmlTree tree;
    xmlNode* element = xmlNewChild(tree.root, nullptr, XmlText("TrimoraItem"), nullptr);
    xmlSetProp(element, XmlText("ClassName"), XmlText("TrimoraItem"));
    xmlSetProp(element, XmlText("Status"), XmlText("2"));
    xmlSetProp(element, XmlText("OriginalFileName"), XmlText("/a\xE9.pdf"));
    const ComPtr<ITrimoraItem> item = LoadItem(tree.root, E_FAIL);
    // Status is valid and set before the bad path, yet it is not kept: a load takes the whole
    // element or nothing.
    EXPECT_EQ(item->GetStatus(), 0u);
    EXPECT_EQ(item->GetOriginalFileName(), u"");
}

// An item whose own texts or own pair XML cannot carry is not written at all.
TEST(ItemXml, UnsafeTextsFailTheSave)
{
    // XML 1.0 has no way to write the control characters 0x1B and 0x01, not even as character
    // references. The unit 0xDCE9 is an unpaired surrogate and has no UTF-8 form.
    const ComPtr<ITrimoraItem> unsafeName = NewPlainItem(nullptr, u"/a\x1B.pdf", nullptr, 1, nullptr, nullptr);
    const ComPtr<ITrimoraItem> undecodable =
        NewPlainItem(nullptr, std::u16string(u"/b\xDCE9.pdf").c_str(), nullptr, 1, nullptr, nullptr);
    const ComPtr<ITrimoraItem> unsafePair =
        NewPlainItem(nullptr, u"/c.pdf", MakePair(u"\x01").Get(), 1, nullptr, nullptr);
    for (ITrimoraItem* item : {unsafeName.Get(), undecodable.Get(), unsafePair.Get()}) {
        XmlTree tree;
        EXPECT_EQ(XmlOf(item)->SaveAsChild(tree.root, nullptr, nullptr, 0), E_INVALIDARG);
        // The parent must have no children after the failure. For the third item this matters
        // most, since its own fields can be written and only the suffix inside its pair cannot.
        EXPECT_EQ(tree.root->children, nullptr);
    }
}

}  // namespace
