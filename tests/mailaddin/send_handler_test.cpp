// A sent mail's attachments: which are saved and queued, where, and what the user's answer
// does to the mail and its folder.
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "corpus/support/tool_run.h"
#include "mailaddin/addin_fixture.h"
#include "mailaddin/attachment_fixtures.h"
#include "mailaddin/headless_test_runner.h"
#include "mailclient/mail_test_hooks.h"
#include "mailclient/mime_message.h"
#include "mailclient/sdk/mail_wrappers.h"
#include "platform/folder_of.h"
#include "platform/utf.h"
#include "trimora/environment.h"

namespace mailtest {
namespace {

using mailclient::AttachmentSnapshot;
using mailclient::kEveryCall;
using mailclient::Mail;
using mailclient::MailCall;
using trimora_mail::DialogAnswer;

// Each test builds a mail, sends it through the add-in with a dialog runner that needs no display,
// and compares the mail, the runner's log and the temporary folder with what it expects. During a
// send the supported attachments are saved to a folder of their own and queued, the runner
// processes them and answers, and the answer decides whether the mail is cancelled, left alone or
// given new attachments. Send changes the mail in place, so whatever a test wants to compare has
// to be read beforehand. After the send the mail's folder must be gone, whatever the outcome.
class SendHandlerTest : public AddinTest {
protected:
    // The mail's attachments as (file name, display name, bytes), in order.
    struct Shown {
        std::u16string fileName;
        std::u16string displayName;
        int32_t position;
        std::string bytes;
        // Equality covers all four fields, so comparing two lists also catches a changed order or
        // changed bytes.
        bool operator==(const Shown&) const = default;
    };
    static std::vector<Shown> Attachments(const Mail& mail)
    {
        // The values are copies and keep the earlier state when the mail changes later.
        std::vector<Shown> shown;
        for (const AttachmentSnapshot& a : mail.Snapshot())
            shown.push_back({a.fileName, a.displayName, a.position, a.bytes});
        return shown;
    }
    // The identities of the attachment objects the mail hands out, in order.
    static std::vector<ComPtr<IUnknown>> Identities(Mail& mail)
    {
        const mailclient::AttachmentsPtr attachments = mailclient::MailItemPtr::FromItem(&mail).Attachments();
        // COM identity is the IUnknown pointer. Holding the references keeps a removed attachment
        // alive, so a new one cannot get its address and be taken for it.
        std::vector<ComPtr<IUnknown>> identities;
        // The client numbers attachments from 1.
        for (int32_t index = 1; index <= attachments.Count(); ++index)
            identities.push_back(attachments.Item(index).Identity());
        return identities;
    }
    static std::vector<std::u16string> NamesOf(const std::vector<std::u16string>& paths)
    {
        std::vector<std::u16string> names;
        // A path without a slash comes back whole, because npos + 1 wraps to 0.
        for (const std::u16string& path : paths)
            names.push_back(path.substr(path.rfind(u'/') + 1));
        return names;
    }
};

TEST_F(SendHandlerTest, AMailWithoutAttachmentsOrWithoutSupportedOnesIsSentWithoutADialog)
{
    struct Case {
        std::vector<std::u16string> names;
    };
    // The cases are no attachment at all, a single unsupported one, and several, one of which has
    // no extension.
    const Case cases[] = {{.names = {}}, {.names = {u"notes.txt"}}, {.names = {u"notes.txt", u"data.bin", u"README"}}};
    for (const Case& c : cases) {
        const ComPtr<Mail> created = Mail::Create();
        Mail& mail = *created.Get();
        for (const std::u16string& name : c.names)
            AttachTo(mail, name, "plain bytes");
        const std::vector<Shown> before = Attachments(mail);
        const SendOutcome outcome = Send(mail);
        EXPECT_EQ(outcome.log.runs, 0);
        EXPECT_FALSE(outcome.cancelled);
        EXPECT_EQ(Attachments(mail), before);
        EXPECT_TRUE(TempEntriesBesides(mail).empty());
    }
    // The trace proves that the send event reached the add-in; without it, zero runs could simply
    // mean that nobody was listening.
    const std::vector<std::string> traces = Traces();
    EXPECT_NE(std::find(traces.begin(), traces.end(), "[TEST] OutlookAddin ItemSend.\n"), traces.end());
}

TEST_F(SendHandlerTest, SavedFilesAreNamedInsideTheMailFolderAndCountedForTheDialog)
{
    const ComPtr<Mail> created = Mail::Create();
    Mail& mail = *created.Get();
    // The names are the point here: repeats, path parts, a capitalised extension, an empty name, a
    // bare parent reference and a line break.
    AttachTo(mail, u"report.pdf", NotReallyPdf());
    AttachTo(mail, u"notes.txt", std::string(300, 'n'));
    AttachTo(mail, u"report.pdf", NotReallyPdf());
    AttachTo(mail, u"../x.pdf", NotReallyPdf());
    AttachTo(mail, u"report.pdf", NotReallyPdf());
    AttachTo(mail, u"a/b.pdf", NotReallyPdf());
    AttachTo(mail, u"SCAN.PDF", NotReallyPdf());
    AttachTo(mail, u"", std::string(20, 'e'));
    AttachTo(mail, u"..", std::string(5, 'd'));
    AttachTo(mail, u"two\nlines.pdf", NotReallyPdf());
    const SendOutcome outcome = Send(mail, {.answer = DialogAnswer::SendUnchanged});

    ASSERT_EQ(outcome.log.runs, 1);
    // The three report.pdf are numbered in order, ../x.pdf and a/b.pdf keep only their last part,
    // and the line break becomes an underscore. The text file, the empty name and the two dots are
    // not queued.
    EXPECT_EQ(NamesOf(outcome.log.queuedPaths),
              (std::vector<std::u16string>{u"report.pdf", u"report(2).pdf", u"x.pdf", u"report(3).pdf", u"b.pdf",
                                           u"SCAN.PDF", u"two_lines.pdf"}));
    // All saved files share one folder, which lies directly in the temporary folder.
    const std::u16string folder = plat::FolderOf(outcome.log.queuedPaths.front());
    EXPECT_EQ(plat::FolderOf(folder), plat::FromFsBytes(P("tmp")));
    for (const std::u16string& path : outcome.log.queuedPaths)
        EXPECT_EQ(plat::FolderOf(path), folder);
    // Seven files are queued and three are not, which makes 10. The three hold 300 + 20 + 5 = 325
    // bytes.
    EXPECT_EQ(outcome.log.input.attachmentCount, 10);
    EXPECT_EQ(outcome.log.input.notTargetCount, 3);
    EXPECT_EQ(outcome.log.input.notTargetSize, 325u);
    // Nothing was written outside the mail folder, and the folder is gone.
    EXPECT_TRUE(TempEntriesBesides(mail).empty());
    // A path part that was followed upwards could have left a file or folder here.
    std::set<std::string> top;
    for (const auto& entry : std::filesystem::directory_iterator(root_))
        top.insert(entry.path().filename().string());
    EXPECT_EQ(top, (std::set<std::string>{"config", "data", "home", "tmp"}));
    EXPECT_FALSE(outcome.cancelled);
}

TEST_F(SendHandlerTest, TheAnswerDecidesBetweenCancellingSendingUnchangedAndReplacing)
{
    struct Case {
        const char* what;
        RunnerScript script;
        bool cancelled;
        bool replaced;
    };
    // With every file unchecked, the answer Send has nothing to replace, so the mail goes out as
    // it was. The last case shows that replacing does not depend on the queue having a window to
    // notify.
    const Case cases[] = {
        {.what = "cancel", .script = {.answer = DialogAnswer::Cancel}, .cancelled = true, .replaced = false},
        {.what = "unchanged", .script = {.answer = DialogAnswer::SendUnchanged}, .cancelled = false, .replaced = false},
        {.what = "all unchecked",
         .script = {.answer = DialogAnswer::Send, .excludeAll = true},
         .cancelled = false,
         .replaced = false},
        {.what = "send", .script = {.answer = DialogAnswer::Send}, .cancelled = false, .replaced = true},
        {.what = "send, no window",
         .script = {.answer = DialogAnswer::Send, .withInbox = false},
         .cancelled = false,
         .replaced = true},
    };
    const std::string photo = SlimmableJpeg();
    for (const Case& c : cases) {
        const ComPtr<Mail> created = Mail::Create();
        Mail& mail = *created.Get();
        // The display name differs from the file name, so the check after the send can tell which
        // of the two was kept.
        AttachTo(mail, u"photo.jpg", photo, u"Holiday photo.jpg");
        const ComPtr<IUnknown> original = Identities(mail).front();
        const SendOutcome outcome = Send(mail, c.script);
        EXPECT_EQ(outcome.log.runs, 1) << c.what;
        EXPECT_EQ(outcome.cancelled, c.cancelled) << c.what;
        const std::vector<AttachmentSnapshot> after = mail.Snapshot();
        ASSERT_EQ(after.size(), 1u) << c.what;
        const AttachmentSnapshot& now = after.front();
        // A replacement is a new attachment object, not new content in the old one.
        EXPECT_EQ(Identities(mail).front().Get() != original.Get(), c.replaced) << c.what;
        if (c.replaced) {
            EXPECT_LT(now.bytes.size(), photo.size() / 2) << c.what;
            EXPECT_EQ(now.displayName, u"Holiday photo.jpg");
            EXPECT_EQ(now.position, 1);
        } else {
            // Comparing inside EXPECT_TRUE keeps a failure from printing the whole picture.
            EXPECT_TRUE(now.bytes == photo) << c.what;
        }
        EXPECT_TRUE(TempEntriesBesides(mail).empty()) << c.what;
        EXPECT_TRUE(outcome.log.reports.empty()) << c.what;
    }
}

// A replaced attachment keeps its place and is sent under the name the sender saw: its display
// name, with the new type's extension in place of the old one, never the numbered name of the
// mail's folder; a display name without the old extension stays as it is.
TEST_F(SendHandlerTest, ReplacedAttachmentsKeepTheirPlaceAndAreSentUnderTheNameTheSenderSaw)
{
    struct Expected {
        std::u16string fileName;
        std::u16string displayName;
    };
    const ComPtr<Mail> created = Mail::Create();
    Mail& mail = *created.Get();
    // This one is not supported and stays first, so positions in the mail and in the queue differ
    // by one for the rest.
    AttachTo(mail, u"notes.txt", "keep me", u"Notes");
    AttachTo(mail, u"photo.jpg", SlimmableJpeg(), u"Photo of the bay.jpg");
    AttachTo(mail, u"scan.bmp", GradientBmp(), u"Scanned page.bmp");
    // The two pictures differ in size but share both names, so the sent names must repeat while
    // the saved files may not.
    AttachTo(mail, u"photo.jpg", SlimmableJpeg(320, 240), u"photo.jpg");
    AttachTo(mail, u"photo.jpg", SlimmableJpeg(400, 300), u"photo.jpg");
    // The dot in the display name does not start the old extension, so nothing in it may be cut
    // off or exchanged.
    AttachTo(mail, u"v1.2 final.bmp", GradientBmp(80, 60), u"v1.2 final");
    AttachTo(mail, u"scan.BMP", GradientBmp(64, 48), u"Scan from Mr. Sato");
    const std::vector<Shown> before = Attachments(mail);
    const SendOutcome outcome = Send(mail);
    ASSERT_EQ(outcome.log.runs, 1);
    EXPECT_FALSE(outcome.cancelled);
    EXPECT_TRUE(outcome.log.reports.empty());
    // There are six results for seven attachments, since the text file is not queued.
    EXPECT_EQ(outcome.log.statuses, std::vector<DWORD>(6, StatusDone));
    // Numbering ignores case: scan.BMP would clash with scan.bmp and becomes scan(2).BMP.
    EXPECT_EQ(NamesOf(outcome.log.queuedPaths),
              (std::vector<std::u16string>{u"photo.jpg", u"scan.bmp", u"photo(2).jpg", u"photo(3).jpg",
                                           u"v1.2 final.bmp", u"scan(2).BMP"}));

    // The bitmaps become PNG files and the photographs stay JPEG. Where the display name ended in
    // .bmp, both names now end in .png; where it had no such ending, only the file name gains
    // .png.
    const Expected expected[] = {
        {.fileName = u"notes.txt", .displayName = u"Notes"},
        {.fileName = u"Photo of the bay.jpg", .displayName = u"Photo of the bay.jpg"},
        {.fileName = u"Scanned page.png", .displayName = u"Scanned page.png"},
        {.fileName = u"photo.jpg", .displayName = u"photo.jpg"},
        {.fileName = u"photo.jpg", .displayName = u"photo.jpg"},
        {.fileName = u"v1.2 final.png", .displayName = u"v1.2 final"},
        {.fileName = u"Scan from Mr. Sato.png", .displayName = u"Scan from Mr. Sato"},
    };
    const std::vector<Shown> after = Attachments(mail);
    ASSERT_EQ(after.size(), std::size(expected));
    // The unsupported attachment must match in every field, bytes included.
    EXPECT_EQ(after[0], before[0]);
    for (size_t i = 1; i < after.size(); ++i) {
        EXPECT_EQ(after[i].fileName, expected[i].fileName) << i;
        EXPECT_EQ(after[i].displayName, expected[i].displayName) << i;
        EXPECT_EQ(after[i].position, before[i].position) << i;
        EXPECT_LT(after[i].bytes.size(), before[i].bytes.size()) << i;
    }
    // A PNG file starts with one byte outside ASCII, followed by these three letters.
    EXPECT_EQ(after[2].bytes.substr(1, 3), "PNG");
    EXPECT_TRUE(TempEntriesBesides(mail).empty());
}

// pic.bmp becomes a PNG and pic.png a JPEG: the bitmap's picture must not go as "pic.png", the
// name of the other attachment; it keeps its old extension in the stem. The dialog's rows show
// the names that are sent, never the mail folder's numbered ones (two report.pdf read as such).
TEST_F(SendHandlerTest, ANewExtensionNeverGivesAnAttachmentAnotherOnesNameAndTheRowsShowTheSentNames)
{
    const ComPtr<Mail> created = Mail::Create();
    Mail& mail = *created.Get();
    AttachTo(mail, u"pic.bmp", GradientBmp());
    AttachTo(mail, u"pic.png", PhotoPng());
    AttachTo(mail, u"report.pdf", NotReallyPdf());
    AttachTo(mail, u"report.pdf", NotReallyPdf());
    // This attachment already has the name the bitmap would fall back to, which forces a further
    // step to a numbered one.
    AttachTo(mail, u"pic.bmp.png", "not a picture, named as the first would be\n", u"pic.bmp.png");
    // The headless runner is used because its log keeps the dialog's rows, so the connection and
    // the send are written out here.
    HeadlessLog log;
    const ComPtr<mailclient::MailApplication> application = mailclient::MailApplication::Create();
    const ComPtr<IExtensibility> addin = NewAddin(HeadlessRunners(log));
    ASSERT_EQ(addin->OnConnection(application->Unknown(), ConnectMode::Startup, nullptr), S_OK);
    const mailclient::SendResult sent = application->Send(mail);
    ASSERT_EQ(addin->OnDisconnection(DisconnectMode::HostShutdown), S_OK);
    EXPECT_FALSE(sent.cancelled);

    const std::vector<Shown> after = Attachments(mail);
    ASSERT_EQ(after.size(), 5u);
    // For the bitmap, pic.png and then pic.bmp.png are taken, which leaves pic.bmp(2).png. The PNG
    // becomes pic.jpg, and both reports keep their shared name.
    const std::u16string sentNames[] = {u"pic.bmp(2).png", u"pic.jpg", u"report.pdf", u"report.pdf"};
    for (size_t i = 0; i < std::size(sentNames); ++i) {
        EXPECT_EQ(after[i].displayName, sentNames[i]) << i;
        EXPECT_EQ(after[i].fileName, sentNames[i]) << i;
    }
    EXPECT_EQ(after[0].bytes.substr(1, 3), "PNG");
    // These are the bytes a JPEG file starts with.
    EXPECT_EQ(after[1].bytes.substr(0, 3), "\xFF\xD8\xFF");
    ASSERT_EQ(log.rows.size(), 5u) << "four files and the row of the others";
    for (size_t i = 0; i < std::size(sentNames); ++i)
        EXPECT_EQ(log.rows[i].name, sentNames[i]) << i;

    // What the recipient reads: every part under a name of its own picture.
    if (std::string(TRIMORA_PYTHON3_PATH).empty())
        GTEST_SKIP() << "python3 is not installed";
    const auto [path, python] = WrittenAndReadByPython(
        mail, "part.get_filename() + '|' + part.get_content_type() + '|' + part.get_payload(decode=True)[:4].hex()");
    ASSERT_TRUE(python.ExitedWith(0)) << python.Describe();
    // The output is compared up to the first report, so only the two pictures' names, types and
    // leading bytes count.
    EXPECT_EQ(python.out.substr(0, python.out.find("report.pdf")),
              "pic.bmp(2).png|image/png|89504e47\npic.jpg|image/jpeg|ffd8ffe0\n");
    const corpus::ToolRun mutt =
        corpus::RunTool({TRIMORA_PYTHON3_PATH, TRIMORA_MUTT_READER, path}, std::chrono::seconds(120));
    // The reader script reports a missing mutt with exit status 77, which skips the rest instead
    // of failing it.
    if (mutt.ExitedWith(77))
        GTEST_SKIP() << "mutt is not installed";
    ASSERT_TRUE(mutt.ExitedWith(0)) << mutt.Describe();
    EXPECT_NE(mutt.out.find("saved\t2\tpic.bmp(2).png\nsaved\t3\tpic.jpg\nsaved\t4\treport.pdf\n"), std::string::npos)
        << mutt.out;
}

TEST_F(SendHandlerTest, AZipAttachmentIsReplacedByItsRepackedArchive)
{
    const std::string photo = SlimmableJpeg();
    const std::string zip = StoredZip(P("work"), {{"photo.jpg", photo}, {"readme.txt", "hello"}});
    // An empty result from the helper means that no archive could be made on this machine.
    if (zip.empty())
        GTEST_SKIP() << "no zip tool";
    const ComPtr<Mail> created = Mail::Create();
    Mail& mail = *created.Get();
    AttachTo(mail, u"album.zip", zip);
    const SendOutcome outcome = Send(mail);
    ASSERT_EQ(outcome.log.runs, 1);
    ASSERT_EQ(outcome.log.statuses, std::vector<DWORD>{StatusDone});
    const std::vector<AttachmentSnapshot> after = mail.Snapshot();
    ASSERT_EQ(after.size(), 1u);
    const AttachmentSnapshot& now = after.front();
    EXPECT_EQ(now.fileName, u"album.zip");
    EXPECT_EQ(now.bytes.substr(0, 2), "PK");
    // The photograph makes up nearly all of the archive, so this bound is met only if the picture
    // inside became smaller.
    EXPECT_LT(now.bytes.size(), zip.size() / 2);
    // Entry names stand uncompressed in a ZIP file, so a plain search of the bytes finds them.
    EXPECT_NE(now.bytes.find("readme.txt"), std::string::npos);
    EXPECT_TRUE(TempEntriesBesides(mail).empty());
}

TEST_F(SendHandlerTest, AFailingClientCallNeverSendsAMailWithoutOneOfItsAttachments)
{
    struct Case {
        MailCall call;
        int times = kEveryCall;
        bool cancelled;
        bool reported;
        bool secondReplaced;
        // Two is the number the mail starts with; a case names another only when a copy has to
        // stay behind.
        size_t attachments = 2;
    };
    const Case cases[] = {
        // The first photograph cannot be saved (they are saved in order): it stays, the second
        // is replaced.
        {.call = MailCall::SaveAsFile, .times = 1, .cancelled = false, .reported = false, .secondReplaced = true},
        {.call = MailCall::FileName, .cancelled = false, .reported = false, .secondReplaced = false},
        // The copy is added before the original is removed; it is taken out again when the
        // client lets it, else the mail keeps both.
        {.call = MailCall::Remove, .times = 1, .cancelled = true, .reported = true, .secondReplaced = false},
        {.call = MailCall::Remove, .cancelled = true, .reported = true, .secondReplaced = false, .attachments = 3},
        {.call = MailCall::Add, .cancelled = true, .reported = true, .secondReplaced = false},
        {.call = MailCall::Position, .cancelled = true, .reported = true, .secondReplaced = false},
    };
    // Both attachments have the same bytes, so they can be told apart only by identity.
    const std::string photo = SlimmableJpeg();
    for (const Case& c : cases) {
        const ComPtr<Mail> created = Mail::Create();
        Mail& mail = *created.Get();
        AttachTo(mail, u"first.jpg", photo);
        AttachTo(mail, u"second.jpg", photo);
        // The identities are read before the failure is set up, so it cannot disturb them.
        const std::vector<ComPtr<IUnknown>> before = Identities(mail);
        InjectFailureForTests(mail, c.call, E_FAIL, 0, c.times);
        const SendOutcome outcome = Send(mail);

        const int call = static_cast<int>(c.call);
        EXPECT_EQ(outcome.cancelled, c.cancelled) << call;
        EXPECT_EQ(outcome.log.reports.size(), c.reported ? 1u : 0u) << call;
        if (c.reported && !outcome.log.reports.empty()) {
            // The message has to tell the sender that sending was stopped.
            EXPECT_NE(outcome.log.reports.front().find(u"送信を中止しました"), std::u16string::npos);
        }
        // Read through calls none of the cases makes fail.
        const std::vector<ComPtr<IUnknown>> list = Identities(mail);
        ASSERT_EQ(list.size(), c.attachments) << call;
        // Counts how often an original is still in the mail, which catches a lost attachment as
        // well as one listed twice.
        const auto held = [&](const ComPtr<IUnknown>& a) {
            return std::count_if(list.begin(), list.end(), [&](const auto& b) { return b.Get() == a.Get(); });
        };
        // The first original stays in every case: either it could not be saved or no replacement
        // was carried through.
        EXPECT_EQ(held(before[0]), 1) << call;
        EXPECT_EQ(held(before[1]), c.secondReplaced ? 0 : 1) << call;
        // A supported file that could not be saved is listed as unsaved and does not count among
        // the unsupported ones.
        if (c.call == MailCall::SaveAsFile) {
            EXPECT_EQ(outcome.log.input.notTargetCount, 0) << call;
            EXPECT_EQ(outcome.log.input.unsaved.size(), 1u) << call;
        }
        EXPECT_TRUE(TempEntriesBesides(mail).empty()) << call;
    }
}

TEST_F(SendHandlerTest, ItemsStoredInTheMailSettingsAreNeverProcessed)
{
    const std::string stored = SlimmableJpeg();
    testsupport::WriteBytes(P("home/stored.jpg"), stored);
    {
        // A queue that already holds a file is saved as the mail settings, and it is released at
        // the end of the block, before the mail is sent.
        ITrimoraEnvironment* environment = GetTrimoraEnvironment();
        ComPtr<ITrimoraQueue> queue;
        ASSERT_EQ(CreateTrimoraQueue(queue.Put()), S_OK);
        ASSERT_TRUE(SUCCEEDED(environment->CreateDefaultSettings(queue.Get(), nullptr)));
        ASSERT_EQ(queue->AddFile(W("home/stored.jpg").c_str(), nullptr, nullptr, nullptr, -1, nullptr), S_OK);
        ASSERT_EQ(environment->SaveMailSettings(queue.Get()), S_OK);
    }
    const ComPtr<Mail> created = Mail::Create();
    Mail& mail = *created.Get();
    AttachTo(mail, u"photo.jpg", SlimmableJpeg(320, 240));
    const SendOutcome outcome = Send(mail);
    ASSERT_EQ(outcome.log.runs, 1);
    // If the send took over the stored item along with the settings, stored.jpg would appear here
    // too.
    EXPECT_EQ(NamesOf(outcome.log.queuedPaths), std::vector<std::u16string>{u"photo.jpg"});
    // Processing would have made this picture smaller, so equal bytes show that it was left alone.
    EXPECT_TRUE(testsupport::ReadBytes(P("home/stored.jpg")) == stored);
}

}  // namespace
}  // namespace mailtest
