/*
 * Covers loads that find no usable settings file: missing, empty, malformed, carrying a DTD,
 * binary or over the size cap. Each case checks the result code together with the state of the
 * queue. LoadMailSettings either leaves the file list unset or, when asked, fills in the defaults
 * and returns S_FALSE. LoadTrimoraQueueSettings has no such fallback and must keep the list the
 * queue already had. The size test first loads a file of exactly the cap, so the refusal of a
 * larger one can be put down to its size.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/slimming/settings/settings_file.h"
#include "slimming/environment_fixture.h"
#include "trimora/queue.h"

namespace {

class MailSettingsTest : public EnvironmentTest {
protected:
    std::string MailFile() const { return SettingsFolder() + "TrimoraSettingsForMail.xml"; }
    void WriteMailFile(std::string_view bytes)
    {
        // The settings folder is made here because asking for its path does not create it.
        ASSERT_TRUE(plat::CreatePrivateFolders(plat::FromFsBytes(SettingsFolder())));
        testsupport::WriteBytes(MailFile(), bytes);
    }
    // The defaults of the environment: ten file records, two document records, both pairs.
    static void ExpectDefaults(ITrimoraQueue* queue)
    {
        ComPtr<ITrimoraParams> file, document;
        ComPtr<ITrimoraFileNameChanges> files, folders;
        queue->GetFileParams(file.Put(), files.Put(), folders.Put());
        queue->GetDocumentParams(document.Put(), false);
        ASSERT_TRUE(file && document && files && folders);
        EXPECT_EQ(file->GetCount(), 10);
        // Item 0 is the general record, the one that carries the default quality; the conversions
        // after it hold 0.
        EXPECT_EQ(file->GetItem(0)->GetRecord(0)->NewQuality, 35u);
        EXPECT_EQ(document->GetCount(), 2);
    }
};

TEST_F(MailSettingsTest, NoFileGivesDefaultsOnlyWhenAsked)
{
    const ComPtr<ITrimoraQueue> queue = NewQueue();
    EXPECT_EQ(env_->LoadMailSettings(queue.Get(), false), E_FAIL);
    // The list is still unset after the failed load, so the defaults checked below must come from
    // the second call on this same queue.
    EXPECT_EQ(FileParams(queue.Get()).Get(), nullptr);
    EXPECT_EQ(env_->LoadMailSettings(queue.Get(), true), S_FALSE);
    ExpectDefaults(queue.Get());
}

TEST_F(MailSettingsTest, FilesThatAreNotSettingsAreRefused)
{
    struct Case {
        const char* what;
        const char* bytes;
    };
    // The DTD case holds a well-formed document with a queue in it, so the DTD is what makes it
    // unacceptable. The malformed case leaves its elements unclosed.
    const Case cases[] = {
        {"empty", ""},
        {"not well-formed", "<TrimoraSettings><TrimoraQueue ClassName=\"TrimoraQueue\">"},
        {"with a DTD",
         "<?xml version=\"1.0\"?><!DOCTYPE TrimoraSettings [<!ENTITY e \"x\">]>"
         "<TrimoraSettings><TrimoraQueue ClassName=\"TrimoraQueue\"/></TrimoraSettings>"},
        {"binary", "\x89PNG\r\n\x1a\n\0\0\0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteMailFile(c.bytes);
        // Each case starts with a new queue; defaults left by the case before would hide a load
        // that wrongly filled the list.
        const ComPtr<ITrimoraQueue> queue = NewQueue();
        EXPECT_EQ(env_->LoadMailSettings(queue.Get(), false), E_FAIL);
        EXPECT_EQ(FileParams(queue.Get()).Get(), nullptr);
        EXPECT_EQ(env_->LoadMailSettings(queue.Get(), true), S_FALSE);
        ExpectDefaults(queue.Get());
    }
}

TEST_F(MailSettingsTest, NullArgumentsAreRefused)
{
    EXPECT_EQ(env_->LoadMailSettings(nullptr, true), E_INVALIDARG);
    EXPECT_EQ(env_->SaveMailSettings(nullptr), E_INVALIDARG);
    const ComPtr<ITrimoraQueue> queue = NewQueue();
    EXPECT_EQ(LoadTrimoraQueueSettings(nullptr, u"/tmp/x.xml"), E_INVALIDARG);
    EXPECT_EQ(LoadTrimoraQueueSettings(queue.Get(), nullptr), E_INVALIDARG);
    // Null arguments must be refused before any work on files, so not even the settings folder may
    // appear.
    EXPECT_FALSE(testsupport::Exists(SettingsFolder()));
}

TEST_F(MailSettingsTest, QueueSettingsFromAMissingFileLeaveTheQueue)
{
    const ComPtr<ITrimoraQueue> queue = NewQueue();
    ASSERT_EQ(env_->CreateDefaultSettings(queue.Get(), nullptr), S_OK);
    const ComPtr<ITrimoraParams> before = FileParams(queue.Get());
    EXPECT_EQ(LoadTrimoraQueueSettings(queue.Get(), W("missing.xml").c_str()), E_FAIL);
    // The pointers are compared, so the queue must keep the very same list; a rebuilt one with
    // equal records would fail.
    EXPECT_EQ(FileParams(queue.Get()).Get(), before.Get());
}

// A well-formed settings document of exactly size bytes whose one file record has quality 5; a
// comment pads it.
std::string PaddedSettings(size_t size)
{
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!--";
    const std::string tail =
        "-->\n<TrimoraSettings><TrimoraQueue ClassName=\"TrimoraQueue\">"
        "<TrimoraParams ClassName=\"TrimoraParams\" IsReadOnly=\"false\"><Items>"
        "<TrimoraParam ClassName=\"TrimoraParamForImage\" Flags=\"00000000\" TargetDataType=\"00020001\" "
        "TrimoraMinRate=\"5\" NewQuality=\"5\"><ExtraForImage/></TrimoraParam>"
        "</Items></TrimoraParams></TrimoraQueue></TrimoraSettings>\n";
    // The spaces fill what head and tail leave: if those took 500 bytes, a size of 600 would give
    // 100 spaces. The size must be at least their sum, since the unsigned subtraction would
    // otherwise wrap to a huge count. Spaces keep the comment well-formed, as it may not contain a
    // double hyphen.
    return head + std::string(size - head.size() - tail.size(), ' ') + tail;
}

TEST_F(MailSettingsTest, QueueSettingsFileOverTheSizeCapIsRefusedUnparsed)
{
    const std::string file = P("large.xml");
    // The cap itself is allowed: a file of exactly that many bytes must load.
    testsupport::WriteBytes(file, PaddedSettings(kMaxSettingsFileSize));
    const ComPtr<ITrimoraQueue> atCap = NewQueue();
    ASSERT_EQ(env_->CreateDefaultSettings(atCap.Get(), nullptr), S_OK);
    ASSERT_EQ(LoadTrimoraQueueSettings(atCap.Get(), W("large.xml").c_str()), S_OK);
    // The defaults set ten records, so a count of one shows that the file's list took their place.
    ASSERT_EQ(FileParams(atCap.Get())->GetCount(), 1);
    EXPECT_EQ(FileParams(atCap.Get())->GetItem(0)->GetRecord(0)->NewQuality, 5u);

    // One byte more: the same well-formed settings, which would load if they were parsed.
    testsupport::WriteBytes(file, PaddedSettings(kMaxSettingsFileSize + 1));
    const ComPtr<ITrimoraQueue> overCap = NewQueue();
    ASSERT_EQ(env_->CreateDefaultSettings(overCap.Get(), nullptr), S_OK);
    // The list is remembered so that the refused load can be shown to leave it in place, with
    // nothing taken from the file.
    const ComPtr<ITrimoraParams> before = FileParams(overCap.Get());
    EXPECT_EQ(LoadTrimoraQueueSettings(overCap.Get(), W("large.xml").c_str()), E_FAIL);
    EXPECT_EQ(FileParams(overCap.Get()).Get(), before.Get());
}

}  // namespace
