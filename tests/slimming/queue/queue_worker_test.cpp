/*
 * Tests the queue's worker thread: starting, pausing, stopping, waiting for idle, the order and
 * progress of its events, and the release of a queue while it works. The QueueWorker fixture
 * records events and stops the worker after each test. Most tests steer the timing with a fake
 * item: Hold keeps it in processing, WaitStarted tells that the worker has reached it, and Open
 * lets it go on. Recorded events are then compared by code, result or progress. ProcessAll runs
 * the same items on the calling thread, and the last two tests do without the fixture to control
 * the final reference.
 */
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/slimming/queue/queue_test_hooks.h"
#include "slimming/support/event_recorder.h"
#include "slimming/support/fake_queue_item.h"
#include "support/hang_deadline.h"

namespace {

using testsupport::EventRecorder;
using testsupport::FakeQueueItem;
using Events = EventRecorder::Events;

constexpr DWORD kForever = 0xFFFFFFFF;
// Codes of the events sent by the worker carry the run flag; Progression prints these two as 10a0
// and 10a1.
constexpr DWORD kStatusStarted = EventItemStatus | EventFlagQueueRun;
constexpr DWORD kItemFinished = EventItemDone | EventFlagQueueRun;

ComPtr<ITrimoraQueue> NewQueue()
{
    ComPtr<ITrimoraQueue> queue;
    EXPECT_EQ(CreateTrimoraQueue(queue.Put()), S_OK);
    return queue;
}

// Worker events with their progress, as "code current/total".
std::vector<std::string> Progression(const Events& events)
{
    std::vector<std::string> out;
    for (const QueueEventPtr& e : events) {
        char line[48];
        // The longest line takes 33 bytes: 8 hexadecimal digits, two numbers of up to 11
        // characters, two separators and the final zero.
        std::snprintf(line, sizeof line, "%x %d/%d", e->code, e->current, e->total);
        out.emplace_back(line);
    }
    return out;
}

// The whole code is compared, flags included, so an EventItemDone without the run flag does not
// count as kItemFinished.
size_t CountOf(const Events& events, DWORD code)
{
    size_t n = 0;
    for (const QueueEventPtr& e : events)
        n += e->code == code;
    return n;
}

// A queue with a recording target, stopped at the end of each test.
class QueueWorker : public testing::Test {
protected:
    void SetUp() override { queue->SetNotifyWindow(recorder.Handle()); }
    void TearDown() override
    {
        // The worker is ended before the hooks are reset, so none is running while they change.
        // The hooks are not part of the queue and would otherwise carry over into the next test.
        queue->Stop(kForever, false);
        SetWorkerStartHookForTests({});
        SetWorkerCreationFailsForTests(false);
    }

    ComPtr<FakeQueueItem> Add(const char16_t* name)
    {
        auto item = FakeQueueItem::Make(name);
        queue->Insert(item.Get(), -1, 0, nullptr);
        return item;
    }
    bool WaitIdleEvents(size_t count)
    {
        // The count runs over everything recorded so far. A test that waits for a second idle has
        // to pass 2, unless it called Forget in between.
        return recorder.WaitFor([count](const Events& e) { return CountOf(e, EventQueueIdle) >= count; });
    }

    // Declared before the recorder and so destroyed after it. By then TearDown has ended the
    // worker, which can post nothing more.
    ComPtr<ITrimoraQueue> queue = NewQueue();
    EventRecorder recorder;
};

TEST_F(QueueWorker, StopAndWaitIdleWithoutAWorker)
{
    queue->SetCancel(true);
    EXPECT_EQ(queue->Stop(1000, false), S_FALSE);
    EXPECT_TRUE(queue->IsCancelled());
    EXPECT_FALSE(queue->IsRunning());
    // Without a worker there is nothing to wait for, so even the endless wait fails at once.
    EXPECT_EQ(queue->WaitIdle(0, false), E_FAIL);
    EXPECT_EQ(queue->WaitIdle(kForever, true), E_FAIL);
}

TEST_F(QueueWorker, StartOnAnEmptyQueueRunsThenIsIdle)
{
    ASSERT_EQ(queue->Start(), S_OK);
    EXPECT_TRUE(queue->IsRunning());
    ASSERT_TRUE(WaitIdleEvents(1));
    EXPECT_EQ(recorder.Codes(), (std::vector<DWORD>{EventWorkerStarting, EventWorkerRunning, EventQueueIdle}));
    EXPECT_EQ(queue->WaitIdle(kForever, false), S_OK);

    EXPECT_EQ(queue->Stop(kForever, false), S_OK);
    ASSERT_TRUE(recorder.WaitForCode(EventWorkerEnded));
    EXPECT_EQ(recorder.Recorded().back()->kind, QueueEventKind::WorkerEnded);
    EXPECT_EQ(queue->Stop(kForever, false), S_FALSE);
    EXPECT_EQ(queue->WaitIdle(0, false), E_FAIL);
}

TEST_F(QueueWorker, BatchesReportTheirProgressInOrder)
{
    ASSERT_EQ(queue->Start(), S_OK);
    ASSERT_TRUE(WaitIdleEvents(1));

    // Listed while the worker takes nothing, so that each batch starts with all its items.
    for (const std::vector<const char16_t*>& batch :
         {std::vector<const char16_t*>{u"/1.pdf", u"/2.pdf", u"/3.pdf"}, {u"/4.pdf", u"/5.pdf"}}) {
        ASSERT_EQ(queue->SetRunning(false), S_OK);
        for (const char16_t* name : batch)
            Add(name);
        // Forget clears what was recorded and Drain what still waits in the inbox. Both are
        // needed, or the insertions' events would appear among the expected lines.
        recorder.Forget();
        recorder.Inbox().Drain({});
        ASSERT_EQ(queue->Start(), S_OK);
        ASSERT_TRUE(WaitIdleEvents(1));

        std::vector<std::string> expected;
        const int total = static_cast<int>(batch.size());
        // The start and the end of an item carry the same pair, the number of items finished
        // before it and the total. Three items give 0/3, 1/3 and 2/3, and the next batch begins
        // again at 0/2.
        for (int i = 0; i < total; ++i) {
            expected.push_back("10a0 " + std::to_string(i) + "/" + std::to_string(total));
            expected.push_back("10a1 " + std::to_string(i) + "/" + std::to_string(total));
        }
        expected.push_back("1100 0/0");
        EXPECT_EQ(Progression(recorder.Recorded()), expected);
    }
    EXPECT_EQ(CountOf(recorder.Recorded(), EventWorkerRunning), 0u);  // one worker throughout
}

TEST_F(QueueWorker, ItemsListedWhileTheWorkerRunsJoinTheRunsTotal)
{
    ASSERT_EQ(queue->Start(), S_OK);
    ASSERT_TRUE(WaitIdleEvents(1));
    recorder.Forget();
    recorder.Inbox().Drain({});

    // One file, then two more while it is processed, then one more while the second is.
    auto first = FakeQueueItem::Make(u"/1.pdf");
    // The hold is set before the insertion, because a running worker may take the item as soon as
    // it is listed.
    first->Hold();
    queue->Insert(first.Get(), -1, 0, nullptr);
    ASSERT_TRUE(first->WaitStarted());
    auto second = FakeQueueItem::Make(u"/2.pdf");
    second->Hold();
    queue->Insert(second.Get(), -1, 0, nullptr);
    Add(u"/3.pdf");
    first->Open();
    ASSERT_TRUE(second->WaitStarted());
    Add(u"/4.pdf");
    second->Open();
    ASSERT_TRUE(WaitIdleEvents(1));

    // An item keeps the total from its start. The first ends with 0/1 although two more are listed
    // by then; the second starts with 1/3 and keeps it when the fourth arrives; the third is the
    // first to show 2/4.
    const std::vector<std::string> expected{
        "10a0 0/1", "10a1 0/1", "10a0 1/3", "10a1 1/3", "10a0 2/4", "10a1 2/4", "10a0 3/4", "10a1 3/4", "1100 0/0",
    };
    std::vector<std::string> progression;
    for (const std::string& line : Progression(recorder.Recorded()))
        if (!line.starts_with("1 "))  // the insertions' own events carry no progress
            progression.push_back(line);
    EXPECT_EQ(progression, expected);
}

TEST_F(QueueWorker, ASecondStartReusesTheWorker)
{
    ASSERT_EQ(queue->Start(), S_OK);
    ASSERT_TRUE(WaitIdleEvents(1));
    ASSERT_EQ(queue->Start(), S_OK);  // wakes the same worker, which finds nothing again
    ASSERT_TRUE(WaitIdleEvents(2));
    EXPECT_EQ(CountOf(recorder.Recorded(), EventWorkerStarting), 1u);
    EXPECT_EQ(CountOf(recorder.Recorded(), EventWorkerRunning), 1u);
}

TEST_F(QueueWorker, StopDuringProcessingCancelsTheItem)
{
    ASSERT_EQ(queue->Start(), S_OK);
    auto item = FakeQueueItem::Make(u"/a.pdf");
    // With false the hold outlasts a cancel. The item stays in StatusStopping until Open, which
    // gives the test time to look at the queue between the stop and the worker's end.
    item->Hold(false);
    queue->Insert(item.Get(), -1, 0, nullptr);
    ASSERT_TRUE(item->WaitStarted());

    ComPtr<ITrimoraItem> current;
    EXPECT_EQ(queue->GetCurrentItem(current.Put()), S_OK);
    EXPECT_EQ(current.Get(), item.Get());
    // A timeout of 0 does not wait: the stop is requested and E_PENDING tells that the worker
    // still exists.
    EXPECT_EQ(queue->Stop(0, true), E_PENDING);
    EXPECT_EQ(item->GetStatus(), StatusStopping);
    EXPECT_FALSE(queue->IsRunning());

    item->Open();
    ASSERT_TRUE(recorder.WaitForCode(EventWorkerEnded));
    EXPECT_EQ(queue->Stop(kForever, false), S_FALSE);  // the worker is gone
    const Events& events = recorder.Recorded();
    ASSERT_GE(events.size(), 2u);
    // The item's end comes directly before the worker's end, so a stopped worker reports no idle
    // queue.
    EXPECT_EQ(events[events.size() - 2]->code, kItemFinished);
    EXPECT_EQ(events[events.size() - 2]->result, E_ABORT);
    EXPECT_EQ(item->GetStatus(), StatusFailed);
    EXPECT_EQ(queue->GetCurrentItem(current.Put()), S_FALSE);
    EXPECT_FALSE(current);
    EXPECT_TRUE(queue->IsCancelled());  // until the next Start
}

TEST_F(QueueWorker, StartAfterStopKeepsTheFinishingWorker)
{
    ASSERT_EQ(queue->Start(), S_OK);
    auto item = FakeQueueItem::Make(u"/a.pdf");
    item->Hold(false);
    queue->Insert(item.Get(), -1, 0, nullptr);
    ASSERT_TRUE(item->WaitStarted());
    EXPECT_EQ(queue->Stop(0, false), E_PENDING);

    // The start comes while the worker is still busy with the held item. It withdraws the stop, so
    // the same worker carries on and no second one is made.
    ASSERT_EQ(queue->Start(), S_OK);
    EXPECT_FALSE(queue->IsCancelled());
    item->Open();
    ASSERT_TRUE(WaitIdleEvents(1));
    EXPECT_EQ(CountOf(recorder.Recorded(), EventWorkerStarting), 1u);
    EXPECT_EQ(CountOf(recorder.Recorded(), EventWorkerEnded), 0u);
    EXPECT_EQ(queue->WaitIdle(kForever, false), S_OK);
}

TEST_F(QueueWorker, StopWhileTheWorkerIsBeingStarted)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> held;
    // The hook runs on the new thread: Start returns while it blocks, and held tells the test that
    // it was reached. It refers to locals, and a promise can be set only once, so this test must
    // not start a second worker.
    SetWorkerStartHookForTests([&] {
        held.set_value();
        released.wait();
    });
    ASSERT_EQ(queue->Start(), S_OK);
    held.get_future().wait();

    EXPECT_EQ(queue->Stop(0, false), E_PENDING);  // the worker counts as existing
    EXPECT_FALSE(queue->IsRunning());
    release.set_value();
    ASSERT_TRUE(recorder.WaitForCode(EventWorkerEnded));
    EXPECT_EQ(queue->Stop(kForever, false), S_FALSE);
    EXPECT_EQ(CountOf(recorder.Recorded(), EventQueueIdle), 0u);
}

TEST_F(QueueWorker, AFailedStartIsReportedAndLeavesNoWorker)
{
    SetWorkerCreationFailsForTests(true);
    EXPECT_EQ(queue->Start(), E_FAIL);
    EXPECT_FALSE(queue->IsRunning());
    EXPECT_EQ(queue->WaitIdle(0, false), E_FAIL);
    ASSERT_TRUE(recorder.WaitForCode(EventWorkerStartFailed));
    // A failed start sends neither EventWorkerRunning nor EventWorkerEnded, so a listener has to
    // treat the failure event as the end.
    EXPECT_EQ(recorder.Codes(), (std::vector<DWORD>{EventWorkerStarting, EventWorkerStartFailed}));
    EXPECT_EQ(recorder.Recorded()[1]->result, E_FAIL);

    SetWorkerCreationFailsForTests(false);
    EXPECT_EQ(queue->Start(), S_OK);
    EXPECT_TRUE(WaitIdleEvents(1));
}

TEST_F(QueueWorker, NotRunningFinishesTheItemAndTakesNoMore)
{
    ASSERT_EQ(queue->Start(), S_OK);
    ASSERT_TRUE(WaitIdleEvents(1));
    auto first = FakeQueueItem::Make(u"/1.pdf");
    first->Hold();
    queue->Insert(first.Get(), -1, 0, nullptr);
    auto second = Add(u"/2.pdf");
    ASSERT_TRUE(first->WaitStarted());

    EXPECT_EQ(queue->SetRunning(false), S_OK);
    first->Open();
    // Idle means that nothing is being processed, not that nothing is ready: the wait succeeds
    // while the second item is still waiting. No idle event is sent for such a pause.
    EXPECT_EQ(queue->WaitIdle(kForever, false), S_OK);
    EXPECT_EQ(first->GetStatus(), StatusDone);
    EXPECT_EQ(second->GetStatus(), StatusReady);
    EXPECT_EQ(queue->Stop(kForever, false), S_OK);
    ASSERT_TRUE(recorder.WaitForCode(EventWorkerEnded));
    EXPECT_EQ(CountOf(recorder.Recorded(), EventQueueIdle), 1u);  // only the first, empty search
}

TEST_F(QueueWorker, InsertEndsIdleAtOnce)
{
    ASSERT_EQ(queue->Start(), S_OK);
    ASSERT_EQ(queue->WaitIdle(kForever, false), S_OK);
    auto item = FakeQueueItem::Make(u"/a.pdf");
    item->Hold();
    queue->Insert(item.Get(), -1, 0, nullptr);
    // There is no WaitStarted before this, so the worker may not have seen the item yet. The
    // insertion itself has to end the idle state.
    EXPECT_EQ(queue->WaitIdle(0, false), E_PENDING);
    item->Open();
    EXPECT_EQ(queue->WaitIdle(kForever, false), S_OK);
}

TEST_F(QueueWorker, WaitIdleFailsWhenTheWorkerEndsFirst)
{
    ASSERT_EQ(queue->Start(), S_OK);
    auto item = FakeQueueItem::Make(u"/a.pdf");
    // This hold is never opened. Without false it gives way to a cancel, which is how the Stop
    // below can return.
    item->Hold();
    queue->Insert(item.Get(), -1, 0, nullptr);
    ASSERT_TRUE(item->WaitStarted());
    // The async policy forces a second thread; a deferred task would first run inside get().
    // Should Stop finish before the wait begins, the result is the same, as there is no worker
    // then.
    auto waiting = std::async(std::launch::async, [q = queue] { return q->WaitIdle(kForever, false); });
    EXPECT_EQ(queue->Stop(kForever, false), S_OK);
    EXPECT_EQ(waiting.get(), E_FAIL);
}

TEST_F(QueueWorker, StopOnTheWorkerItselfDoesNotWait)
{
    ASSERT_EQ(queue->Start(), S_OK);
    auto item = FakeQueueItem::Make(u"/a.pdf");
    std::atomic<HRESULT> fromWorker{S_OK};
    // The callback runs on the worker, where an endless wait for the worker's end could never
    // return. Stop answers E_PENDING instead, and the worker ends once the item is done.
    item->OnProcess([&](ITrimoraQueue* q) { fromWorker = q->Stop(kForever, true); });
    queue->Insert(item.Get(), -1, 0, nullptr);
    ASSERT_TRUE(recorder.WaitForCode(EventWorkerEnded));
    EXPECT_EQ(fromWorker.load(), E_PENDING);
}

TEST_F(QueueWorker, APumpingWaitHandlesPostedEventsBeforeItReturns)
{
    std::vector<DWORD> handled;
    auto inbox =
        plat::MessageInbox::Create([&](plat::Message& m) { handled.push_back(testsupport::RecordOf(m)->code); });
    queue->SetNotifyWindow(WindowOfTarget(inbox->Handle()));
    plat::SetThreadMessagePump(inbox.get());

    ASSERT_EQ(queue->Start(), S_OK);
    Add(u"/a.pdf");
    // The wait delivers messages on this thread, so handled needs no lock. It returns only after
    // the worker's last event was handled, which leaves the inbox empty.
    EXPECT_EQ(queue->Stop(kForever, true), S_OK);
    plat::SetThreadMessagePump(nullptr);
    ASSERT_FALSE(handled.empty());
    EXPECT_EQ(handled.back(), EventWorkerEnded);
    EXPECT_EQ(inbox->PendingCount(), 0u);

    // Without the pump the events wait in the inbox.
    ASSERT_EQ(queue->Start(), S_OK);
    EXPECT_EQ(queue->Stop(kForever, false), S_OK);
    // The start and the end of the worker are certain; whether it reports more before the stop
    // takes hold depends on timing.
    EXPECT_GE(inbox->PendingCount(), 2u);
}

TEST_F(QueueWorker, ProcessAllRunsTheReadyItemsOnTheCaller)
{
    auto done = Add(u"/a.pdf");
    auto aborted = FakeQueueItem::Make(u"/b.pdf", E_ABORT);
    queue->Insert(aborted.Get(), -1, 0, nullptr);
    Add(u"/c.pdf");

    QueueProgress progress;
    EXPECT_EQ(queue->ProcessAll(&progress), S_OK);
    EXPECT_EQ(progress.current, 2);  // E_ABORT does not count here
    EXPECT_EQ(done->Processed(), 1);
    EXPECT_EQ(aborted->GetStatus(), StatusFailed);

    // The worker counts every item, E_ABORT included.
    recorder.Forget();
    recorder.Inbox().Drain({});
    queue->Clear();
    queue->Insert(FakeQueueItem::Make(u"/d.pdf", E_ABORT).Get(), -1, 0, nullptr);
    Add(u"/e.pdf");
    ASSERT_EQ(queue->Start(), S_OK);
    ASSERT_TRUE(WaitIdleEvents(1));
    std::vector<std::string> seen = Progression(recorder.Recorded());
    // The second item finishes with 1/2, so the aborted one before it was counted.
    EXPECT_NE(std::find(seen.begin(), seen.end(), "10a1 1/2"), seen.end());
}

// The first ready item in list order, also when the list changes during the run (the search
// starts over); an item made ready again by its status behind the search's place is still run.
TEST_F(QueueWorker, ProcessAllTakesTheFirstReadyItemAsTheListChanges)
{
    std::vector<std::u16string> order;
    const auto record = [&order](const char16_t* name) {
        return [&order, name](ITrimoraQueue*) { order.emplace_back(name); };
    };
    auto a = Add(u"/a.pdf");
    auto b = Add(u"/b.pdf");
    auto c = Add(u"/c.pdf");
    auto front = FakeQueueItem::Make(u"/front.pdf");
    auto back = FakeQueueItem::Make(u"/back.pdf");
    a->OnProcess(record(u"a"));
    b->OnProcess([&](ITrimoraQueue* q) {
        order.emplace_back(u"b");
        q->Insert(front.Get(), 0, 0, nullptr);
        q->Insert(back.Get(), -1, 0, nullptr);
    });
    c->OnProcess([&](ITrimoraQueue*) {
        order.emplace_back(u"c");
        a->SetStatus(StatusReady);
    });
    front->OnProcess(record(u"front"));
    back->OnProcess(record(u"back"));

    EXPECT_EQ(queue->ProcessAll(nullptr), S_OK);
    ASSERT_EQ(order.size(), 6u);
    // While b runs, the list becomes front, a, b, c, back, and the new search finds front first. c
    // then makes a ready again, which leaves a and back. The order of those two is left open, so
    // only the first four names are compared.
    EXPECT_EQ(std::vector<std::u16string>(order.begin(), order.begin() + 4),
              (std::vector<std::u16string>{u"a", u"b", u"front", u"c"}));
    EXPECT_EQ(a->Processed(), 2);
    EXPECT_EQ(back->Processed(), 1);
}

// The worker goes on from the last item it took. An item made ready again behind that place is
// still run: after the items ahead of it, or next when a start follows (the desktop's retry).
TEST_F(QueueWorker, TheWorkerRunsItemsMadeReadyBehindIt)
{
    struct Case {
        bool startAfterRetry;
        std::vector<std::u16string> order;
    };
    // While b runs, a becomes ready again. Without a start the worker goes on with c and d and
    // then comes round to a. With a start the search begins at the top, so a runs before c.
    for (const Case& c : {Case{false, {u"a", u"b", u"c", u"d", u"a"}}, Case{true, {u"a", u"b", u"a", u"c", u"d"}}}) {
        SCOPED_TRACE(c.startAfterRetry ? "with a start" : "without a start");
        queue->Clear();
        std::vector<std::u16string> order;  // written on the worker only, read once it is idle
        std::vector<ComPtr<FakeQueueItem>> items;
        for (const char16_t* name : {u"a", u"b", u"c", u"d"}) {
            items.push_back(FakeQueueItem::Make(name));
            items.back()->OnProcess([&order, name](ITrimoraQueue*) { order.emplace_back(name); });
        }
        // Replaces the callback set in the loop above. The start is made on the worker thread
        // itself, in the middle of processing.
        items[1]->OnProcess([&, c](ITrimoraQueue* q) {
            order.emplace_back(u"b");
            items[0]->SetStatus(StatusReady);
            if (c.startAfterRetry)
                q->Start();
        });
        ASSERT_EQ(queue->SetRunning(false), S_OK);
        for (const ComPtr<FakeQueueItem>& item : items)
            queue->Insert(item.Get(), -1, 0, nullptr);
        recorder.Forget();
        recorder.Inbox().Drain({});
        ASSERT_EQ(queue->Start(), S_OK);
        // Five ends are four items plus the second run of a. The idle event is awaited too,
        // because order may be read only when the worker has stopped writing to it.
        ASSERT_TRUE(recorder.WaitFor(
            [](const Events& e) { return CountOf(e, kItemFinished) >= 5 && CountOf(e, EventQueueIdle) >= 1; }));
        EXPECT_EQ(order, c.order);
    }
}

// The last external reference is dropped on the worker thread: the queue must neither wait for
// its own thread nor be freed under it.
struct EndSignal {
    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;
} g_end;

HRESULT SignalEnd(DWORD code, HRESULT, ITrimoraQueue*, ITrimoraItem*, QueueProgress*, const char16_t*)
{
    if (code == EventWorkerEnded) {
        // The flag is set under the lock, so a waiter cannot miss the signal between its check and
        // its sleep. The state is global because a plain function has no other way to reach it.
        std::lock_guard lock(g_end.mutex);
        g_end.ended = true;
        g_end.changed.notify_all();
    }
    return S_OK;
}

TEST(QueueLifetime, TheLastReleaseOnTheWorkerThread)
{
    ComPtr<ITrimoraQueue> queue = NewQueue();
    queue->SetCallback(SignalEnd);
    std::shared_ptr<IQueueWeakRef> link = queue->GetWeakRef();
    auto item = FakeQueueItem::Make(u"/a.pdf");
    // Detach gives up the pointer without releasing it, so the one reference now belongs to the
    // item's callback.
    ITrimoraQueue* last = queue.Detach();
    item->OnProcess([last](ITrimoraQueue*) { last->Release(); });
    // The hold keeps the callback from releasing the queue until Insert has returned on this
    // thread.
    item->Hold(false);
    ASSERT_EQ(last->Start(), S_OK);
    last->Insert(item.Get(), -1, 0, nullptr);
    item->Open();  // from here on only the worker touches the queue

    std::unique_lock lock(g_end.mutex);
    ASSERT_TRUE(g_end.changed.wait_for(lock, testsupport::kHangDeadline, [] { return g_end.ended; }));
    EXPECT_EQ(link->Acquire(), nullptr);
    EXPECT_FALSE(item->GetOwner());
    EXPECT_EQ(item->Processed(), 1);
    EXPECT_EQ(item->GetResultCode(), E_ABORT);  // the final release cancels the running item
}

TEST(QueueLifetime, TheLastReleaseStopsABusyWorker)
{
    ComPtr<ITrimoraQueue> queue = NewQueue();
    auto item = FakeQueueItem::Make(u"/a.pdf");
    item->Hold();
    ASSERT_EQ(queue->Start(), S_OK);
    queue->Insert(item.Get(), -1, 0, nullptr);
    ASSERT_TRUE(item->WaitStarted());
    // The final release happens on this thread, so it can wait. The item's state is settled when
    // Reset returns, and the references of the list and the worker are gone.
    queue.Reset();  // cancels the item and waits for the worker
    EXPECT_EQ(item->GetStatus(), StatusFailed);
    EXPECT_EQ(item->GetResultCode(), E_ABORT);
    EXPECT_EQ(item->References(), 1);
}

}  // namespace
