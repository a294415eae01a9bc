// The runner without a display: its fixed answers, the records it hands back, its report.
#include <gtest/gtest.h>

#include "mail_dialog/dialog_under_test.h"
#include "mailaddin/dialog/dialog_texts.h"
#include "mailaddin/dialog/scripted_runner.h"
#include "platform/utf.h"

using namespace maildialogtest;
using namespace trimora_mail;
namespace texts = trimora_mail::dialog_texts;

namespace {

using ScriptedRunner = DialogTest;

struct AnswerCase {
    DialogAnswer answer;
    DWORD photoStatusMask;  // what the queued photo may end as
};

TEST_F(ScriptedRunner, ItAnswersAsToldAndHoldsNothingOfTheQueueAfterwards)
{
    QUEUE_PHOTO_OR_SKIP(first, "first.jpg", 1200);
    QUEUE_PHOTO_OR_SKIP(second, "second.jpg");
    const ULONG references = ReferencesOf(*queue.Get());
    const AnswerCase cases[] = {
        {.answer = DialogAnswer::Cancel, .photoStatusMask = StatusReady | StatusFailed | StatusDone},
        {.answer = DialogAnswer::SendUnchanged, .photoStatusMask = StatusReady | StatusFailed | StatusDone},
        {.answer = DialogAnswer::Send, .photoStatusMask = StatusDone},
    };
    for (const AnswerCase& c : cases) {
        first->SetStatus(StatusReady);
        second->SetStatus(StatusReady);
        int records = 0;
        ScriptedDialogRunner runner(c.answer, [&](HeadlessDialogView&, const QueueEventRecord&) { ++records; });
        EXPECT_EQ(runner.Run(Input()), c.answer);
        EXPECT_EQ(queue->GetNotifyWindow(), nullptr);
        EXPECT_TRUE(ReferencesSettleAt(*queue.Get(), references)) << "every record was handed back";
        EXPECT_NE(second->GetStatus() & c.photoStatusMask, 0u) << second->GetStatus();
        if (c.answer == DialogAnswer::Send) {
            EXPECT_GT(records, 0);
        }
    }
}

TEST_F(ScriptedRunner, RecordsStillWaitingWhenTheDialogEndsAreDroppedWithTheInbox)
{
    QUEUE_PHOTO_OR_SKIP(first, "first.jpg", 1600);
    QUEUE_PHOTO_OR_SKIP(second, "second.jpg", 1600);
    const ULONG references = ReferencesOf(*queue.Get());
    {
        DialogUnderTest under(Input());
        under.dialog.OnInitDialog();
        const HWND inbox = under.loop.Handle();
        // Records wait in the inbox, unread, while the files are slimmed.
        ASSERT_EQ(queue->WaitIdle(120000, false), S_OK);
        EXPECT_GT(ReferencesOf(*queue.Get()), references + 1);
        under.dialog.OnSend();
        EXPECT_EQ(under.dialog.Answer(), DialogAnswer::Send);
        EXPECT_TRUE(under.loop.Closed());
        // The dialog's own reference is all that is left until it goes.
        EXPECT_TRUE(ReferencesSettleAt(*queue.Get(), references + 1));
        // A record posted to the closed inbox is dropped at once.
        queue->SetNotifyWindow(inbox);
        queue->Notify(EventItemsCleared, S_OK, nullptr, nullptr, nullptr);
        queue->SetNotifyWindow(nullptr);
        EXPECT_EQ(ReferencesOf(*queue.Get()), references + 1);
    }
    EXPECT_EQ(ReferencesOf(*queue.Get()), references);
    EXPECT_EQ(first->GetStatus(), StatusDone);
    EXPECT_EQ(second->GetStatus(), StatusDone);
}

// A file slimmed for longer than the loop looks at the queue sends no event meanwhile: the loop
// waits on as long as the queue works.
TEST_F(ScriptedRunner, TheLoopWaitsForAFileHoweverLongItIsSilent)
{
    QUEUE_PHOTO_OR_SKIP(large, "large.jpg", 3000);
    DialogUnderTest under(Input());
    under.dialog.OnInitDialog();
    under.dialog.OnSend();
    EXPECT_TRUE(under.loop.RunUntilEnded(std::chrono::milliseconds(10)));
    EXPECT_EQ(under.dialog.Answer(), DialogAnswer::Send);
    EXPECT_EQ(large->GetStatus(), StatusDone);
}

// The queue stops posting (its window taken away) and goes idle: nothing will end the dialog, so
// the runner gives up, stops the send and says so, instead of sending the originals.
TEST_F(ScriptedRunner, ASendThatCanNoLongerEndIsCancelledWithTheReasonOnStandardError)
{
    QUEUE_PHOTO_OR_SKIP(first, "first.jpg", 1200);
    QUEUE_PHOTO_OR_SKIP(second, "second.jpg");
    ScriptedDialogRunner runner(DialogAnswer::Send,
                                [&](HeadlessDialogView&, const QueueEventRecord&) { queue->SetNotifyWindow(nullptr); });
    testing::internal::CaptureStderr();
    EXPECT_EQ(runner.Run(Input()), DialogAnswer::Cancel);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, plat::Utf16ToUtf8Replacing(texts::kGaveUp) + "\n");
    EXPECT_EQ(queue->Stop(0, false), S_FALSE) << "the worker is gone";
}

TEST_F(ScriptedRunner, AnEmptyQueueIsSentUnchangedWhateverTheAnswer)
{
    ScriptedDialogRunner runner(DialogAnswer::Send);
    EXPECT_EQ(runner.Run(Input()), DialogAnswer::SendUnchanged);
}

TEST(ScriptedRunnerReport, TheReportIsOneUtf8LineOnStandardError)
{
    ScriptedDialogRunner runner(DialogAnswer::Send);
    testing::internal::CaptureStderr();
    runner.Report(u"添付ファイルを置き換えられませんでした。");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "添付ファイルを置き換えられませんでした。\n");
}

}  // namespace
