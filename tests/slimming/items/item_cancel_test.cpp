// Cancelling an item while its file is being slimmed.
#include <thread>

#include "slimming/item_fixture.h"

namespace itemtest {
namespace {

class ItemCancelTest : public ItemTest {
protected:
    void SetUp() override
    {
        ItemTest::SetUp();
        UseRules({}, {});
        SetSlimStepForTests([this](const char16_t*, const char16_t* destination, const TrimoraParam*, TrimoraDataType*,
                                   const CancelFlag* cancel) {
            if (!gate_.Pass(cancel))
                return E_ABORT;
            WriteBytes(FsPath(destination), SmallPdf());
            return S_OK;
        });
        item_ = Item("a.pdf");
    }
    void TearDown() override
    {
        gate_.Release();
        if (worker_.joinable())
            worker_.join();
        ItemTest::TearDown();
    }

    void StartProcessing()
    {
        worker_ = std::thread([this] { returned_ = item_->Process(nullptr); });
        gate_.WaitEntered();
        ASSERT_EQ(item_->GetStatus(), StatusProcessing);
    }
    HRESULT Finished()
    {
        worker_.join();
        return returned_;
    }
    std::u16string StatusText()
    {
        char16_t text[64];
        item_->GetStatusText(text, 64);
        return text;
    }

    Gate gate_;
    ComPtr<ITrimoraItem> item_;
    std::thread worker_;
    HRESULT returned_ = S_OK;
};

TEST_F(ItemCancelTest, CancelShowsStoppingAndTheAbortedWorkEndsFailed)
{
    EXPECT_EQ(item_->Cancel(), S_FALSE);  // not processing: nothing to cancel
    EXPECT_EQ(item_->GetStatus(), StatusNew);
    StartProcessing();
    EXPECT_EQ(item_->Cancel(), S_OK);
    EXPECT_EQ(item_->GetStatus(), StatusStopping);
    EXPECT_EQ(StatusText(), u"処理の中断中...");
    queue_->SetCancel(true);
    EXPECT_EQ(Finished(), E_ABORT);
    EXPECT_EQ(item_->GetStatus(), StatusFailed);
    EXPECT_EQ(item_->GetResultCode(), E_ABORT);
    EXPECT_EQ(StatusText(), u"キャンセルされました");
    EXPECT_EQ(ReadBytes(P("a.pdf")), kOriginal);
    queue_->SetCancel(false);
}

// The work's own end always has the last word: a Stopping never outlives it.
TEST_F(ItemCancelTest, StoppingNeverSurvivesTheEndOfTheWork)
{
    StartProcessing();
    EXPECT_EQ(item_->Cancel(), S_OK);
    gate_.Release();
    EXPECT_EQ(Finished(), S_OK);
    EXPECT_EQ(item_->GetStatus(), StatusDone);
    EXPECT_EQ(item_->Cancel(), S_FALSE);  // finished: nothing changes
    EXPECT_EQ(item_->GetStatus(), StatusDone);
}

// A cancel asked for again while the work goes on is the same cancel: the item still runs, so it
// reads as stopping, never as failed, until its work ends and says how it ended.
TEST_F(ItemCancelTest, ASecondCancelLeavesTheRunningItemStopping)
{
    StartProcessing();
    EXPECT_EQ(item_->Cancel(), S_OK);
    EXPECT_EQ(item_->Cancel(), S_OK);
    EXPECT_EQ(item_->GetStatus(), StatusStopping);
    EXPECT_EQ(item_->GetResultCode(), ItemNotProcessedResult);
    EXPECT_EQ(item_->GetFailureReason(), u"");
    gate_.Release();
    EXPECT_EQ(Finished(), S_OK);
    EXPECT_EQ(item_->GetStatus(), StatusDone);
    EXPECT_EQ(item_->GetResultCode(), S_OK);
}

// A file stuck in its read does not see the cancel flag: the real queue stopped again and again
// (as a dialog does each second while it waits, or a program's stop and its unload check) keeps
// its item Stopping, with its stopping text, until the work leaves it.
TEST_F(ItemCancelTest, AnItemStuckInItsWorkStaysStoppingHoweverOftenTheQueueIsStopped)
{
    SetSlimStepForTests(
        [this](const char16_t*, const char16_t*, const TrimoraParam*, TrimoraDataType*, const CancelFlag* cancel) {
            gate_.Pass(nullptr);
            return cancel && cancel->load() ? E_ABORT : S_OK;
        });
    ASSERT_GE(queue_->Insert(item_.Get(), -1, 0, nullptr), 0);
    ASSERT_EQ(queue_->Start(), S_OK);
    gate_.WaitEntered();
    for (int stop = 0; stop < 3; ++stop) {
        EXPECT_EQ(queue_->Stop(0, true), E_PENDING) << stop;
        EXPECT_EQ(item_->GetStatus(), StatusStopping) << stop;
        EXPECT_EQ(StatusText(), u"処理の中断中...") << stop;
        EXPECT_EQ(item_->GetFailureReason(), u"") << stop;
    }
    gate_.Release();
    // The released worker may leave before this call (S_FALSE) or while it waits (S_OK).
    const HRESULT stopped = queue_->Stop(kWaitForever, false);
    EXPECT_TRUE(stopped == S_OK || stopped == S_FALSE) << stopped;
    EXPECT_EQ(item_->GetStatus(), StatusFailed);
    EXPECT_EQ(item_->GetResultCode(), E_ABORT);
    EXPECT_EQ(ReadBytes(P("a.pdf")), kOriginal);
}

TEST_F(ItemCancelTest, CancelOnAReadyItemChangesNothing)
{
    item_->SetStatus(StatusReady);
    EXPECT_EQ(item_->Cancel(), S_FALSE);
    EXPECT_EQ(item_->GetStatus(), StatusReady);
}

}  // namespace
}  // namespace itemtest
