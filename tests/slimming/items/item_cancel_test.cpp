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

TEST_F(ItemCancelTest, SecondCancelFailsTheItemUntilTheWorkEnds)
{
    StartProcessing();
    EXPECT_EQ(item_->Cancel(), S_OK);
    EXPECT_EQ(item_->Cancel(), S_OK);
    EXPECT_EQ(item_->GetStatus(), StatusFailed);
    EXPECT_EQ(item_->GetResultCode(), E_ABORT);
    gate_.Release();
    EXPECT_EQ(Finished(), S_OK);
    EXPECT_EQ(item_->GetStatus(), StatusDone);
    EXPECT_EQ(item_->GetResultCode(), S_OK);
}

TEST_F(ItemCancelTest, CancelOnAReadyItemChangesNothing)
{
    item_->SetStatus(StatusReady);
    EXPECT_EQ(item_->Cancel(), S_FALSE);
    EXPECT_EQ(item_->GetStatus(), StatusReady);
}

}  // namespace
}  // namespace itemtest
