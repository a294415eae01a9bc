// One mail on the screen, the whole road: the built add-in found through the registry and loaded
// by the mail client's host, its dialog shown over the host's window, Send pressed with the
// pointer, and the mail sent with the slimmed attachment in place of the original.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/stattext.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "mail_dialog/attachment_files.h"
#include "mail_gui/connected_addin.h"
#include "mail_gui/mail_gui_harness.h"
#include "mailclient/mail.h"

using namespace mailguitest;
namespace fs = std::filesystem;

namespace {

constexpr const char* kDonePressSend = "トリモラ処理が完了しました。送信をしてください。";

TEST(MailThroughAddin, SendOnTheDialogSendsTheSlimmedAttachmentInPlace)
{
    // HOME must be set, as the test's files are written below it.
    const fs::path files = fs::path(std::getenv("HOME")) / "mail-files";
    fs::create_directories(files);
    const fs::path photo = maildialogtest::MakeJpeg(files / "写真.jpg", 2000, 1500);
    if (photo.empty())
        GTEST_SKIP() << "needs " << maildialogtest::kConvert;
    std::ofstream(files / "notes.txt") << "notes\n";

    ConnectedAddin addin;
    ConnectAddin(addin);
    // An ASSERT in ConnectAddin returns only from ConnectAddin. Without this check the test would
    // go on with an application that may be null.
    if (HasFatalFailure())
        return;
    auto& [window, application, host] = addin;

    const ComPtr<mailclient::Mail> mail = mailclient::Mail::Create(u"someone@example.com", u"写真");
    ASSERT_EQ(mail->AttachFile(photo.u16string(), u"写真.jpg", u"写真.jpg"), S_OK);
    ASSERT_EQ(mail->AttachFile((files / "notes.txt").u16string(), u"notes.txt", u"notes.txt"), S_OK);
    // Taken before Send, as the original bytes are what the sent attachments are compared with.
    const std::vector<mailclient::AttachmentSnapshot> before = mail->Snapshot();

    std::string status;
    // Queued before Send because Send returns only once the dialog is answered: the function runs
    // from the event loop that turns meanwhile. An ASSERT inside it leaves the function, not the
    // test.
    wxTheApp->CallAfter([&] {
        wxDialog* dialog = ShownAddinDialog();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->GetParent(), &window);
        EXPECT_TRUE(PumpUntil([&] { return AddinStatusLine(*dialog) == kDonePressSend; }));
        status = AddinStatusLine(*dialog);
        Screenshot(*dialog, "mail-through-addin");
        auto* send = dynamic_cast<wxButton*>(dialog->FindWindow(wxID_OK));
        ASSERT_TRUE(send);
        Click(*send);
        // Keeps the events running until the click on Send has ended the modal dialog.
        PumpUntil([&] { return !dialog->IsModal(); });
    });
    const mailclient::SendResult sent = application->Send(*mail.Get());
    EXPECT_FALSE(sent.cancelled);
    EXPECT_EQ(status, kDonePressSend);

    const std::vector<mailclient::AttachmentSnapshot> after = mail->Snapshot();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].displayName, u"写真.jpg");
    // Positions count from 1, so the slimmed photo still holds the first place, ahead of the
    // untouched notes.txt.
    EXPECT_EQ(after[0].position, 1);
    EXPECT_LT(after[0].bytes.size(), before[0].bytes.size());
    EXPECT_EQ(after[1].displayName, u"notes.txt");
    EXPECT_EQ(after[1].bytes, before[1].bytes);

    // A name of 32 bytes is the only sign by which a leftover mail folder is recognised, so
    // nothing else directly in TMPDIR may have a name of that length.
    for (const fs::directory_entry& entry : fs::directory_iterator(std::getenv("TMPDIR")))
        EXPECT_NE(entry.path().filename().string().size(), 32u) << "a mail folder is left: " << entry.path();

    // Disconnecting comes before the counts: only then must the application hold no sinks and the
    // module agree to be unloaded.
    ASSERT_TRUE(host.Disconnect());
    EXPECT_EQ(application->SinkCount(), 0u);
    EXPECT_EQ(host.CanUnloadNow(), S_OK);
    window.Destroy();
}

}  // namespace
