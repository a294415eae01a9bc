// Which identifiers every kind of item answers: exactly those of its class, each through every
// interface pointer of the item, and nothing else (E_NOTIMPL, the caller's pointer untouched).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/slimming/items/item_template.h"
#include "engine/slimming/items/plain_item_factory.h"
#include "trimora/iids.h"

namespace {

struct NamedIid {
    const char* name;
    const IID* iid;
};

const std::vector<NamedIid>& EngineIids()
{
    static const std::vector<NamedIid> all = {
        {"IUnknown", &IID_IUnknown},
        {"ICompareObject", &IID_ICompareObject},
        {"IMemoryData", &IID_IMemoryData},
        {"IMemoryPartData", &IID_IMemoryPartData},
        {"IMemoryDataCollection", &IID_IMemoryDataCollection},
        {"IAttachedDocument", &IID_IAttachedDocument},
        {"IPdfPartBase", &IID_IPdfPartBase},
        {"IPdfValue", &IID_IPdfValue},
        {"IPdfArray", &IID_IPdfArray},
        {"IPdfDictionary", &IID_IPdfDictionary},
        {"IPdfPartCollection", &IID_IPdfPartCollection},
        {"IPdfKeyValue", &IID_IPdfKeyValue},
        {"IPdfKeyValueCollection", &IID_IPdfKeyValueCollection},
        {"IPdfObject", &IID_IPdfObject},
        {"IPdfStreamObject", &IID_IPdfStreamObject},
        {"IPdfXRef", &IID_IPdfXRef},
        {"IPdfTrailer", &IID_IPdfTrailer},
        {"IPdfPageObject", &IID_IPdfPageObject},
        {"IPdfPagesObject", &IID_IPdfPagesObject},
        {"IPdfXRefEntry", &IID_IPdfXRefEntry},
        {"IPdfXRefEntryCollection", &IID_IPdfXRefEntryCollection},
        {"IPdfContentRefInfo", &IID_IPdfContentRefInfo},
        {"IPdfContentRefInfoCollection", &IID_IPdfContentRefInfoCollection},
        {"IPdfContent", &IID_IPdfContent},
        {"IPdfContentCollection", &IID_IPdfContentCollection},
        {"IPdfDocument", &IID_IPdfDocument},
        {"ITrimoraSerializable", &IID_ITrimoraSerializable},
        {"ITrimoraXmlSerializable", &IID_ITrimoraXmlSerializable},
        {"ITrimoraParam", &IID_ITrimoraParam},
        {"ITrimoraParams", &IID_ITrimoraParams},
        {"ITrimoraFileNameChange", &IID_ITrimoraFileNameChange},
        {"ITrimoraFileNameChanges", &IID_ITrimoraFileNameChanges},
        {"ITrimoraItem", &IID_ITrimoraItem},
        {"ITrimoraFolder", &IID_ITrimoraFolder},
        {"ITrimoraOfficeDocument", &IID_ITrimoraOfficeDocument},
        {"ITrimoraQueue", &IID_ITrimoraQueue},
    };
    return all;
}

// A kind whose interface derives from ITrimoraItem, built on the item template as the folder
// item will be; it stands in for that class until the class exists.
struct IStandInFolder : ITrimoraItem {
    static constexpr const IID& kIid = IID_ITrimoraFolder;
};

class CStandInFolder final : public CTrimoraItemT<CStandInFolder, IStandInFolder> {
public:
    CStandInFolder() : CTrimoraItemT(nullptr, u"folder", 0, nullptr, nullptr) {}

    static ComPtr<IUnknown> NewForText()
    {
        ComPtr<IStandInFolder> folder = ComPtr<IStandInFolder>::Adopt(NewObject<CStandInFolder>());
        return ComPtr<IUnknown>(folder.Get());
    }
};

ComPtr<IUnknown> NewStandInFolder() { return CStandInFolder::NewForText(); }

struct ItemClass {
    const char* name;
    std::function<ComPtr<IUnknown>()> make;
    std::vector<std::string> answered;  // names from EngineIids()
};

// One row per item class; a new kind of item adds its row here.
const std::vector<ItemClass>& ItemClasses()
{
    static const std::vector<ItemClass> rows = {
        {"plain item",
         [] {
             const ComPtr<ITrimoraItem> item = NewPlainItem(nullptr, u"a.pdf", nullptr, 0, nullptr, nullptr);
             return ComPtr<IUnknown>(item.Get());
         },
         {"IUnknown", "ITrimoraItem", "ITrimoraSerializable", "ITrimoraXmlSerializable"}},
        {"folder stand-in",
         NewStandInFolder,
         {"IUnknown", "ITrimoraFolder", "ITrimoraSerializable", "ITrimoraXmlSerializable"}},
    };
    return rows;
}

bool Lists(const std::vector<std::string>& names, const char* name)
{
    for (const std::string& listed : names)
        if (listed == name)
            return true;
    return false;
}

// Every identifier asked through pointer: the answered ones give S_OK and a pointer whose
// IUnknown is the item's; the others E_NOTIMPL with the variable unchanged.
void ExpectAnswers(IUnknown* pointer, IUnknown* primary, const std::vector<std::string>& answered)
{
    for (const NamedIid& asked : EngineIids()) {
        SCOPED_TRACE(asked.name);
        void* answer = &answer;
        const HRESULT hr = pointer->QueryInterface(*asked.iid, &answer);
        if (!Lists(answered, asked.name)) {
            EXPECT_EQ(hr, E_NOTIMPL);
            EXPECT_EQ(answer, &answer);
            continue;
        }
        ASSERT_EQ(hr, S_OK);
        ASSERT_NE(answer, nullptr);
        ASSERT_NE(answer, &answer);
        auto* got = static_cast<IUnknown*>(answer);
        ComPtr<IUnknown> identity;
        EXPECT_EQ(got->QueryInterface(IID_IUnknown, identity.PutVoid()), S_OK);
        EXPECT_EQ(identity.Get(), primary);
        got->Release();
    }
}

TEST(ItemInterfaces, EveryItemClassAnswersExactlyItsInterfacesThroughEveryPointer)
{
    for (const ItemClass& row : ItemClasses()) {
        SCOPED_TRACE(row.name);
        const ComPtr<IUnknown> item = row.make();
        ASSERT_TRUE(item);
        ExpectAnswers(item.Get(), item.Get(), row.answered);
        // The same answers through each further interface pointer the item hands out.
        for (const std::string& name : row.answered) {
            for (const NamedIid& asked : EngineIids()) {
                if (name != asked.name)
                    continue;
                ComPtr<IUnknown> other;
                ASSERT_EQ(item->QueryInterface(*asked.iid, other.PutVoid()), S_OK);
                SCOPED_TRACE(std::string("through ") + name);
                ExpectAnswers(other.Get(), item.Get(), row.answered);
            }
        }
    }
}

}  // namespace
