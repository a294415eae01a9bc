// What a send takes from the mail settings file: its parameters, never its naming; the defaults
// at the quality the settings page shows when there is no file; a file that cannot be read kept.
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "mailaddin/addin_fixture.h"
#include "mailaddin/attachment_fixtures.h"
#include "trimora/environment.h"
#include "trimora/file_name_change.h"

namespace mailtest {
namespace {

namespace fs = std::filesystem;
using mailclient::Mail;

class MailSettingsTest : public AddinTest {
protected:
    // The mail settings file as the desktop program's page saves it: the defaults, changed.
    void SaveMailSettings(const std::function<void(ITrimoraQueue&)>& change)
    {
        ComPtr<ITrimoraQueue> queue;
        ASSERT_EQ(CreateTrimoraQueue(queue.Put()), S_OK);
        ASSERT_EQ(GetTrimoraEnvironment()->CreateDefaultSettings(queue.Get(), nullptr), S_OK);
        change(*queue.Get());
        ASSERT_EQ(GetTrimoraEnvironment()->SaveMailSettings(queue.Get()), S_OK);
    }
    std::string SettingsFile() const { return P("config/PdfTrimora/TrimoraSettingsForMail.xml"); }

    // The bytes the single attachment of a mail of photo is sent with.
    std::string SentPhoto(const std::string& photo)
    {
        const ComPtr<Mail> created = Mail::Create();
        AttachTo(*created.Get(), u"photo.jpg", photo);
        const SendOutcome outcome = Send(*created.Get());
        EXPECT_EQ(outcome.log.statuses, std::vector<DWORD>{StatusDone});
        return created->Snapshot().front().bytes;
    }

    static std::vector<std::string> Entries(const std::string& folder)
    {
        std::vector<std::string> names;
        if (fs::exists(folder))
            for (const auto& entry : fs::recursive_directory_iterator(folder))
                names.push_back(fs::relative(entry.path(), folder).string());
        return names;
    }
};

ComPtr<ITrimoraFileNameChanges> RulesOf(const std::u16string& outputFolder)
{
    ComPtr<ITrimoraFileNameChange> recycle;
    ComPtr<ITrimoraFileNameChange> output;
    ComPtr<ITrimoraFileNameChanges> pair;
    EXPECT_EQ(
        CreateTrimoraFileNameChange(recycle.Put(), 0, FALSE, FALSE, FileNameChangeRecycleUrl, nullptr, nullptr, 0),
        S_OK);
    EXPECT_EQ(CreateTrimoraFileNameChange(output.Put(), 0, TRUE, TRUE, outputFolder.c_str(), nullptr, nullptr, 1),
              S_OK);
    EXPECT_EQ(CreateTrimoraFileNameChanges(pair.Put(), recycle.Get(), output.Get()), S_OK);
    return pair;
}

// An output folder and the recycle rule in the file: the outputs still lie in the mail's folder,
// the user's file of the same name in that output folder is untouched, nothing goes to the trash.
TEST_F(MailSettingsTest, TheNamingRulesOfTheSettingsFileAreNeverObeyed)
{
    ASSERT_TRUE(fs::create_directories(P("home/out")));
    const std::string users = "the user's own photo.jpg";
    testsupport::WriteBytes(P("home/out/photo.jpg"), users);
    SaveMailSettings([&](ITrimoraQueue& queue) {
        for (auto set : {&ITrimoraQueue::SetFileNameChanges, &ITrimoraQueue::SetFolderNameChanges,
                         &ITrimoraQueue::SetFolderFileNameChanges, &ITrimoraQueue::SetArchivedFileNameChanges})
            (queue.*set)(RulesOf(W("home/out")).Get());
    });
    const std::string photo = SlimmableJpeg();
    const std::string zip = StoredZip(P("work"), {{"inner.jpg", photo}});
    const ComPtr<Mail> created = Mail::Create();
    Mail& mail = *created.Get();
    AttachTo(mail, u"photo.jpg", photo);
    if (!zip.empty())
        AttachTo(mail, u"album.zip", zip);
    const SendOutcome outcome = Send(mail);

    EXPECT_EQ(outcome.log.statuses, std::vector<DWORD>(zip.empty() ? 1 : 2, StatusDone));
    const std::vector<mailclient::AttachmentSnapshot> sent = mail.Snapshot();
    EXPECT_LT(sent[0].bytes.size(), photo.size() / 2);
    if (!zip.empty()) {
        EXPECT_LT(sent[1].bytes.size(), zip.size() / 2);
    }
    EXPECT_TRUE(testsupport::ReadBytes(P("home/out/photo.jpg")) == users) << "the user's file is untouched";
    EXPECT_EQ(Entries(P("home/out")), std::vector<std::string>{"photo.jpg"});
    EXPECT_EQ(Entries(P("data")), std::vector<std::string>{}) << "nothing was moved into the trash";
    EXPECT_TRUE(TempEntriesBesides(mail).empty());
}

// Without a settings file the records carry the quality its carrier holds, so the mail gets what
// the settings page shows for that state and saves on OK without a change.
TEST_F(MailSettingsTest, WithoutASettingsFileTheMailIsSlimmedAtTheQualityThePageShows)
{
    const std::string photo = SlimmableJpeg(1200, 900);
    const std::string withoutFile = SentPhoto(photo);
    ASSERT_FALSE(testsupport::Exists(SettingsFile()));
    SaveMailSettings([](ITrimoraQueue& queue) {
        ComPtr<ITrimoraParams> params;
        queue.GetFileParams(params.Put(), nullptr, nullptr);
        const int32_t quality = static_cast<int32_t>(params->FindByType(0, false)->GetRecord(0)->NewQuality);
        EXPECT_EQ(quality, 35);
        EXPECT_EQ(ApplyTrimoraQuality(&queue, quality), S_OK);
    });
    const std::string withSavedPage = SentPhoto(photo);
    EXPECT_LT(withoutFile.size(), photo.size() / 2);
    EXPECT_EQ(withoutFile.size(), withSavedPage.size());
    EXPECT_TRUE(withoutFile == withSavedPage);
}

// A damaged settings file is kept beside under a name of its own, the user is told, and the
// mail is slimmed with the defaults.
TEST_F(MailSettingsTest, AnUnreadableSettingsFileIsKeptBesideAndTheUserTold)
{
    const std::string damaged = "<TrimoraSettings><TrimoraQueue";
    ASSERT_TRUE(fs::create_directories(fs::path(SettingsFile()).parent_path()));
    testsupport::WriteBytes(SettingsFile(), damaged);
    const std::string photo = SlimmableJpeg();
    const ComPtr<Mail> created = Mail::Create();
    AttachTo(*created.Get(), u"photo.jpg", photo);
    const SendOutcome outcome = Send(*created.Get());

    EXPECT_EQ(outcome.log.statuses, std::vector<DWORD>{StatusDone});
    EXPECT_LT(created->Snapshot().front().bytes.size(), photo.size() / 2);
    EXPECT_FALSE(testsupport::Exists(SettingsFile()));
    std::vector<std::string> kept;
    for (const auto& entry : fs::directory_iterator(fs::path(SettingsFile()).parent_path()))
        if (entry.path().filename().string().rfind("TrimoraSettingsForMail", 0) == 0)
            kept.push_back(entry.path().filename().string());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].rfind("TrimoraSettingsForMail.xml.unreadable-", 0), 0u) << kept[0];
    EXPECT_EQ(testsupport::ReadBytes((fs::path(SettingsFile()).parent_path() / kept[0]).string()), damaged);
    ASSERT_EQ(outcome.log.reports.size(), 1u) << plat::Utf16ToUtf8Replacing(outcome.log.reports.back());
    const std::string report = plat::Utf16ToUtf8Replacing(outcome.log.reports.front());
    EXPECT_NE(report.find("読み込めない"), std::string::npos) << report;
    EXPECT_NE(report.find(kept[0]), std::string::npos) << report;
}

}  // namespace
}  // namespace mailtest
