// The attachment progress dialog on the screen, over a real queue of saved attachments, driven
// by the pointer as the user drives it.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/renderer.h>
#include <wx/timer.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "corpus/support/tool_run.h"
#include "mail_dialog/attachment_files.h"
#include "mail_gui/mail_gui_harness.h"
#include "mailaddin/dialog/scripted_runner.h"
#include "mailaddin/dialog/wx_dialog.h"
#include "mailaddin/dialog/wx_runner.h"
#include "mailclient/sdk/mail_interfaces.h"
#include "platform/utf.h"
#include "slimming/support/fake_queue_item.h"
#include "wxsupport/wx_pump.h"

using namespace mailguitest;
using namespace maildialogtest;
using namespace trimora_mail;
namespace fs = std::filesystem;

namespace {

constexpr const char* kDonePressSend = "トリモラ処理が完了しました。送信をしてください。";

// Gives each test an empty folder and a queue of its own. The tests queue files, pass Input() to a
// runner or a dialog, and read the queue's items once the dialog has ended.
class ProgressDialog : public testing::Test {
protected:
    void SetUp() override
    {
        files = fs::path(std::getenv("HOME")) / "files";
        // Files left by a run that ended early are removed before the folder is made again.
        fs::remove_all(files);
        fs::create_directories(files);
        queue = MailQueue();
        ASSERT_TRUE(queue);
    }
    void TearDown() override
    {
        // The queue is stopped before the folder is removed, so that its worker is not still
        // reading or writing files there. TearDown also runs after a failed SetUp, when queue may
        // be null.
        if (queue)
            queue->Stop(60000, false);
        queue.Reset();
        fs::remove_all(files);
    }

    // Photos of the given width queued as saved attachments; false without ImageMagick.
    bool QueuePhotos(std::initializer_list<const char*> names, int width)
    {
        // The photos are made 4:3, so a width of 800 gives a height of 600. The first photo that
        // cannot be made or queued ends the loop, while those before it stay in the queue.
        for (const char* name : names) {
            const fs::path path = MakeJpeg(files / name, width, width * 3 / 4);
            if (path.empty() || !Enqueue(*queue.Get(), path))
                return false;
        }
        return true;
    }
    // Counts the queue when called, so files must be queued first. With three photos queued,
    // Input(2, 5000) describes 3 + 2 = 5 attachments, two of them not targets with 5000 bytes
    // together. The queue is passed as a plain pointer and must outlive the dialog.
    DialogInput Input(int32_t notTargetCount = 0, uint64_t notTargetSize = 0) const
    {
        return {.queue = queue.Get(),
                .attachmentCount = queue->GetCount() + notTargetCount,
                .notTargetCount = notTargetCount,
                .notTargetSize = notTargetSize,
                .parentWindow = nullptr,
                .stopDeadline = nullptr,
                .rowName = {},
                .unsaved = {}};
    }

    fs::path files;
    ComPtr<ITrimoraQueue> queue;
};

// The id must belong to a button of the dialog: the result of FindWindow is neither checked for
// null nor for its type.
wxButton& ButtonOf(MailTrimoraDialog& dialog, int id) { return *static_cast<wxButton*>(dialog.FindWindow(id)); }

// Takes the item's text through the same conversion to UTF-8 as the text read from a list cell, so
// that the two can be compared as strings.
std::string StatusTextOf(ITrimoraItem& item)
{
    return Utf8(wxString::FromUTF8(plat::Utf16ToUtf8Replacing(StatusTextWithReason(item))));
}

// A click on the check box of the list's row.
void ClickCheckBox(wxListCtrl& list, long row)
{
    wxRect rect;
    ASSERT_TRUE(list.GetItemRect(row, rect));
    // The box is hit 12 pixels in from the row's left edge, at half its height: a row at (0, 40)
    // that is 20 high is clicked at (12, 50) of the list.
    ClickAt(list.ClientToScreen(wxPoint(rect.x + 12, rect.y + rect.height / 2)));
}

// Tells only how things stand at this moment, as the worker moves items on meanwhile; callers poll
// it through PumpUntil.
bool AnyProcessing(ITrimoraQueue& queue)
{
    for (int index = 0; index < queue.GetCount(); ++index)
        if (queue.GetItem(index)->GetStatus() == StatusProcessing)
            return true;
    return false;
}

TEST_F(ProgressDialog, TheFilesAreSlimmedAndSendSendsThemButTheOneUnchecked)
{
    if (!QueuePhotos({"会議の写真.jpg", "photo-2.jpg", "photo-3.jpg"}, 800))
        GTEST_SKIP() << "needs " << kConvert;
    std::string statusLine;
    std::string caption;
    int rows = 0;
    // Queued before Run, which blocks until the dialog is answered; the function then runs from
    // the dialog's event loop. What it reads is copied to locals, so that the checks after Run
    // need no dialog.
    wxTheApp->CallAfter([&] {
        MailTrimoraDialog* dialog = WaitForShown<MailTrimoraDialog>();
        ASSERT_TRUE(dialog);
        caption = Utf8(dialog->GetTitle());
        EXPECT_TRUE(PumpUntil([&] { return Utf8(dialog->StatusLine()) == kDonePressSend; }));
        statusLine = Utf8(dialog->StatusLine());
        rows = dialog->FileList().GetItemCount();
        EXPECT_EQ(dialog->Progress().GetValue(), dialog->Progress().GetRange());
        Screenshot(*dialog, "done");
        // The first file's check box cleared: its original stays in the mail.
        wxListCtrl& list = dialog->FileList();
        wxRect row;
        ASSERT_TRUE(list.GetItemRect(0, row));
        ClickAt(list.ClientToScreen(wxPoint(row.x + 12, row.y + row.height / 2)));
        // The click is handled only when events run, so the box is polled and not read at once.
        EXPECT_TRUE(PumpUntil([&] { return !list.IsItemChecked(0); }, 10s));
        Screenshot(*dialog, "unchecked");
        Click(ButtonOf(*dialog, wxID_OK));
        PumpUntil([&] { return !dialog->IsModal(); }, 20s);
    });
    WxDialogRunner runner;
    // The two files that are not targets share one row, which makes 3 + 1 = 4 rows below.
    EXPECT_EQ(runner.Run(Input(2, 5000)), DialogAnswer::Send);
    EXPECT_EQ(caption, "PDFトリモラ - 添付ファイル処理");
    EXPECT_EQ(statusLine, kDonePressSend);
    EXPECT_EQ(rows, 4) << "three files and the row of the others";
    // The photo whose box was cleared ends as excluded even though it had been slimmed; the loop
    // for the others therefore starts at 1.
    EXPECT_EQ(queue->GetItem(0)->GetStatus(), StatusExcluded);
    for (int index = 1; index < queue->GetCount(); ++index)
        EXPECT_EQ(queue->GetItem(index)->GetStatus(), StatusDone) << index;
    // The queue outlives the dialog, so it must not keep a window to notify that is gone.
    EXPECT_EQ(queue->GetNotifyWindow(), nullptr);
}

// A file unchecked and checked again once it was slimmed is done with its output at once (it does
// not run again); a zip attachment's row shows how the archive ended; the row of the files that
// are not targets keeps its box clear.
TEST_F(ProgressDialog, AFileCheckedAgainIsDoneWithItsOutputAndAZipsRowShowsItsEnd)
{
    // These two photos go only into the archive and are not queued themselves. The queue holds the
    // photo as item 0 and the zip as item 1, and the rows follow that order.
    const fs::path a = MakeJpeg(files / "a.jpg", 800, 600);
    const fs::path b = MakeJpeg(files / "b.jpg", 800, 600);
    if (a.empty() || b.empty() || !QueuePhotos({"会議の写真.jpg"}, 800))
        GTEST_SKIP() << "needs " << kConvert;
    const fs::path zip = MakeZip(files / "写真集.zip", {a, b});
    if (zip.empty())
        GTEST_SKIP() << "needs " << kZip;
    ASSERT_TRUE(Enqueue(*queue.Get(), zip));
    ITrimoraItem& photo = *queue->GetItem(0);
    ITrimoraItem& archive = *queue->GetItem(1);
    constexpr int kStatusColumn = 3;
    constexpr int kTrimmedColumn = 2;
    std::string photoDone;
    std::string archiveStatus;
    std::string archiveSize;
    std::string photoAfterUncheck;
    std::string photoAfterCheck;
    // Starts as true so that the check at the end fails if the function below stops before it has
    // read the box.
    bool notTargetTicked = true;
    int photoRuns = 0;
    wxTheApp->CallAfter([&] {
        MailTrimoraDialog* dialog = WaitForShown<MailTrimoraDialog>();
        ASSERT_TRUE(dialog);
        wxListCtrl& list = dialog->FileList();
        ASSERT_TRUE(PumpUntil([&] { return Utf8(dialog->StatusLine()) == kDonePressSend; }));
        photoDone = Utf8(list.GetItemText(0, kStatusColumn));
        archiveStatus = Utf8(list.GetItemText(1, kStatusColumn));
        archiveSize = Utf8(list.GetItemText(1, kTrimmedColumn));
        Screenshot(*dialog, "zip-row-done");

        ClickCheckBox(list, 0);
        EXPECT_TRUE(PumpUntil([&] { return !list.IsItemChecked(0); }, 10s));
        photoAfterUncheck = Utf8(list.GetItemText(0, kStatusColumn));
        Screenshot(*dialog, "photo-unchecked");
        ClickCheckBox(list, 0);
        EXPECT_TRUE(PumpUntil([&] { return list.IsItemChecked(0); }, 10s));
        // Half a second in which a second run of the photo would show: its status would no longer
        // be done, nor its text the earlier one.
        PumpFor(500ms);
        photoAfterCheck = Utf8(list.GetItemText(0, kStatusColumn));
        // A flag and not a count: 1 when the photo is not done at this point.
        photoRuns = photo.GetStatus() == StatusDone ? 0 : 1;

        // Row 2 stands for the files that are not targets, after the photo and the zip. The click
        // should change nothing, so there is no condition to poll and a fixed time is waited.
        ClickCheckBox(list, 2);
        PumpFor(500ms);
        notTargetTicked = list.IsItemChecked(2);
        Screenshot(*dialog, "photo-checked-again");
        Click(ButtonOf(*dialog, wxID_OK));
        PumpUntil([&] { return !dialog->IsModal(); }, 20s);
    });
    WxDialogRunner runner;
    EXPECT_EQ(runner.Run(Input(1, 5000)), DialogAnswer::Send);
    EXPECT_EQ(archive.GetStatus(), StatusDone);
    EXPECT_EQ(archiveStatus, StatusTextOf(archive));
    // The row must have moved on from its waiting text, and its size from the placeholder, by the
    // time the status line says that the work is done.
    EXPECT_NE(archiveStatus, "待機中...");
    EXPECT_NE(archiveSize, "---");
    EXPECT_EQ(photo.GetStatus(), StatusDone);
    EXPECT_EQ(photoRuns, 0) << "checked again, the photo was done at once";
    EXPECT_EQ(photoAfterCheck, photoDone);
    EXPECT_NE(photoAfterUncheck, photoDone);
    EXPECT_FALSE(notTargetTicked);
}

// The rows of attachments that go as they are: one that could not be saved shows why (whole, or
// whole in the tooltip under the pointer when longer than its column), and the label of the files
// that are not targets reads whole however wide the status column grew; a size the client cannot
// tell shows as "---".
TEST_F(ProgressDialog, TheRowsOfAttachmentsThatGoAsTheyAreReadWhole)
{
    if (!fs::exists(kXdotool))
        GTEST_SKIP() << "needs " << kXdotool;
    if (!QueuePhotos({"会議の写真.jpg"}, 800))
        GTEST_SKIP() << "needs " << kConvert;
    constexpr int kNameColumn = 0;
    constexpr int kOriginalColumn = 1;
    constexpr int kStatusColumn = 3;
    const std::string reason = "一時フォルダーがいっぱいのため、そのまま送信します";
    std::vector<std::string> names;
    std::vector<std::string> sizes;
    std::string unsavedStatus;
    bool statusWhole = false;
    std::string statusTooltip;
    bool labelWhole = false;
    wxTheApp->CallAfter([&] {
        MailTrimoraDialog* dialog = WaitForShown<MailTrimoraDialog>();
        ASSERT_TRUE(dialog);
        wxListCtrl& list = dialog->FileList();
        ASSERT_TRUE(PumpUntil([&] { return Utf8(dialog->StatusLine()) == kDonePressSend; }));
        // The rows come in the order photo, unsaved attachment, label of the files that are not
        // targets; the checks below use these as rows 0, 1 and 2.
        for (long row = 0; row < list.GetItemCount(); ++row) {
            names.push_back(Utf8(list.GetItemText(row, kNameColumn)));
            sizes.push_back(Utf8(list.GetItemText(row, kOriginalColumn)));
        }
        ASSERT_EQ(names.size(), 3u);
        unsavedStatus = Utf8(list.GetItemText(1, kStatusColumn));
        // The width of the text against that of the column decides which check applies: a text
        // that fits must have no tooltip, a cut one must be whole in it.
        statusWhole = list.GetTextExtent(list.GetItemText(1, kStatusColumn)).x < list.GetColumnWidth(kStatusColumn);
        // The label beside its check box (its row has no image) and the cell's padding.
        const int checkBox = wxRendererNative::Get().GetCheckBoxSize(&list).x;
        labelWhole =
            list.GetTextExtent(list.GetItemText(2, kNameColumn)).x + checkBox + 16 <= list.GetColumnWidth(kNameColumn);
        Screenshot(*dialog, "rows-that-go-as-they-are");

        wxRect cell;
        EXPECT_TRUE(list.GetSubItemRect(1, kStatusColumn, cell));
        const wxPoint at = list.ClientToScreen(wxPoint(cell.x + cell.width / 2, cell.y + cell.height / 2));
        Xdotool({"mousemove", std::to_string(at.x), std::to_string(at.y)});
        // Ends at once when the status fits; otherwise the tooltip gets up to 10 s to appear.
        PumpUntil([&] { return statusWhole || !ListTooltip(list).empty(); }, 10s);
        statusTooltip = ListTooltip(list);
        Click(ButtonOf(*dialog, wxID_OK));
        PumpUntil([&] { return !dialog->IsModal(); }, 20s);
    });
    // The unknown size is what the row of the two files that are not targets must show as "---".
    DialogInput input = Input(2, kUnknownSize);
    // The unsaved file is not in the queue and reaches the dialog only through this entry. Its
    // cause gives the status text, and its size reads 123456 / 1024 = 120.56 KB.
    input.unsaved.push_back({.name = u"見積書.jpg",
                             .dataType = DataTypeJpeg,
                             .size = 123456,
                             .cause = UnsavedCause::TempFolderFull,
                             .result = STG_E_MEDIUMFULL});
    WxDialogRunner runner;
    EXPECT_EQ(runner.Run(input), DialogAnswer::Send);
    EXPECT_EQ(names, (std::vector<std::string>{"会議の写真.jpg", "見積書.jpg", "トリモラ対象外のファイル 2 件"}));
    ASSERT_EQ(sizes.size(), 3u);
    EXPECT_EQ(sizes[1], "120.56 KB");
    EXPECT_EQ(sizes[2], "---");
    EXPECT_EQ(unsavedStatus, reason);
    EXPECT_EQ(statusTooltip, statusWhole ? "" : reason);
    EXPECT_TRUE(labelWhole) << "the dialog's own label is cut";
}

// One way to stop the work: the button pressed, the answer the dialog must give, and the status
// line it must be left with.
struct StopCase {
    int button;
    DialogAnswer answer;
    const char* statusLine;
};

// The queue stops while the files are still being slimmed; a second press meanwhile, and the
// close box, do nothing more.
TEST_F(ProgressDialog, CancelAndSendUnchangedStopTheQueueOnceWhilePressedTwice)
{
    // Four photos of 2400 by 1800 keep the worker busy long enough for the button to be pressed
    // while one is still being slimmed.
    if (!QueuePhotos({"large-1.jpg", "large-2.jpg", "large-3.jpg", "large-4.jpg"}, 2400))
        GTEST_SKIP() << "needs " << kConvert;
    const StopCase cases[] = {
        {.button = wxID_CANCEL, .answer = DialogAnswer::Cancel, .statusLine = "キャンセルを行っています..."},
        {.button = kSendAsIsId, .answer = DialogAnswer::SendUnchanged, .statusLine = "停止を行っています..."},
    };
    for (const StopCase& c : cases) {
        // Both cases use the same queue, so the items that the first case stopped are made ready
        // again before the next dialog is built.
        for (int index = 0; index < queue->GetCount(); ++index)
            queue->GetItem(index)->SetStatus(StatusReady);
        const wxsupport::ScopedMessagePump pump;
        // Built here and not through a runner, so that its status line, buttons and close box can
        // still be read after ShowModal has returned.
        MailTrimoraDialog dialog(nullptr, Input());
        dialog.Initialise();
        wxTheApp->CallAfter([&] {
            ASSERT_TRUE(WaitForShown<MailTrimoraDialog>());
            // Pressing waits until an item is in work; otherwise the stop could come before there
            // was anything to interrupt.
            ASSERT_TRUE(PumpUntil([&] { return AnyProcessing(*queue.Get()); }));
            Screenshot(dialog, c.button == wxID_CANCEL ? "cancel" : "send-unchanged");
            // Both clicks wait on the display before the first is handled.
            Click(ButtonOf(dialog, c.button), 2);
            PumpUntil([&] { return !dialog.IsModal(); }, 60s);
        });
        EXPECT_EQ(dialog.ShowModal(), static_cast<int>(c.answer));
        // Shown once more as it was left, for the picture of the stopped dialog.
        dialog.Show();
        Screenshot(dialog, c.button == wxID_CANCEL ? "cancelled" : "stopped");
        dialog.Hide();
        EXPECT_EQ(dialog.Answer(), c.answer);
        EXPECT_EQ(Utf8(dialog.StatusLine()), c.statusLine);
        for (const int id : {int{wxID_OK}, int{wxID_CANCEL}, kSendAsIsId})
            EXPECT_FALSE(ButtonOf(dialog, id).IsEnabled()) << id;
        EXPECT_FALSE(dialog.CloseBoxEnabled());
        // S_FALSE shows that the dialog had already stopped the queue, so this call found nothing
        // left to stop.
        EXPECT_EQ(queue->Stop(0, false), S_FALSE) << "the worker is gone";
        // Events still waiting are handled while the dialog exists, before the end of the loop
        // body destroys it.
        PumpFor(200ms);
    }
}

// キャンセル pressed while a file's slimming never ends: the dialog waits one deadline, its status
// line saying for which file and how long still, and ends when it passes.
TEST_F(ProgressDialog, ACancelThatOutlastsItsDeadlineSaysWhatItWaitsFor)
{
    if (!fs::exists(kXdotool))
        GTEST_SKIP() << "needs " << kXdotool;
    constexpr auto kBound = 4s;
    // Shortens the wait for a stop to 4 s. The setting is not tied to one dialog, so it is put
    // back after the modal loop.
    SetStopBoundForTests(kBound);
    const ComPtr<testsupport::FakeQueueItem> stuck =
        testsupport::FakeQueueItem::Make((files / "stuck.pdf").u16string());
    stuck->Hold(false);
    stuck->SetStatus(StatusReady);
    // A negative result would mean that the item was not queued, and the wait for its start would
    // then be in vain.
    ASSERT_GE(queue->Insert(stuck.Get(), -1, 0, nullptr), 0);

    const wxsupport::ScopedMessagePump pump;
    MailTrimoraDialog dialog(nullptr, Input());
    dialog.Initialise();
    std::chrono::steady_clock::time_point pressedAt;
    std::thread midway;
    const fs::path midwayShot = fs::path(TRIMORA_MAIL_GUI_ARTIFACTS) / "ACancelThatOutlastsItsDeadline-waiting.png";
    wxTheApp->CallAfter([&] {
        ASSERT_TRUE(WaitForShown<MailTrimoraDialog>());
        ASSERT_TRUE(stuck->WaitStarted());
        // Its size is not known yet: the row says so, not a size of 2^64 - 1 bytes.
        EXPECT_EQ(Utf8(dialog.FileList().GetItemText(0, 1)), "---");
        Screenshot(dialog, "1-stuck");
        // The dialog waits on this thread: the picture of it waiting is taken beside.
        const wxRect area = dialog.GetScreenRect();
        // The thread gets the area and the path as copies and touches no window, as windows belong
        // to the main thread. It sleeps for 2 s of the 4 s bound, so that the picture falls within
        // the wait.
        midway = std::thread([area, midwayShot] {
            std::this_thread::sleep_for(2s);
            const corpus::ToolRun run =
                corpus::RunTool({TRIMORA_IMPORT_PATH, "-window", "root", "-crop",
                                 std::to_string(area.width) + "x" + std::to_string(area.height) + "+" +
                                     std::to_string(area.x) + "+" + std::to_string(area.y),
                                 "+repage", midwayShot.string()},
                                60s);
            EXPECT_TRUE(run.ExitedWith(0)) << run.Describe();
        });
        // Read just before the click, so the measured time includes the click itself and cannot
        // come out shorter than the dialog's wait.
        pressedAt = std::chrono::steady_clock::now();
        // The button's corner plus half its size is its middle: a button of 80 by 30 at (100, 200)
        // is clicked at (140, 215).
        XClickAt(ButtonOf(dialog, wxID_CANCEL).GetScreenRect().GetPosition() +
                 ButtonOf(dialog, wxID_CANCEL).GetSize() / 2);
        PumpUntil([&] { return !dialog.IsModal(); }, 60s);
    });
    EXPECT_EQ(dialog.ShowModal(), static_cast<int>(DialogAnswer::Cancel));
    const auto endedAt = std::chrono::steady_clock::now();
    // The function above may have left at an ASSERT before it started the thread, and joining a
    // thread that never started throws. One that did start must be joined before it is destroyed,
    // or the program is terminated.
    if (midway.joinable())
        midway.join();
    SetStopBoundForTests({});
    // The dialog must wait out the whole bound, but not much more: the time has to lie from 4 s to
    // under 6 s.
    EXPECT_GE(endedAt - pressedAt, kBound);
    EXPECT_LT(endedAt - pressedAt, kBound + 2s);
    // rfind from position 0 matches only at the start of the text, so this compares a prefix; the
    // time still left, which varies, stays out of the comparison.
    EXPECT_EQ(Utf8(dialog.StatusLine())
                  .rfind("キャンセルを行っています... 「stuck.pdf」の処理が止まるのを待っています（あと ", 0),
              0u)
        << Utf8(dialog.StatusLine());
    EXPECT_TRUE(fs::exists(midwayShot));
    // Lets the held item go, so that the queue's worker can finish before TearDown stops the
    // queue.
    stuck->Open();
}

TEST_F(ProgressDialog, TheCloseBoxIsCancel)
{
    if (!QueuePhotos({"photo.jpg"}, 640))
        GTEST_SKIP() << "needs " << kConvert;
    wxTheApp->CallAfter([&] {
        MailTrimoraDialog* dialog = WaitForShown<MailTrimoraDialog>();
        ASSERT_TRUE(dialog);
        // Close() raises the window's close event without a click on a button, and the runner must
        // report it as a cancel.
        dialog->Close();
        PumpUntil([&] { return !dialog->IsModal(); }, 20s);
    });
    WxDialogRunner runner;
    EXPECT_EQ(runner.Run(Input()), DialogAnswer::Cancel);
}

// An application that answers the dialog itself.
class ScriptedApplication final : public IScriptedSend {
public:
    explicit ScriptedApplication(int32_t answer) : m_answer(answer) {}
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        // The pointer is handed out without a call to AddRef, as references to this object are not
        // counted.
        if (iid == IID_IUnknown || iid == IID_IScriptedSend) {
            *out = static_cast<IScriptedSend*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed numbers, since the object lives on the test's stack and no Release may delete it. The
    // test must keep it alive for as long as a runner uses it.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    int32_t DialogAnswer() override { return m_answer; }

private:
    int32_t m_answer;
};

TEST_F(ProgressDialog, TheRunnerIsTheApplicationsScriptElseTheDialogOnTheScreen)
{
    // The script's answer decides the runner: 2 gives the scripted one, while 0, like no
    // application at all, leaves the choice to the dialog on the screen.
    ScriptedApplication cancels(2);
    ScriptedApplication shows(0);
    EXPECT_NE(dynamic_cast<ScriptedDialogRunner*>(ChooseDialogRunner(&cancels).get()), nullptr);
    EXPECT_NE(dynamic_cast<WxDialogRunner*>(ChooseDialogRunner(&shows).get()), nullptr);
    EXPECT_NE(dynamic_cast<WxDialogRunner*>(ChooseDialogRunner(nullptr).get()), nullptr);

    if (!QueuePhotos({"photo.jpg"}, 640))
        GTEST_SKIP() << "needs " << kConvert;
    // No press is queued here, so the answer can come only from the script; a dialog on the screen
    // would find nobody to close it.
    EXPECT_EQ(ChooseDialogRunner(&cancels)->Run(Input()), DialogAnswer::Cancel);
}

}  // namespace
