/*
 * Drives a QueueEventRouter with events sent through a real queue and checks what it tells the
 * view. The queue posts each event to an inbox, the test takes the record out and hands it to the
 * router, and a recording sink keeps the resulting status lines, log lines, captions and call
 * counts. Context, lists, router and sink live for one test, so a later event sees the run state
 * and report rows left by earlier ones. An event the queue raises by itself must be drained from
 * the inbox before the next one is routed.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "app/core/main_view/list_texts.h"
#include "app/core/main_view/queue_event_router.h"
#include "app_fixture.h"
#include "support/hang_deadline.h"

using namespace trimora_app;

namespace {

class RecordingSink final : public IViewSink {
public:
    void SetStatus(const StatusLine& line) override { statuses.push_back(line); }
    void WriteLog(std::string_view line) override { log.emplace_back(line); }
    void AppendReport(ITrimoraItem*) override { ++appended; }
    // The list id is dropped, so reportRows holds the latest count set for whichever list.
    void SetRowCount(ListId, int32_t count) override { reportRows = count; }
    void RedrawItem(ITrimoraItem*) override { ++redraws; }
    void ShowCaption(std::string_view text, std::string_view, std::string_view) override
    {
        captions.emplace_back(text);
    }
    void StopQueue(ITrimoraQueue*) override { ++stops; }

    std::vector<StatusLine> statuses;
    std::vector<std::string> log;
    std::vector<std::string> captions;
    int appended = 0, redraws = 0, stops = 0;
    // -1 means no row count has arrived, which a real count of 0 could not show.
    int32_t reportRows = -1;
};

class RouterTest : public PrivateHomeTest {
protected:
    void SetUp() override
    {
        PrivateHomeTest::SetUp();
        ASSERT_EQ(context.Initialize(), S_OK);
        // Build needs the queue that Initialize sets up, and the window must be set before a test
        // waits for events. The item is created but not inserted, so the queue's list starts
        // empty.
        ASSERT_EQ(lists.Build(*context.Queue()), S_OK);
        context.Queue()->SetNotifyWindow(inbox->Handle());
        ASSERT_EQ(context.Queue()->CreateItemForPath(item.Put(), Text(File("a b.jpg")).c_str(), nullptr, -1), S_OK);
    }
    // Posts one event through the real queue and routes what arrives.
    void Route(DWORD code, QueueProgress progress = {})
    {
        context.Queue()->Notify(code, S_OK, item.Get(), &progress, nullptr);
        QueueEventPtr record = inbox->WaitNext(std::chrono::steady_clock::now() + testsupport::kHangDeadline);
        ASSERT_TRUE(record);
        // The weak pointer does not keep the record alive. Handle must empty the caller's pointer
        // and hold no reference of its own, otherwise watch would not expire.
        std::weak_ptr<const QueueEventRecord> watch = record;
        router.Handle(record);
        EXPECT_FALSE(record);
        EXPECT_TRUE(watch.expired()) << "the record is handed back and freed";
    }

    AppContext context;
    ViewLists lists;
    std::unique_ptr<trimora::IQueueEventInbox> inbox = trimora::CreateQueueEventInbox();
    RecordingSink sink;
    // The router is built from context, lists and sink, so it is declared after them.
    QueueEventRouter router{context, lists, sink};
    ComPtr<ITrimoraItem> item;
};

}  // namespace

TEST_F(RouterTest, AnItemThatEndsTwiceIsLoggedTwiceAndReportedOnce)
{
    Route(EventItemDone | EventFlagQueueRun, {0, 2});
    // This event lacks the run flag, yet progress stays on because the first event began the run.
    // The shown number is one above the posted one: {1, 2} becomes 2/2.
    Route(EventItemDone, {1, 2});
    EXPECT_EQ(sink.log, (std::vector<std::string>{"ファイルの処理が完了しました [File:a b.jpg]",
                                                  "ファイルの処理が完了しました [File:a b.jpg]"}));
    EXPECT_EQ(sink.appended, 1);
    EXPECT_EQ(sink.reportRows, 1);
    EXPECT_EQ(sink.statuses.back().text, "ファイル/フォルダを追加できます (2/2件)");
    EXPECT_TRUE(sink.statuses.back().showProgress);
}

TEST_F(RouterTest, WorkerRunningLogsAndWorkerEndedDoesNot)
{
    Route(EventWorkerRunning);
    Route(EventWorkerEnded);
    EXPECT_EQ(sink.log, std::vector<std::string>{"準備ができているファイルの処理を開始します..."});
    // Neither event carried EventFlagQueueRun, so no run is counted.
    EXPECT_FALSE(sink.statuses.back().showProgress);
}

TEST_F(RouterTest, ListChangesDuringARunKeepItsCountAndTheIdleEndsIt)
{
    Route(EventItemStatus | EventFlagQueueRun, {1, 3});
    ASSERT_TRUE(sink.statuses.back().showProgress);
    context.Queue()->Insert(item.Get(), -1, 0, nullptr);  // a drop while the run works
    QueueEventPtr added = inbox->WaitNext(std::chrono::steady_clock::now() + testsupport::kHangDeadline);
    ASSERT_TRUE(added && added->code == EventItemAdded);
    router.Handle(added);
    // Posted with default progress, so the 2/3 checked below has to come from the run begun with
    // {1, 3}.
    Route(EventItemsCleared);  // as an inner queue's are
    for (size_t i = sink.statuses.size() - 3; i < sink.statuses.size(); ++i) {
        EXPECT_TRUE(sink.statuses[i].showProgress) << sink.statuses[i].text;
        EXPECT_EQ(sink.statuses[i].text.substr(sink.statuses[i].text.find(" (")), " (2/3件)");
    }
    Route(EventQueueIdle);
    EXPECT_FALSE(sink.statuses.back().showProgress);
    Route(EventItemAdded);
    EXPECT_FALSE(sink.statuses.back().showProgress) << "no count without a run";
}

TEST_F(RouterTest, IdleStopsUnlessAutomaticAndCaptionsOnlyWithItems)
{
    Route(EventQueueIdle);
    EXPECT_EQ(sink.stops, 1);
    EXPECT_TRUE(sink.captions.empty());
    // The first idle found no items and gave no caption. Insert raises EventItemAdded itself, and
    // that record is taken out here so that the next Route receives its own event.
    context.Queue()->Insert(item.Get(), -1, 0, nullptr);
    QueueEventPtr added = inbox->WaitNext(std::chrono::steady_clock::now() + testsupport::kHangDeadline);
    ASSERT_TRUE(added && added->code == EventItemAdded);
    router.Handle(added);
    context.SetAutoQueue(true);
    Route(EventQueueIdle);
    // Still 1: with automatic queueing on, the second idle stops nothing but does show the caption
    // and log it.
    EXPECT_EQ(sink.stops, 1);
    EXPECT_EQ(sink.captions, std::vector<std::string>{"すべてのファイルの処理が完了しました"});
    EXPECT_EQ(sink.log.back(), "すべてのファイルの処理が完了しました");
}

TEST_F(RouterTest, FolderEventsLogBeginAndEndAndStatusOnlyRedraws)
{
    Route(EventItemStatus | EventFlagQueueRun, {0, 1});
    EXPECT_EQ(sink.redraws, 1);
    EXPECT_TRUE(sink.log.empty());
    // The item is a .jpg, but the router picks the folder wording by event code. The end event
    // also gives the item its report row.
    Route(EventFolderBegin | EventFlagQueueRun);
    Route(EventFolderDone | EventFlagQueueRun);
    EXPECT_EQ(sink.log.front(), "フォルダの処理を開始します [File:a b.jpg]");
    EXPECT_EQ(sink.log.back(), "フォルダの処理が完了しました [File:a b.jpg]");
    EXPECT_EQ(sink.reportRows, 1);
}

// A file that fails says why, in the words trimora prints: in the log after its end line, and in
// its row of both lists.
TEST_F(RouterTest, AFailedFileSaysWhyInTheLogAndInItsRows)
{
    // The length is passed because the bytes contain NULs, at which construction from a plain C
    // string would stop.
    const std::string cut("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    ComPtr<ITrimoraItem> broken;
    ASSERT_EQ(context.Queue()->CreateItemForPath(broken.Put(), Text(File("cut.png", cut)).c_str(), nullptr, -1), S_OK);
    EXPECT_EQ(broken->Process(nullptr), E_FAIL);
    // Processing raises several events, so records are routed until the item's end event. A wait
    // that times out gives an empty record and ends the loop too.
    for (QueueEventPtr record;
         (record = inbox->WaitNext(std::chrono::steady_clock::now() + testsupport::kHangDeadline));) {
        // Read before Handle, which empties the record. The mask keeps the low twelve bits, so
        // flags added to the code do not spoil the comparison.
        const bool done = (record->code & 0xFFF) == EventItemDone;
        router.Handle(record);
        if (done)
            break;
    }
    const std::string shown = "失敗 (80004005)：the PNG data is damaged or cut short";
    EXPECT_EQ(sink.log,
              (std::vector<std::string>{"ファイルの処理が完了しました [File:cut.png]",
                                        "処理に失敗しました [File:cut.png]：the PNG data is damaged or cut short"}));
    EXPECT_EQ(sink.appended, 1);
    // The report row puts the failure text where the output size would stand.
    EXPECT_EQ(ReportRowOf(*broken.Get()).outputSize, shown);
    EXPECT_EQ(TargetRowOf(*broken.Get()).state, shown);
}
