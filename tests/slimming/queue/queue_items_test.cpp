/*
 * Tests how a queue turns paths into items and which default settings it hands out.
 * CreateItemForPath makes an item that is owned by the queue but not listed, while AddFile and
 * AddFolder also list it and make it ready. The fixture gives each test a temporary folder and a
 * fresh queue; P and W build paths in that folder for the file calls and for the queue.
 */
#include <gtest/gtest.h>

#include "slimming/support/event_recorder.h"
#include "support/temp_folder.h"
#include "trimora/folder.h"
#include "trimora/office_document.h"
#include "trimora/queue.h"
#include "trimora/util.h"

namespace {

using testsupport::EventRecorder;

class QueueItems : public testsupport::TempFolderTest {
protected:
    void SetUp() override
    {
        // The base class goes first because the tests' paths lie in the folder it prepares. If the
        // ASSERT below fails, gtest skips the test body, so tests can use queue unchecked.
        TempFolderTest::SetUp();
        ASSERT_EQ(CreateTrimoraQueue(queue.Put()), S_OK);
    }
    ComPtr<ITrimoraQueue> queue;
};

TEST_F(QueueItems, CreateItemForPathMakesAnOwnedPlainItemOutsideTheList)
{
    testsupport::WriteBytes(P("a.pdf"), "%PDF-1.4\n");
    ComPtr<ITrimoraItem> item;
    ASSERT_EQ(queue->CreateItemForPath(item.Put(), W("a.pdf").c_str(), nullptr, -1), S_OK);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->GetOwner().Get(), queue.Get());
    EXPECT_EQ(item->GetOriginalFileName(), W("a.pdf"));
    EXPECT_EQ(item->GetDataType(), DataTypePdf);
    EXPECT_EQ(queue->GetCount(), 0);
    EXPECT_EQ(queue->CreateItemForPath(nullptr, W("a.pdf").c_str(), nullptr, -1), E_INVALIDARG);
}

TEST_F(QueueItems, CreateItemForPathRefusesUnknownTypes)
{
    ComPtr<ITrimoraItem> item;
    EXPECT_EQ(queue->CreateItemForPath(item.Put(), W("notes.txt").c_str(), nullptr, -1), TRIMORA_E_UNKNOWN_FORMAT);
    EXPECT_FALSE(item);
}

TEST_F(QueueItems, CreateItemForPathMakesOfficeDocumentItems)
{
    // None of these files is written to disk, so the type comes from the name alone. The macro
    // form .xlsm is reported as DataTypeXlsx.
    for (const auto& [name, type] : {std::pair{"report.docx", DataTypeDocx}, std::pair{"sheet.xlsm", DataTypeXlsx},
                                     std::pair{"deck.pptx", DataTypePptx}}) {
        ComPtr<ITrimoraItem> item;
        ASSERT_EQ(queue->CreateItemForPath(item.Put(), W(name).c_str(), nullptr, -1), S_OK) << name;
        ComPtr<ITrimoraOfficeDocument> document;
        EXPECT_EQ(item.As(document), S_OK) << name;
        EXPECT_EQ(item->GetDataType(), type);
        EXPECT_NE(document->GetInnerQueue(), nullptr);
    }
}

TEST_F(QueueItems, CreateItemForPathMakesFolderItemsForContainers)
{
    // The directory has to exist, as its name with the suffix .d does not tell a folder from a
    // file. The archives go by their names: pack.zip holds two bytes and old.lzh is never written.
    ASSERT_EQ(::mkdir(P("folder.d").c_str(), 0700), 0);
    testsupport::WriteBytes(P("pack.zip"), "PK");
    for (const auto& [name, type] : {std::pair{"folder.d", DataTypeFolder}, std::pair{"pack.zip", DataTypeZip},
                                     std::pair{"old.lzh", DataTypeLzh}}) {
        ComPtr<ITrimoraItem> item;
        ASSERT_EQ(queue->CreateItemForPath(item.Put(), W(name).c_str(), nullptr, -1), S_OK) << name;
        ComPtr<ITrimoraFolder> folder;
        EXPECT_EQ(item.As(folder), S_OK) << name;
        EXPECT_EQ(item->GetDataType(), type);
        EXPECT_EQ(item->GetOwner().Get(), queue.Get());
        EXPECT_EQ(queue->GetCount(), 0);
    }
}

TEST_F(QueueItems, AddFileAndAddFolderListReadyItems)
{
    EventRecorder recorder;
    queue->SetNotifyWindow(recorder.Handle());
    ComPtr<ITrimoraItem> item;
    // Index 10 is beyond the empty list and means the end, so the item lands at 0. The file does
    // not exist, which adding it does not require.
    ASSERT_EQ(queue->AddFile(W("b.png").c_str(), nullptr, nullptr, nullptr, 10, item.Put()), S_OK);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->GetStatus(), StatusReady);
    EXPECT_EQ(queue->GetItem(0), item.Get());
    ASSERT_TRUE(recorder.WaitForCode(EventItemAdded));
    EXPECT_EQ(queue->AddFile(W("c.png").c_str(), nullptr, nullptr, nullptr, -1, nullptr), S_OK);
    EXPECT_EQ(queue->GetCount(), 2);

    ASSERT_EQ(::mkdir(P("d").c_str(), 0700), 0);
    ASSERT_EQ(queue->AddFolder(W("d").c_str(), nullptr, nullptr, nullptr, item.Put()), S_OK);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->GetStatus(), StatusReady);
    EXPECT_EQ(item->GetDataType(), DataTypeFolder);
    EXPECT_EQ(queue->GetItem(2), item.Get());
}

// The document list's default is tested with the other settings slots.
TEST_F(QueueItems, DefaultPairsAreMadeOnRequestAndNeverKept)
{
    ComPtr<ITrimoraParams> params;
    ComPtr<ITrimoraFileNameChanges> files, folders;
    queue->GetFolderFileParams(params.Put(), files.Put(), folders.Put(), true);
    EXPECT_FALSE(params);  // no default list for files in folders
    ASSERT_TRUE(files && folders);
    // The two defaults differ in the path given for originals: the recycle URL for files in
    // folders, the delete URL for files in archives.
    EXPECT_EQ(std::u16string(files->GetOriginalNameChange()->GetPath()), GetTrimoraUtil()->GetRecycleUrl());
    EXPECT_FALSE(files->GetOriginalNameChange()->IsOverwrite());
    EXPECT_FALSE(files->GetOutputNameChange()->HasChange());
    EXPECT_FALSE(folders->GetOriginalNameChange()->HasChange());

    queue->GetArchiveParams(nullptr, files.Put(), folders.Put(), true);
    ASSERT_TRUE(files && folders);
    EXPECT_EQ(std::u16string(files->GetOriginalNameChange()->GetPath()), GetTrimoraUtil()->GetDeleteUrl());

    // Asked after both defaults were made, so a stored pair would show up here.
    queue->GetFolderFileParams(nullptr, files.Put(), folders.Put(), false);
    EXPECT_FALSE(files);
    EXPECT_FALSE(folders);
}

}  // namespace
