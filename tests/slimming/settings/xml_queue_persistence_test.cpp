/*
 * Checks that a queue, meaning its nine setting slots and its items, can be written as XML and
 * loaded into another queue. The helpers fill the slots with distinguishable values and add items
 * with chosen statuses; the tests then save, load, and compare written forms, paths and object
 * identity. A load clears the items first, then checks the class name, and only then takes
 * settings and items, so several tests start from a queue that already holds something. A status
 * mask can filter what is written as well as what is loaded.
 */
#include <gtest/gtest.h>

#include "trimora/folder.h"
#include "trimora/office_document.h"

#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "engine/foundation/xml_document.h"
#include "slimming/support/event_recorder.h"
#include "slimming/support/rule_fields.h"
#include "slimming/support/xml_support.h"
#include "support/temp_folder.h"
#include "trimora/file_name_change.h"
#include "trimora/queue.h"
#include "trimora/result_codes.h"

namespace {

using testsupport::DumpNode;
using testsupport::EventRecorder;
using testsupport::Parse;
using testsupport::RootOf;
using testsupport::SaveAndReparse;
using testsupport::XmlOf;
using testsupport::XmlText;
using testsupport::XmlTree;

// Listed in the order in which a saved queue writes its setting children; the item list follows
// them. UnsafeItemsAndSettingsAreLeftOut compares against this order and removes an entry by
// index, so both must change together.
const char* const kSlotNames[] = {"TrimoraParams",           "FolderFileTrimoraParams", "DocumentTrimoraParams",
                                  "FileNameChanges",         "FolderNameChanges",       "FolderFileNameChanges",
                                  "FolderFolderNameChanges", "ArchivedFileNameChanges", "ArchivedFolderNameChanges"};

ComPtr<ITrimoraQueue> NewQueue()
{
    ComPtr<ITrimoraQueue> queue;
    EXPECT_EQ(CreateTrimoraQueue(queue.Put()), S_OK);
    return queue;
}

// The quality serves as a mark that tells one list from another after a round trip.
ComPtr<ITrimoraParams> ListWithQuality(DWORD quality)
{
    TrimoraParam r{};
    r.cbSize = sizeof r;
    r.ClassName = TrimoraParam_ClassName;
    r.TargetDataType = DataTypeJpeg;
    r.NewQuality = quality;
    ComPtr<ITrimoraParams> list;
    EXPECT_EQ(CreateTrimoraParams(list.Put(), nullptr), S_OK);
    EXPECT_EQ(list->AddNew(&r, nullptr), S_OK);
    return list;
}

// Only the second rule, the output one, is given; its suffix is the mark that tells the pairs
// apart.
ComPtr<ITrimoraFileNameChanges> PairWithSuffix(const char16_t* suffix)
{
    return ruletest::PairOf(nullptr, ruletest::MakeRule({.suffix = suffix, .overwrite = true}).Get());
}

// Every slot set with an object of its own.
void SetAllSlots(ITrimoraQueue* queue)
{
    // The marks run from 1 to 9 in the order of kSlotNames, so two slots mixed up on load would
    // change the written form. The temporaries release their objects at the end of each statement,
    // so the queue has to hold references of its own.
    queue->SetTrimoraParams(ListWithQuality(1).Get());
    queue->SetFolderFileTrimoraParams(ListWithQuality(2).Get());
    queue->SetDocumentTrimoraParams(ListWithQuality(3).Get());
    queue->SetFileNameChanges(PairWithSuffix(u"_4").Get());
    queue->SetFolderNameChanges(PairWithSuffix(u"_5").Get());
    queue->SetFolderFileNameChanges(PairWithSuffix(u"_6").Get());
    queue->SetFolderFolderNameChanges(PairWithSuffix(u"_7").Get());
    queue->SetArchivedFileNameChanges(PairWithSuffix(u"_8").Get());
    queue->SetArchivedFolderNameChanges(PairWithSuffix(u"_9").Get());
}

void AddWithStatus(ITrimoraQueue* queue, const char16_t* path, DWORD status)
{
    ComPtr<ITrimoraItem> item;
    // Stops here on failure, because the next line uses item. The status is set afterwards, as
    // AddFile is given none.
    ASSERT_EQ(queue->AddFile(path, nullptr, nullptr, nullptr, 10, item.Put()), S_OK);
    item->SetStatus(status);
}

// One item per status, named /in/0.jpg, /in/1.jpg, ...
void AddWithStatuses(ITrimoraQueue* queue, std::initializer_list<DWORD> statuses)
{
    // One character per item, so the names stay digits for up to ten statuses; an eleventh would
    // be called ':'.
    char16_t digit = u'0';
    for (DWORD status : statuses)
        AddWithStatus(queue, (u"/in/" + std::u16string(1, digit++) + u".jpg").c_str(), status);
}

std::vector<std::u16string> PathsOf(ITrimoraQueue* queue)
{
    std::vector<std::u16string> paths;
    for (int32_t i = 0; i < queue->GetCount(); ++i)
        paths.push_back(queue->GetItem(i)->GetOriginalFileName());
    return paths;
}

std::string WrittenForm(ITrimoraQueue* queue, DWORD flags = 0)
{
    XmlTree tree;
    xmlNode* element = nullptr;
    EXPECT_EQ(XmlOf(queue)->SaveAsChild(tree.root, nullptr, &element, flags), S_OK);
    return DumpNode(element);
}

TEST(QueueXml, SettingsAndItemsRoundTrip)
{
    const ComPtr<ITrimoraQueue> saved = NewQueue();
    SetAllSlots(saved.Get());
    AddWithStatuses(saved.Get(), {StatusReady, StatusProcessing, StatusFailed, StatusDone, StatusExcluded, 0});
    const auto file = SaveAndReparse(saved.Get());
    ASSERT_EQ(file.result, S_OK);

    const ComPtr<ITrimoraQueue> loaded = NewQueue();
    ASSERT_EQ(XmlOf(loaded.Get())->LoadFromChild(file.Root(), nullptr, 0), S_OK);
    // Compares settings and items in one go, but both texts come from the same writer; paths,
    // statuses and owners are therefore checked directly as well.
    EXPECT_EQ(WrittenForm(loaded.Get()), WrittenForm(saved.Get()));
    EXPECT_EQ(PathsOf(loaded.Get()), PathsOf(saved.Get()));
    for (int32_t i = 0; i < loaded->GetCount(); ++i) {
        EXPECT_EQ(loaded->GetItem(i)->GetStatus(), saved->GetItem(i)->GetStatus());
        EXPECT_EQ(loaded->GetItem(i)->GetOwner().Get(), loaded.Get());
    }
    // The slots are new objects.
    ComPtr<ITrimoraParams> params;
    loaded->GetFileParams(params.Put(), nullptr, nullptr);
    ComPtr<ITrimoraParams> savedParams;
    saved->GetFileParams(savedParams.Put(), nullptr, nullptr);
    ASSERT_TRUE(params);
    EXPECT_NE(params.Get(), savedParams.Get());
    // 1 is the mark SetAllSlots gave the TrimoraParams slot.
    EXPECT_EQ(params->GetItem(0)->GetRecord(0)->NewQuality, 1u);
}

TEST(QueueXml, TheStatusMaskSelectsWhatIsWrittenAndKept)
{
    const ComPtr<ITrimoraQueue> queue = NewQueue();
    AddWithStatuses(queue.Get(), {StatusNew, StatusReady, StatusProcessing, StatusStopping, StatusDone, StatusFailed,
                                  StatusExcluded, StatusAlreadySlimmed});
    const auto toDo = SaveAndReparse(queue.Get(), nullptr, StatusMaskToDo);
    const ComPtr<ITrimoraQueue> loaded = NewQueue();
    ASSERT_EQ(XmlOf(loaded.Get())->LoadFromChild(toDo.Root(), nullptr, 0), S_OK);
    // Of the eight statuses the to-do mask lets through Ready and Failed; the load itself uses 0,
    // which filters nothing.
    ASSERT_EQ(loaded->GetCount(), 2);
    EXPECT_EQ(loaded->GetItem(0)->GetStatus(), StatusReady);
    EXPECT_EQ(loaded->GetItem(1)->GetStatus(), StatusFailed);

    // A load with a mask keeps only the items it selects.
    const auto all = SaveAndReparse(queue.Get());
    ASSERT_EQ(XmlOf(loaded.Get())->LoadFromChild(all.Root(), nullptr, StatusMaskFinished), S_OK);
    // The finished mask selects four of the eight items in the file. The two from the load before
    // are gone, or the count would be six.
    EXPECT_EQ(loaded->GetCount(), 4);
}

// A slot that was never set writes no child, not even an empty one.
TEST(QueueXml, AnEmptyQueueWritesOnlyItsClassAndAnEmptyItemList)
{
    EXPECT_EQ(WrittenForm(NewQueue().Get()), R"(<TrimoraQueue ClassName="TrimoraQueue"><QueueItems/></TrimoraQueue>)");
}

// The queue element is found by name behind its sibling Environment. Entries go by class name: the
// first item has none and the fourth an unknown one, so both are skipped, while Anything is taken
// as a plain item.
TEST(QueueXml, LoadTakesEveryItemKindAndPassesOverTheRest)
{
    const XmlDocPtr doc = Parse(R"(<TrimoraSettings><Environment IsAutoQueue="false"/>
      <TrimoraQueue ClassName="TrimoraQueue"><QueueItems>
        <TrimoraItem Status="2" OriginalFileName="/none.pdf"/>
        <!-- between entries -->
        <TrimoraItem ClassName="TrimoraFolder" Status="2" OriginalFileName="/folder"/>
        <TrimoraItem ClassName="TrimoraOfficeDocument" Status="2" OriginalFileName="/a.docx"/>
        <TrimoraItem ClassName="Unknown" Status="2"/>
        <Anything ClassName="TrimoraItem" Status="1" OriginalFileName="/ok.pdf"/>
      </QueueItems></TrimoraQueue></TrimoraSettings>)");
    const ComPtr<ITrimoraQueue> queue = NewQueue();
    // Added before the recorder is attached, so its own event is not recorded. Its absence from
    // the paths below shows that the load replaces the old items.
    AddWithStatus(queue.Get(), u"/before.pdf", StatusReady);
    EventRecorder recorder;
    queue->SetNotifyWindow(recorder.Handle());
    ASSERT_EQ(XmlOf(queue.Get())->LoadFromChild(RootOf(doc), nullptr, 0), S_OK);
    ASSERT_EQ(PathsOf(queue.Get()), (std::vector<std::u16string>{u"/folder", u"/a.docx", u"/ok.pdf"}));
    ComPtr<ITrimoraOfficeDocument> document;
    EXPECT_EQ(ComPtr<ITrimoraItem>(queue->GetItem(1)).As(document), S_OK);
    // The element's name does not matter: "TrimoraFolder" makes a folder item, with the empty
    // folder item's values where the element says nothing.
    ComPtr<ITrimoraFolder> folder;
    ASSERT_EQ(ComPtr<ITrimoraItem>(queue->GetItem(0)).As(folder), S_OK);
    EXPECT_EQ(folder->GetResultCode(), E_PENDING);
    EXPECT_EQ(folder->GetOriginalFileSize(), 0);
    // Loaded like an inserted item: owned, and a new item is ready.
    EXPECT_EQ(queue->GetItem(2)->GetStatus(), StatusReady);
    EXPECT_EQ(queue->GetItem(2)->GetOwner().Get(), queue.Get());
    // Events may arrive with a delay, so wait for four: one for the clearing and one for each of
    // the three items taken. The skipped entries raise none.
    ASSERT_TRUE(recorder.WaitFor([](const EventRecorder::Events& e) { return e.size() >= 4; }));
    EXPECT_EQ(recorder.Codes(),
              (std::vector<DWORD>{EventItemsCleared, EventItemAdded, EventItemAdded, EventItemAdded}));
}

TEST(QueueXml, ClassNameAndSettingChildrenRules)
{
    const ComPtr<ITrimoraQueue> queue = NewQueue();
    SetAllSlots(queue.Get());
    AddWithStatus(queue.Get(), u"/a.pdf", StatusReady);
    // Holding the pair keeps it alive, so its address cannot be reused and the pointer comparisons
    // below really mean the same object.
    ComPtr<ITrimoraFileNameChanges> held;
    queue->GetFileParams(nullptr, held.Put(), nullptr);

    // No class name: the items are gone (cleared first), the settings stay.
    const XmlDocPtr nameless =
        Parse(R"(<Root><TrimoraQueue><FileNameChanges ClassName="TrimoraFileNameChanges"/></TrimoraQueue></Root>)");
    EXPECT_EQ(XmlOf(queue.Get())->LoadFromChild(RootOf(nameless), nullptr, 0), E_FAIL);
    EXPECT_EQ(queue->GetCount(), 0);
    ComPtr<ITrimoraFileNameChanges> after;
    queue->GetFileParams(nullptr, after.Put(), nullptr);
    EXPECT_EQ(after.Get(), held.Get());

    // A setting child that is refused keeps the held one; one that loads replaces it.
    const XmlDocPtr doc = Parse(R"(<Root><TrimoraQueue ClassName="TrimoraQueue">
        <FileNameChanges ClassName="Wrong"/><FolderNameChanges ClassName="TrimoraFileNameChanges"/></TrimoraQueue></Root>)");
    // Held across the load for the same reason: a new pair cannot land on the old address.
    ComPtr<ITrimoraFileNameChanges> folders;
    queue->GetFileParams(nullptr, nullptr, folders.Put());
    ASSERT_EQ(XmlOf(queue.Get())->LoadFromChild(RootOf(doc), nullptr, 0), S_OK);
    ComPtr<ITrimoraFileNameChanges> files;
    ComPtr<ITrimoraFileNameChanges> newFolders;
    queue->GetFileParams(nullptr, files.Put(), newFolders.Put());
    EXPECT_EQ(files.Get(), held.Get());
    ASSERT_TRUE(newFolders);
    EXPECT_NE(newFolders.Get(), folders.Get());
    // A pair element without rule children: the pair holds the default rules.
    EXPECT_EQ(newFolders->GetOutputNameChange()->GetNewExtNameType(), 1);
}

// Text XML cannot carry never reaches the file: the item or setting holding it is left out,
// and everything else is written and reads back.
TEST(QueueXml, UnsafeItemsAndSettingsAreLeftOut)
{
    const ComPtr<ITrimoraQueue> queue = NewQueue();
    SetAllSlots(queue.Get());
    // Replaces the slot SetAllSlots filled. The escape character U+001B is not allowed in XML 1.0,
    // even as a character reference.
    queue->SetFolderNameChanges(PairWithSuffix(u"\x1B").Get());
    AddWithStatus(queue.Get(), u"/a.pdf", StatusReady);
    // A low surrogate without its high half has no UTF-8 form. The dot also ends the hex escape; a
    // hex digit in its place would become part of the number.
    AddWithStatus(queue.Get(), std::u16string(u"/\xDCE9.pdf").c_str(), StatusReady);
    AddWithStatus(queue.Get(), u"/c\x1F.pdf", StatusReady);
    AddWithStatus(queue.Get(), u"/d.pdf", StatusReady);
    const auto file = SaveAndReparse(queue.Get());
    ASSERT_EQ(file.result, S_OK);
    ASSERT_TRUE(file.doc) << file.text;

    const ComPtr<ITrimoraQueue> loaded = NewQueue();
    ASSERT_EQ(XmlOf(loaded.Get())->LoadFromChild(file.Root(), nullptr, 0), S_OK);
    EXPECT_EQ(PathsOf(loaded.Get()), (std::vector<std::u16string>{u"/a.pdf", u"/d.pdf"}));
    std::vector<std::string> written;
    // The root's first child is the queue element, so this walks the names of its children.
    for (xmlNode* child = xmlFirstElementChild(xmlFirstElementChild(file.Root())); child;
         child = xmlNextElementSibling(child))
        written.emplace_back(reinterpret_cast<const char*>(child->name));
    std::vector<std::string> expected(std::begin(kSlotNames), std::end(kSlotNames));
    expected.erase(expected.begin() + 4);  // FolderNameChanges
    expected.emplace_back("QueueItems");
    EXPECT_EQ(written, expected) << file.text;
}

class SettingsFileXml : public testsupport::TempFolderTest {};

// The settings-file form: a root holding the queue, written to disk and read back.
TEST_F(SettingsFileXml, AQueueSurvivesTheFile)
{
    const ComPtr<ITrimoraQueue> queue = NewQueue();
    SetAllSlots(queue.Get());
    // Failed is one of the statuses the to-do mask lets through, so the item is written below.
    // U+1D11E needs two UTF-16 units and four UTF-8 bytes, which tests the conversion both ways.
    AddWithStatus(queue.Get(), u"/docs/報告 \U0001D11E.pdf", StatusFailed);
    XmlDocPtr doc(xmlNewDoc(XmlText("1.0")));
    xmlNode* root = xmlNewNode(nullptr, XmlText("TrimoraSettings"));
    // From here on the document owns the root and frees it with the tree.
    xmlDocSetRootElement(doc.get(), root);
    ASSERT_EQ(XmlOf(queue.Get())->SaveAsChild(root, nullptr, nullptr, StatusMaskToDo), S_OK);
    ASSERT_EQ(SaveXmlFile(doc.get(), W("TrimoraSettings.xml")), S_OK);

    XmlDocPtr read;
    ASSERT_EQ(LoadXmlFile(W("TrimoraSettings.xml"), read), S_OK);
    const ComPtr<ITrimoraQueue> loaded = NewQueue();
    ASSERT_EQ(XmlOf(loaded.Get())->LoadFromChild(RootOf(read), nullptr, 0), S_OK);
    // Equal although only the file was written with a mask, because the mask dropped nothing.
    EXPECT_EQ(WrittenForm(loaded.Get()), WrittenForm(queue.Get()));
    EXPECT_EQ(PathsOf(loaded.Get()), std::vector<std::u16string>{u"/docs/報告 \U0001D11E.pdf"});
}

}  // namespace
