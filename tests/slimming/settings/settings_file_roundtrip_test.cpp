/*
 * Saves queues to XML settings files and loads them back, through the environment's mail calls and
 * through the functions beneath them. A test typically fills a source queue, saves it, loads the
 * file into another queue and compares the slots. LoadMailSettings brings the stored items along,
 * while LoadTrimoraQueueSettings takes the slots the file has and leaves the target's items and
 * other slots alone. The save and load functions also accept a callback on the root element, whose
 * failure becomes the result of the call. The tests of failing saves check that what stood at the
 * destination is unchanged.
 */
#include <gtest/gtest.h>

#include <libxml/tree.h>

#include <cstring>
#include <string>

#include "engine/slimming/settings/settings_file.h"
#include "slimming/environment_fixture.h"
#include "slimming/support/rule_fields.h"
#include "support/xml_text.h"
#include "trimora/queue.h"
#include "trimora/result_codes.h"

namespace {

using testsupport::ModeOf;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

// The suffix on the output rule works as a marker: a test sets it on a slot, and OutputSuffix
// tells after a load whether that slot came from the file.
ComPtr<ITrimoraFileNameChanges> Pair(const char16_t* suffix)
{
    return ruletest::PairOf(nullptr, ruletest::MakeRule({.suffix = suffix, .extType = 1, .overwrite = true}).Get());
}

// A null pair or a null suffix gives an empty string, so an unfilled slot appears as a failed
// comparison and not as a null access.
std::u16string OutputSuffix(ITrimoraFileNameChanges* pair)
{
    const char16_t* suffix = pair ? pair->GetOutputNameChange()->GetSuffix() : nullptr;
    return suffix ? suffix : u"";
}

class SettingsFileTest : public EnvironmentTest {
protected:
    std::string MailFile() const { return SettingsFolder() + "TrimoraSettingsForMail.xml"; }

    // A queue with the defaults, one stored item and the archive pair set.
    ComPtr<ITrimoraQueue> SourceQueue()
    {
        ComPtr<ITrimoraQueue> queue = NewQueue();
        // EXPECT is used because a fatal ASSERT can stand only in a function that returns void,
        // and this one returns the queue.
        EXPECT_EQ(env_->CreateDefaultSettings(queue.Get(), nullptr), S_OK);
        WriteBytes(P("photo.jpg"), "jpeg bytes");
        EXPECT_EQ(queue->AddFile(W("photo.jpg").c_str(), nullptr, nullptr, nullptr, 10, nullptr), S_OK);
        queue->SetArchivedFileNameChanges(Pair(u"_fromfile").Get());
        return queue;
    }
};

TEST_F(SettingsFileTest, MailSettingsRoundTripInAPrivateFolder)
{
    const ComPtr<ITrimoraQueue> source = SourceQueue();
    ASSERT_EQ(env_->SaveMailSettings(source.Get()), S_OK);
    // The save makes the settings folder itself and opens it to its owner alone.
    EXPECT_EQ(ModeOf(SettingsFolder()), 0700u);
    const std::string text = ReadBytes(MailFile());
    EXPECT_NE(text.find("<TrimoraSettings>"), std::string::npos) << text;
    EXPECT_NE(text.find("<TrimoraQueue ClassName=\"TrimoraQueue\""), std::string::npos) << text;

    // The new queue gets no defaults first, and false rules out falling back on them, so the item,
    // the ten records and the suffix must all come from the file.
    const ComPtr<ITrimoraQueue> loaded = NewQueue();
    ASSERT_EQ(env_->LoadMailSettings(loaded.Get(), false), S_OK);
    ASSERT_EQ(loaded->GetCount(), 1);
    EXPECT_EQ(std::u16string(loaded->GetItem(0)->GetOriginalFileName()), W("photo.jpg"));
    const ComPtr<ITrimoraParams> params = FileParams(loaded.Get());
    ASSERT_TRUE(params);
    EXPECT_EQ(params->GetCount(), 10);
    ComPtr<ITrimoraFileNameChanges> archived;
    loaded->GetArchiveParams(nullptr, archived.Put(), nullptr, false);
    EXPECT_EQ(OutputSuffix(archived.Get()), u"_fromfile");
}

TEST_F(SettingsFileTest, RootWithoutAQueueIsNotFound)
{
    ASSERT_TRUE(plat::CreatePrivateFolders(plat::FromFsBytes(SettingsFolder())));
    WriteBytes(MailFile(),
               "<?xml version=\"1.0\"?><TrimoraSettings><Environment IsAutoQueue=\"true\"/></TrimoraSettings>");
    const ComPtr<ITrimoraQueue> queue = NewQueue();
    // A readable document that has no queue element gives its own code, apart from the E_FAIL that
    // a missing or malformed file gives. The queue's file list stays unset.
    EXPECT_EQ(env_->LoadMailSettings(queue.Get(), false), TRIMORA_E_NOT_FOUND);
    EXPECT_EQ(FileParams(queue.Get()).Get(), nullptr);
    // With true the same file leads to the defaults, and S_FALSE tells the caller that they did
    // not come from the file.
    EXPECT_EQ(env_->LoadMailSettings(queue.Get(), true), S_FALSE);
    ASSERT_TRUE(FileParams(queue.Get()));
    EXPECT_EQ(FileParams(queue.Get())->GetCount(), 10);
}

TEST_F(SettingsFileTest, FailedSaveIsReportedAndNothingIsLost)
{
    // The settings folder's place is held by a file: the save fails and the file stays.
    ASSERT_EQ(::mkdir(P("config").c_str(), 0700), 0);
    // The path loses its trailing slash so that a plain file can take the folder's name.
    const std::string blocker = SettingsFolder().substr(0, SettingsFolder().size() - 1);
    WriteBytes(blocker, "keep me");
    const ComPtr<ITrimoraQueue> source = SourceQueue();
    EXPECT_EQ(env_->SaveMailSettings(source.Get()), TRIMORA_E_FILE_WRITE);
    EXPECT_EQ(ReadBytes(blocker), "keep me");

    // A save whose document cannot be built leaves the previous file as it was.
    WriteBytes(P("previous.xml"), "previous");
    // The callback fails while the document is being built. Its code must come back from the save
    // as it is, and the destination must not have been touched by then.
    const auto failing = [](xmlNode*) { return E_OUTOFMEMORY; };
    EXPECT_EQ(SaveQueueToSettingsFile(W("previous.xml"), source.Get(), 0, failing), E_OUTOFMEMORY);
    EXPECT_EQ(ReadBytes(P("previous.xml")), "previous");
    // Here previous.xml is a file used as a parent folder, so the path cannot be created. The
    // failed attempt must not replace or empty that file.
    EXPECT_EQ(SaveQueueToSettingsFile(W("previous.xml/inside.xml"), source.Get(), 0), TRIMORA_E_FILE_WRITE);
    EXPECT_EQ(ReadBytes(P("previous.xml")), "previous");
}

// A settings file is never written larger than a settings file may be read, so a saved list of
// items never becomes a file that loads nothing.
TEST_F(SettingsFileTest, SettingsTooLargeToReadBackAreNotWritten)
{
    const ComPtr<ITrimoraQueue> queue = SourceQueue();
    ASSERT_EQ(SaveQueueToSettingsFile(W("s.xml"), queue.Get(), 0), S_OK);
    // The text of a save that fits is kept, to be compared after the save that does not.
    const std::string saved = ReadBytes(P("s.xml"));

    // Items whose paths are 2,000 characters long, enough of them to pass the cap.
    const std::u16string deepFolder = W("") + std::u16string(2000, u'd') + u"/";
    // The loop runs once more than the cap divided by 2,000, so the paths alone exceed the cap.
    // Were the cap 10,000, the six items from 0 to 5 would bring over 12,000 characters. No files
    // are made for these paths, and AddFile must take them all the same.
    for (size_t i = 0; i <= kMaxSettingsFileSize / 2000; ++i) {
        const std::u16string path = deepFolder + plat::FromFsBytes(std::to_string(i)) + u".jpg";
        ASSERT_EQ(queue->AddFile(path.c_str(), nullptr, nullptr, nullptr, 10, nullptr), S_OK);
    }
    EXPECT_EQ(SaveQueueToSettingsFile(W("s.xml"), queue.Get(), 0), TRIMORA_E_FILE_WRITE);
    EXPECT_EQ(ReadBytes(P("s.xml")), saved);
}

TEST_F(SettingsFileTest, QueueSettingsTakeTheSlotsButNotTheItems)
{
    // The file: a one-record file list and an archive pair, beside the desktop program's own
    // element, under a root of another name.
    const ComPtr<ITrimoraQueue> source = NewQueue();
    ComPtr<ITrimoraParams> list;
    ASSERT_EQ(CreateTrimoraParams(list.Put(), nullptr), S_OK);
    TrimoraParamForImage jpeg;
    InitImageParamRecord(&jpeg);
    jpeg.TargetDataType = DataTypeJpeg;
    // A quality that differs from the defaults, so that the record can be recognised in the target
    // after the load.
    jpeg.NewQuality = 42;
    ASSERT_EQ(list->AddNew(&jpeg, nullptr), S_OK);
    source->SetTrimoraParams(list.Get());
    source->SetArchivedFileNameChanges(Pair(u"_fromfile").Get());
    WriteBytes(P("stored.jpg"), "jpeg bytes");
    ASSERT_EQ(source->AddFile(W("stored.jpg").c_str(), nullptr, nullptr, nullptr, 10, nullptr), S_OK);
    // Adds an empty element to the root. xmlNewChild returns null when it fails, and the callback
    // turns that into an error code that stops the save.
    const auto environment = [](xmlNode* root) {
        return xmlNewChild(root, nullptr, testsupport::XmlText("Environment"), nullptr) ? S_OK : E_OUTOFMEMORY;
    };
    ASSERT_EQ(SaveQueueToSettingsFile(W("desk/settings.xml"), source.Get(), 0x802, environment), S_OK);
    std::string text = ReadBytes(P("desk/settings.xml"));
    // The added element must come before the queue. If it were absent, find would give npos, the
    // largest value, and the comparison would fail as well.
    ASSERT_LT(text.find("<Environment/>"), text.find("<TrimoraQueue")) << text;
    // The opening and the closing tag are renamed in turn, told apart by the slash at index 1. The
    // load below then shows that the root's name does not matter to LoadTrimoraQueueSettings.
    for (const std::string root : {"<TrimoraSettings>", "</TrimoraSettings>"})
        text.replace(text.find(root), root.size(), root[1] == '/' ? "</Other>" : "<Other>");
    WriteBytes(P("desk/settings.xml"), text);

    const ComPtr<ITrimoraQueue> target = NewQueue();
    ASSERT_EQ(env_->CreateDefaultSettings(target.Get(), nullptr), S_OK);
    // The defaults fill the document list and the folder pair, but the file has neither. Their
    // pointers are kept to prove that the load leaves the same objects in place.
    ComPtr<ITrimoraParams> documentBefore;
    target->GetDocumentParams(documentBefore.Put(), false);
    ComPtr<ITrimoraFileNameChanges> folderBefore;
    target->GetFileParams(nullptr, nullptr, folderBefore.Put());
    // The target has an item of its own and the file stores a different one. After the load the
    // count must still be one and the item the same object, so items are neither added nor
    // replaced.
    ComPtr<ITrimoraItem> ownItem;
    WriteBytes(P("own.png"), "png bytes");
    ASSERT_EQ(target->AddFile(W("own.png").c_str(), nullptr, nullptr, nullptr, 9, ownItem.Put()), S_OK);

    ASSERT_EQ(LoadTrimoraQueueSettings(target.Get(), W("desk/settings.xml").c_str()), S_OK);
    const ComPtr<ITrimoraParams> params = FileParams(target.Get());
    ASSERT_TRUE(params);
    // The file's single record replaces the ten defaults; the lists are not merged.
    ASSERT_EQ(params->GetCount(), 1);
    EXPECT_EQ(params->GetItem(0)->GetRecord(0)->NewQuality, 42u);
    ComPtr<ITrimoraFileNameChanges> archived, folder;
    target->GetArchiveParams(nullptr, archived.Put(), nullptr, false);
    EXPECT_EQ(OutputSuffix(archived.Get()), u"_fromfile");
    // Slots the file lacks stay; the stored item is not taken.
    ComPtr<ITrimoraParams> document;
    target->GetDocumentParams(document.Put(), false);
    EXPECT_EQ(document.Get(), documentBefore.Get());
    target->GetFileParams(nullptr, nullptr, folder.Put());
    EXPECT_EQ(folder.Get(), folderBefore.Get());
    ASSERT_EQ(target->GetCount(), 1);
    EXPECT_EQ(target->GetItem(0), ownItem.Get());
}

TEST_F(SettingsFileTest, RootReaderRunsAfterTheQueueLoads)
{
    const ComPtr<ITrimoraQueue> source = SourceQueue();
    ASSERT_EQ(SaveQueueToSettingsFile(W("s.xml"), source.Get(), 0), S_OK);
    const ComPtr<ITrimoraQueue> loaded = NewQueue();
    // Stays false if the load does not call the reader, so the check below covers both the call
    // and the element passed to it.
    bool sawRoot = false;
    const auto reader = [&](xmlNode* root) {
        // libxml2 names are strings of unsigned bytes, hence the cast for strcmp.
        sawRoot = std::strcmp(reinterpret_cast<const char*>(root->name), "TrimoraSettings") == 0;
        return S_OK;
    };
    EXPECT_EQ(LoadQueueFromSettingsFile(W("s.xml"), loaded.Get(), reader), S_OK);
    EXPECT_TRUE(sawRoot);
    EXPECT_EQ(loaded->GetCount(), 1);
    // A reader's failure is the load's.
    EXPECT_EQ(LoadQueueFromSettingsFile(W("s.xml"), loaded.Get(), [](xmlNode*) { return E_ABORT; }), E_ABORT);
}

}  // namespace
