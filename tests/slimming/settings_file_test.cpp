/*
 * Checks how loading the mail settings file affects a queue. Input that cannot be used gives
 * E_FAIL and leaves a new queue without file parameters, unless the caller asks for defaults,
 * which gives S_FALSE and the default records. The fixture writes the file into the settings
 * folder and reads the queue back through its getters.
 */
#include <gtest/gtest.h>

#include <string>

#include "environment_fixture.h"
#include "trimora/queue.h"

namespace {

class MailSettingsTest : public EnvironmentTest {
protected:
    std::string MailFile() const { return SettingsFolder() + "TrimoraSettingsForMail.xml"; }
    void WriteMailFile(std::string_view bytes)
    {
        // The folder comes first because a fresh environment may not have one yet. ASSERT_TRUE
        // also requires this helper to return void.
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
        // Stops here when a getter gave nothing, since the lines below dereference file and
        // document.
        ASSERT_TRUE(file && document && files && folders);
        EXPECT_EQ(file->GetCount(), 10);
        EXPECT_EQ(file->GetItem(0)->GetRecord(0)->NewQuality, 35u);
        EXPECT_EQ(document->GetCount(), 2);
    }
};

TEST_F(MailSettingsTest, NoFileGivesDefaultsOnlyWhenAsked)
{
    const ComPtr<ITrimoraQueue> queue = NewQueue();
    // The refusing call has to come first: once defaults are loaded, the null check on the next
    // line would prove nothing.
    EXPECT_EQ(env_->LoadMailSettings(queue.Get(), false), E_FAIL);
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
        // The view built from a const char* ends at the first NUL, so the binary case writes eight
        // bytes and the empty case none.
        WriteMailFile(c.bytes);
        // A new queue per case keeps the defaults loaded by one case from hiding a failure in the
        // next.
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
    // Refused calls must return before they create anything on disk.
    EXPECT_FALSE(testsupport::Exists(SettingsFolder()));
}

TEST_F(MailSettingsTest, QueueSettingsFromAMissingFileLeaveTheQueue)
{
    const ComPtr<ITrimoraQueue> queue = NewQueue();
    ASSERT_EQ(env_->CreateDefaultSettings(queue.Get(), nullptr), S_OK);
    const ComPtr<ITrimoraParams> before = FileParams(queue.Get());
    EXPECT_EQ(LoadTrimoraQueueSettings(queue.Get(), W("missing.xml").c_str()), E_FAIL);
    // Compares addresses, not contents: the queue must keep the very same object. The reference in
    // before keeps that address from being reused.
    EXPECT_EQ(FileParams(queue.Get()).Get(), before.Get());
}

}  // namespace
