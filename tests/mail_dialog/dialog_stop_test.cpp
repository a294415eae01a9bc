// Cancel and send unchanged: the queue is stopped once, and nothing can be pressed meanwhile.
#include <gtest/gtest.h>

#include "mail_dialog/dialog_under_test.h"
#include "mailaddin/dialog/dialog_texts.h"

using namespace maildialogtest;
using namespace trimora_mail;
namespace texts = trimora_mail::dialog_texts;

namespace {

using DialogStop = DialogTest;

// One way of stopping: the button's handler as a member pointer, the status line it must show, and
// the answer the dialog must end with.
struct StopCase {
    void (CMailTrimoraDlg::*press)();
    std::u16string_view statusLine;
    DialogAnswer answer;
};

const StopCase kStopCases[] = {
    {.press = &CMailTrimoraDlg::OnCancel, .statusLine = texts::kCancelling, .answer = DialogAnswer::Cancel},
    {.press = &CMailTrimoraDlg::OnSendAsIs, .statusLine = texts::kStopping, .answer = DialogAnswer::SendUnchanged},
};

TEST_F(DialogStop, PressesWhileTheQueueStopsNeitherStopItAgainNorEndTheDialogTwice)
{
    QUEUE_PHOTO_OR_SKIP(large, "large.jpg", 2400);
    QUEUE_PHOTO_OR_SKIP(other, "other.jpg");
    // Both cases use the same two items, so these are made ready again before each new dialog.
    for (const StopCase& c : kStopCases) {
        large->SetStatus(StatusReady);
        other->SetStatus(StatusReady);
        int pressesWhileStopping = 0;
        bool pressed = false;
        DialogUnderTest under(Input(), [&](CMailTrimoraDlg& dialog, const QueueEventRecord& record) {
            // Asked before anything else, so the first press is made by the other branch and each
            // record handled during the stop presses again. The expectations below then check that
            // those presses changed nothing and that the dialog has not ended yet.
            if (dialog.Stopping()) {
                // Every button again, and the close box (which is Cancel).
                ++pressesWhileStopping;
                dialog.OnCancel();
                dialog.OnSendAsIs();
                dialog.OnSend();
                EXPECT_FALSE(under.view.ButtonEnabled(DialogButton::Send));
                EXPECT_FALSE(under.view.ButtonEnabled(DialogButton::Cancel));
                EXPECT_FALSE(under.view.ButtonEnabled(DialogButton::SendAsIs));
                EXPECT_FALSE(under.view.CloseBoxEnabled());
                EXPECT_TRUE(under.view.Ends().empty());
            } else if (!pressed && record.kind == QueueEventKind::ItemStatus) {
                // Set before the call, because records are handled while the press is still under
                // way and this hook is entered again from inside it.
                pressed = true;
                (dialog.*c.press)();
            }
        });
        under.dialog.OnInitDialog();
        ASSERT_TRUE(under.loop.RunUntilEnded());
        // Guards the test itself: if no record arrived during the stop, the repeated presses and
        // their expectations would never have run.
        EXPECT_GT(pressesWhileStopping, 0) << "records came while the queue stopped";
        EXPECT_EQ(under.view.Ends(), std::vector<DialogAnswer>{c.answer});
        EXPECT_EQ(under.TimesShown(c.statusLine), 1u);
        EXPECT_EQ(under.TimesShown(texts::kDoneSending), 0u);
        EXPECT_EQ(under.TimesShown(texts::kSending), 0u);
        EXPECT_EQ(queue->Stop(0, false), S_FALSE) << "the worker is gone";
        // This file waits behind the large one, so a done status would mean that the queue went on
        // working after the press.
        EXPECT_NE(other->GetStatus(), StatusDone);
    }
}

TEST_F(DialogStop, CancelAfterSendWasPressedEndsWithCancelEvenWhenTheQueueBecomesIdle)
{
    QUEUE_PHOTO_OR_SKIP(large, "large.jpg", 2400);
    DialogUnderTest under(Input());
    under.dialog.OnInitDialog();
    under.dialog.OnSend();
    // Makes sure that Send is really waiting, otherwise the press below would come too late to
    // matter.
    ASSERT_FALSE(under.dialog.Ended());
    under.dialog.OnCancel();
    // Read straight after OnCancel, without running the loop: the stop and the end both happen
    // within that call.
    EXPECT_EQ(under.view.Ends(), std::vector<DialogAnswer>{DialogAnswer::Cancel});
    EXPECT_EQ(under.TimesShown(texts::kDoneSending), 0u);
}

}  // namespace
