// Sends through the mail client's own model: its application fires ItemSend to the connected
// add-in, and the mail's attachments are read back from the client's store.
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "mailaddin/addin_fixture.h"
#include "mailaddin/attachment_fixtures.h"
#include "mailaddin/dialog/scripted_runner.h"
#include "mailaddin/dialog/size_text.h"
#include "mailaddin/headless_test_runner.h"
#include "mailclient/mail.h"
#include "mailclient/mail_application.h"
#include "mailclient/mail_test_hooks.h"

namespace mailtest {
namespace {

using mailclient::AttachmentSnapshot;
using mailclient::Mail;
using mailclient::MailApplication;
using mailclient::MailCall;
using trimora_mail::DialogAnswer;

// Keeps one add-in connected to one client application for the whole test, so that a test can send
// several times or swap the add-in for one with another dialog. The usual path is Attach, then a
// send through the application, then a comparison of the mail's snapshots and of what the dialog
// logged.
class ClientSendTest : public AddinTest {
protected:
    void SetUp() override
    {
        AddinTest::SetUp();
        ASSERT_TRUE(application);
        ASSERT_TRUE(mail);
        // The factory reaches script and log through the fixture each time a dialog is wanted, so
        // a test may replace either of them between two sends without connecting again.
        addin = NewAddin([this](IUnknown*) -> std::unique_ptr<trimora_mail::IDialogRunner> {
            return std::make_unique<ScriptedTestRunner>(script, log);
        });
        ASSERT_EQ(addin->OnConnection(application->Unknown(), ConnectMode::Startup, nullptr), S_OK);
        // Connecting has to leave exactly one event sink. Tests that swap the add-in disconnect
        // the old one first, so that a send still passes through a single add-in.
        ASSERT_EQ(application->SinkCount(), 1u);
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so the add-in may never
        // have been made.
        if (addin) {
            EXPECT_EQ(addin->OnDisconnection(DisconnectMode::HostShutdown), S_OK);
        }
        // Released here because its factory holds a pointer to this fixture, and because script
        // and log, declared after addin, would be destroyed before it. The base class comes last,
        // since disconnecting may still write trace lines or use the temporary folder.
        addin.Reset();
        AddinTest::TearDown();
    }

    // Every call writes a source file of its own (source-1, source-2 and so on), so a later
    // attachment never overwrites the source of an earlier one. A failed ASSERT leaves only this
    // helper, and the test goes on after it.
    void Attach(const std::string& name, const std::string& bytes, const std::u16string& displayName)
    {
        const std::string source = P("home/source-" + std::to_string(++m_sources));
        testsupport::WriteBytes(source, bytes);
        ASSERT_EQ(mail->AttachFile(plat::FromFsBytes(source), plat::FromFsBytes(name), displayName), S_OK);
    }

    ComPtr<MailApplication> application = MailApplication::Create();
    ComPtr<Mail> mail = Mail::Create(u"someone@example.com", u"photos");
    ComPtr<IExtensibility> addin;
    RunnerScript script;
    RunnerLog log;

private:
    int m_sources = 0;
};

TEST_F(ClientSendTest, TheSlimmedCopiesTakeTheOriginalsPlacesAndNames)
{
    Attach("notes.txt", "keep me", u"Notes");
    Attach("scan.bmp", GradientBmp(), u"Scanned page.bmp");
    Attach("photo.jpg", SlimmableJpeg(), u"Photo.jpg");
    // Taken before the send because the replacement changes the mail itself; sizes, bytes and
    // positions are compared with this copy.
    const std::vector<AttachmentSnapshot> before = mail->Snapshot();

    const mailclient::SendResult sent = application->Send(*mail.Get());
    EXPECT_FALSE(sent.cancelled);
    EXPECT_EQ(sent.event.exceptions, 0);
    ASSERT_EQ(log.runs, 1);
    const std::vector<AttachmentSnapshot> after = mail->Snapshot();
    ASSERT_EQ(after.size(), 3u);
    // A text file is no target and must come through byte for byte, even though both of its
    // neighbours are replaced.
    EXPECT_EQ(after[0].bytes, before[0].bytes);
    EXPECT_EQ(after[0].displayName, u"Notes");
    EXPECT_EQ(after[1].displayName, u"Scanned page.png");
    // The file name follows the name the sender saw, "Scanned page", and not "scan.bmp", under
    // which the bitmap was attached.
    EXPECT_EQ(after[1].fileName, u"Scanned page.png");
    EXPECT_EQ(after[2].displayName, u"Photo.jpg");
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i].position, before[i].position);
    EXPECT_LT(after[1].bytes.size(), before[1].bytes.size());
    EXPECT_LT(after[2].bytes.size(), before[2].bytes.size());
    // The folder the attachments were saved in must be gone once the send returns, also when the
    // send is cancelled, as the next test checks.
    EXPECT_TRUE(MailFolders().empty());
}

TEST_F(ClientSendTest, ARefusedReplacementStopsTheSendWithTheMailWhole)
{
    struct Case {
        MailCall call;
        int skip;
        int replaced;  // photographs replaced before the refusal
    };
    // skip is the number of calls let through before one is refused. In the last case the first
    // Add succeeds and the second fails, so One.jpg is already slimmed and Two.jpg still has its
    // original.
    const Case cases[] = {
        {.call = MailCall::Add, .skip = 0, .replaced = 0},
        {.call = MailCall::Remove, .skip = 0, .replaced = 0},
        {.call = MailCall::Add, .skip = 1, .replaced = 1},
    };
    const std::string photo = SlimmableJpeg();
    for (const Case& c : cases) {
        // A new mail for each case, as the one before may hold a slimmed copy. The log is cleared
        // too, so that the single report expected below belongs to this case.
        mail = Mail::Create();
        log = {};
        Attach("one.jpg", photo, u"One.jpg");
        Attach("two.jpg", photo, u"Two.jpg");
        // Set once both attachments are in place, so the skipped calls are counted from the send
        // onwards.
        InjectFailureForTests(*mail.Get(), c.call, E_FAIL, c.skip);

        const mailclient::SendResult sent = application->Send(*mail.Get());
        const int call = static_cast<int>(c.call);
        EXPECT_TRUE(sent.cancelled) << call;
        ASSERT_EQ(log.reports.size(), 1u) << call;
        EXPECT_NE(log.reports.front().find(u"送信を中止しました"), std::u16string::npos) << call;
        const std::vector<AttachmentSnapshot> after = mail->Snapshot();
        // Two attachments must remain whichever call was refused: a third would be a copy left
        // beside its original, and a single one would be a lost attachment.
        ASSERT_EQ(after.size(), 2u) << call;
        for (int i = 0; i < 2; ++i) {
            const AttachmentSnapshot& attachment = after[static_cast<size_t>(i)];
            EXPECT_EQ(attachment.displayName, i == 0 ? u"One.jpg" : u"Two.jpg") << call;
            // With replaced = 1, the bytes differ from the photo at index 0 and equal it at index
            // 1. Replacements finished before the refusal are kept, not rolled back.
            EXPECT_EQ(attachment.bytes == photo, i >= c.replaced) << call << " " << i;
        }
        EXPECT_TRUE(MailFolders().empty()) << call;
    }
}

// A photo the client cannot save for slimming goes as it is with its reason in its row (never
// counted among the files that are not targets); the other one is slimmed.
TEST_F(ClientSendTest, AnAttachmentThatCannotBeSavedGoesAsItIsWithItsReasonInItsRow)
{
    struct Case {
        const char* name;
        HRESULT failure;
        std::u16string_view status;
    };
    // A full disk and a denied access have wordings of their own. Any other failure gets the
    // general text with its code in hexadecimal, here 0x80004005 for E_FAIL.
    const Case cases[] = {
        {.name = "full", .failure = STG_E_MEDIUMFULL, .status = u"一時フォルダーがいっぱいのため、そのまま送信します"},
        {.name = "denied",
         .failure = E_ACCESSDENIED,
         .status = u"一時フォルダーに書き込めないため、そのまま送信します"},
        {.name = "other",
         .failure = E_FAIL,
         .status = u"トリモラの準備ができないため、そのまま送信します (0x80004005)"},
    };
    HeadlessLog shown;
    ASSERT_EQ(addin->OnDisconnection(DisconnectMode::UserClosed), S_OK);
    addin = NewAddin(HeadlessRunners(shown));
    ASSERT_EQ(addin->OnConnection(application->Unknown(), ConnectMode::Startup, nullptr), S_OK);
    const std::string photo = SlimmableJpeg();
    for (const Case& c : cases) {
        mail = Mail::Create(u"someone@example.com", u"photos");
        Attach("one.jpg", photo, u"One.jpg");
        Attach("two.jpg", photo, u"Two.jpg");
        // No skip is given, so the refusal meets the first save, that of One.jpg, and the save of
        // Two.jpg goes through.
        InjectFailureForTests(*mail.Get(), MailCall::SaveAsFile, c.failure);
        shown = {};
        const mailclient::SendResult sent = application->Send(*mail.Get());
        EXPECT_FALSE(sent.cancelled) << c.name;

        ASSERT_EQ(shown.rows.size(), 2u) << c.name << ": the slimmed photo's row and the other's, no other row";
        // The row order differs from the mail order: the photo that reached the engine comes first
        // and the unsaved one after it. In the mail, One.jpg is still at index 0.
        EXPECT_EQ(shown.rows[0].name, u"Two.jpg") << c.name;
        EXPECT_TRUE(shown.rows[0].item) << c.name;
        const trimora_mail::DialogRow& unsaved = shown.rows[1];
        EXPECT_EQ(unsaved.name, u"One.jpg") << c.name;
        EXPECT_EQ(unsaved.status, c.status) << c.name;
        EXPECT_EQ(unsaved.originalSize, trimora_mail::FormatSizeText(photo.size())) << c.name;
        EXPECT_EQ(unsaved.trimmedSize, u"---") << c.name;
        EXPECT_FALSE(unsaved.checked) << c.name;
        // A row without an item has nothing in the engine behind it, so it shows no trimmed size
        // and is not checked.
        EXPECT_FALSE(unsaved.item) << c.name;
        const std::vector<AttachmentSnapshot> after = mail->Snapshot();
        ASSERT_EQ(after.size(), 2u) << c.name;
        EXPECT_TRUE(after[0].bytes == photo) << c.name;
        EXPECT_LT(after[1].bytes.size(), photo.size()) << c.name;
        EXPECT_TRUE(MailFolders().empty()) << c.name;
    }
}

// The client's size is 32 bits and stops at its limit (a 3 GiB file reads 2147483647): such a
// size is not summed into the row of the other files, which shows no size then.
TEST_F(ClientSendTest, ASizeAtTheClientsLimitIsShownAsNoSize)
{
    HeadlessLog shown;
    ASSERT_EQ(addin->OnDisconnection(DisconnectMode::UserClosed), S_OK);
    addin = NewAddin(HeadlessRunners(shown));
    ASSERT_EQ(addin->OnConnection(application->Unknown(), ConnectMode::Startup, nullptr), S_OK);
    Attach("photo.jpg", SlimmableJpeg(), u"photo.jpg");
    Attach("notes.txt", "keep me", u"notes.txt");
    Attach("disk.iso", "a large image", u"disk.iso");
    // The photo has its own row, so only the other two files are summed: 7 bytes of "keep me" and
    // the reported 13 make 20. With the 32-bit maximum reported, the whole sum gives way to "---",
    // while the count of two files stays.
    for (const auto& [size, text] :
         {std::pair<int32_t, std::u16string_view>{13, u"20 Bytes"}, {std::numeric_limits<int32_t>::max(), u"---"}}) {
        // The position counts from one, so 3 is disk.iso. The mail is not rebuilt between the
        // rounds, which means this must still hold after the first send has replaced the photo.
        ASSERT_TRUE(SetReportedSizeForTests(*mail.Get(), 3, size));
        shown = {};
        EXPECT_FALSE(application->Send(*mail.Get()).cancelled);
        ASSERT_EQ(shown.rows.size(), 2u) << size;
        EXPECT_EQ(shown.rows[1].name, u"トリモラ対象外のファイル 2 件") << size;
        EXPECT_EQ(shown.rows[1].originalSize, text) << size;
        EXPECT_EQ(shown.rows[1].trimmedSize, text) << size;
    }
}

// The client takes a new attachment's name as a C string: a NUL in the name the sender saw would
// cut it there, so the slimmed copy is shown (and its row reads) with '_' in its place.
TEST_F(ClientSendTest, AShownNameHoldingANulKeepsItsTail)
{
    HeadlessLog shown;
    ASSERT_EQ(addin->OnDisconnection(DisconnectMode::UserClosed), S_OK);
    addin = NewAddin(HeadlessRunners(shown));
    ASSERT_EQ(addin->OnConnection(application->Unknown(), ConnectMode::Startup, nullptr), S_OK);
    const std::string photo = SlimmableJpeg();
    // The length 15 covers the NUL and the nine units behind it; without it the string would end
    // at "Photo" and the test would check nothing.
    Attach("photo.jpg", photo, std::u16string(u"Photo\0 tail.jpg", 15));
    EXPECT_FALSE(application->Send(*mail.Get()).cancelled);
    ASSERT_EQ(shown.rows.size(), 1u);
    EXPECT_EQ(shown.rows[0].name, u"Photo_ tail.jpg");
    const std::vector<AttachmentSnapshot> after = mail->Snapshot();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_LT(after[0].bytes.size(), photo.size());
    EXPECT_EQ(after[0].displayName, u"Photo_ tail.jpg");
}

TEST_F(ClientSendTest, AnItemThatIsNoMailPassesWithoutADialog)
{
    const ComPtr<IUnknown> item = mailclient::NewNonMailItem();
    bool cancel = false;
    EventArguments arguments;
    arguments.item = item.Get();
    arguments.cancel = &cancel;
    // Fired directly, because the application's Send takes a mail and could not carry this item.
    // The add-in must answer with success and leave the cancel flag alone, so that the client
    // sends items of other kinds as usual.
    const mailclient::EventResult fired = application->FireEvent(DispidItemSend, arguments);
    EXPECT_EQ(fired.sinks, 1);
    EXPECT_EQ(fired.failures, 0);
    EXPECT_EQ(fired.exceptions, 0);
    EXPECT_FALSE(cancel);
    EXPECT_EQ(log.runs, 0);
}

// The dialog's own logic without a display: the photo whose check box is cleared while it is
// being slimmed runs to its end and keeps its original in the mail; the other one is replaced.
TEST_F(ClientSendTest, AnAttachmentUncheckedWhileItIsSlimmedKeepsItsOriginal)
{
    // 2400 x 1800 has about fourteen times the pixels of the default 640 x 480, which makes this
    // by far the longer job of the two.
    Attach("large.jpg", SlimmableJpeg(2400, 1800), u"large.jpg");
    Attach("small.jpg", SlimmableJpeg(), u"small.jpg");
    const std::vector<AttachmentSnapshot> before = mail->Snapshot();

    bool unchecked = false;
    // Called with the queue's events while the dialog runs. It acts once, on the first status
    // event of the large photo, and the flag shows afterwards that this moment really came.
    const auto clearTheLargeOne = [&unchecked](trimora_mail::HeadlessDialogView& view, const QueueEventRecord& record) {
        if (unchecked || record.kind != QueueEventKind::ItemStatus || !record.item)
            return;
        const std::u16string name = record.item->GetOriginalFileName();
        // Only the last nine units are compared, so a name with a folder in front matches as well.
        // The size check has to come first: for a shorter name the subtraction would wrap around
        // and compare would throw.
        if (name.size() >= 9 && name.compare(name.size() - 9, 9, u"large.jpg") == 0) {
            // Set before the row is cleared, so that an event raised from within that call would
            // find the work already done. Row 0 is the large photo, the first one attached.
            unchecked = true;
            view.SetRowChecked(0, false);
        }
    };
    ASSERT_EQ(addin->OnDisconnection(DisconnectMode::UserClosed), S_OK);
    addin = NewAddin([clearTheLargeOne](IUnknown*) -> std::unique_ptr<trimora_mail::IDialogRunner> {
        return std::make_unique<trimora_mail::ScriptedDialogRunner>(DialogAnswer::Send, clearTheLargeOne);
    });
    ASSERT_EQ(addin->OnConnection(application->Unknown(), ConnectMode::Startup, nullptr), S_OK);

    const mailclient::SendResult sent = application->Send(*mail.Get());
    EXPECT_TRUE(unchecked);
    EXPECT_FALSE(sent.cancelled);
    const std::vector<AttachmentSnapshot> after = mail->Snapshot();
    ASSERT_EQ(after.size(), 2u);
    // The finished result of the unchecked photo must be dropped. The answer is still Send, so the
    // small photo is replaced in the same pass.
    EXPECT_EQ(after[0].bytes, before[0].bytes);
    EXPECT_EQ(after[0].displayName, u"large.jpg");
    EXPECT_LT(after[1].bytes.size(), before[1].bytes.size());
    EXPECT_EQ(after[1].displayName, u"small.jpg");
    EXPECT_TRUE(MailFolders().empty());
}

}  // namespace
}  // namespace mailtest
