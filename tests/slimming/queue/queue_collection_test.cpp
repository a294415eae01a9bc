/*
 * Tests the queue as a list of items, with no worker started: inserting, removing, finding,
 * copying and clearing, along with its events, reference counts, interfaces and settings. A test
 * makes a queue with NewQueue, points it at an EventRecorder when events matter, and acts on it
 * with fake items. Events wait in the recorder's inbox as posted records, so TakePosted has to run
 * before Recorded() is read. A pending record holds references to the queue and the item, which
 * the tests that count references must allow for.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/slimming/queue/queue.h"
#include "platform/debug_output.h"
#include "slimming/support/event_recorder.h"
#include "slimming/support/fake_queue_item.h"
#include "trimora/serializable.h"

namespace {

using testsupport::EventRecorder;
using testsupport::FakeQueueItem;

// EXPECT is used because gtest's ASSERT macros do not compile in a function that returns a value.
// After a failed creation the caller goes on with an empty pointer.
ComPtr<ITrimoraQueue> NewQueue()
{
    ComPtr<ITrimoraQueue> queue;
    EXPECT_EQ(CreateTrimoraQueue(queue.Put()), S_OK);
    return queue;
}

// The queue's count, read through an AddRef/Release pair.
ULONG ReferencesOf(IUnknown* object)
{
    // Release returns the count left after it, which equals the count before this call. The
    // caller's own reference is included: an object with one holder gives 1.
    object->AddRef();
    return object->Release();
}

// Takes the records already posted, without waiting.
void TakePosted(EventRecorder& recorder)
{
    recorder.Inbox().Drain([&](plat::Message& m) { recorder.Recorded().push_back(testsupport::RecordOf(m)); });
}

TEST(QueueCollection, CreatorRefusesANullOutPointer) { EXPECT_EQ(CreateTrimoraQueue(nullptr), E_INVALIDARG); }

TEST(QueueCollection, InsertTakesOwnershipMakesReadyAndReportsIndexAndCount)
{
    auto queue = NewQueue();
    EventRecorder recorder;
    queue->SetNotifyWindow(recorder.Handle());
    auto a = FakeQueueItem::Make(u"/a.pdf");
    auto b = FakeQueueItem::Make(u"/b.pdf");

    // Index -1 appends, so a lands at 0; inserting b at 0 then moves a to 1. The result is the new
    // index. With flags 0 an item that has no owner gets this queue as its owner.
    EXPECT_EQ(queue->Insert(a.Get(), -1, 0, nullptr), 0);
    EXPECT_EQ(queue->Insert(b.Get(), 0, 0, nullptr), 0);
    EXPECT_EQ(a->GetStatus(), StatusReady);
    EXPECT_EQ(a->GetOwner().Get(), queue.Get());
    EXPECT_EQ(queue->GetItem(0), b.Get());
    EXPECT_EQ(queue->GetItem(1), a.Get());

    TakePosted(recorder);
    ASSERT_EQ(recorder.Recorded().size(), 2u);
    const QueueEventRecord& second = *recorder.Recorded()[1];
    EXPECT_EQ(second.code, EventItemAdded);
    EXPECT_EQ(second.kind, QueueEventKind::ItemAdded);
    EXPECT_FALSE(second.underWorker);
    EXPECT_EQ(second.queue.Get(), queue.Get());
    EXPECT_EQ(second.item.Get(), b.Get());
    // An insertion's pair is the new index and the count after it: b went to 0 and made the list 2
    // long.
    EXPECT_EQ(second.current, 0);
    EXPECT_EQ(second.total, 2);
}

TEST(QueueCollection, InsertEdgeCases)
{
    auto queue = NewQueue();
    EventRecorder recorder;
    queue->SetNotifyWindow(recorder.Handle());
    auto a = FakeQueueItem::Make(u"/a.pdf");
    ASSERT_EQ(queue->Insert(a.Get(), -1, 0, nullptr), 0);

    // An index beyond the count is the end; NULL is refused without an event.
    auto b = FakeQueueItem::Make(u"/b.pdf");
    EXPECT_EQ(queue->Insert(b.Get(), 99, 0, nullptr), 1);
    int32_t index = 7;
    EXPECT_EQ(queue->Insert(nullptr, -1, 0, &index), -1);
    EXPECT_EQ(index, -1);

    // A duplicate is refused with the found index, and still reported as (-1, count).
    EXPECT_EQ(queue->Insert(a.Get(), -1, InsertIfNotFound, &index), -1);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(queue->GetCount(), 2);
    TakePosted(recorder);
    ASSERT_EQ(recorder.Recorded().size(), 3u);
    EXPECT_EQ(recorder.Recorded()[2]->current, -1);
    EXPECT_EQ(recorder.Recorded()[2]->total, 2);
}

TEST(QueueCollection, InsertKeepsAnotherQueuesOwnerUnlessTakingOwnership)
{
    auto first = NewQueue();
    auto second = NewQueue();
    auto item = FakeQueueItem::Make(u"/a.pdf");
    first->Insert(item.Get(), -1, 0, nullptr);

    second->Insert(item.Get(), -1, 0, nullptr);
    EXPECT_EQ(item->GetOwner().Get(), first.Get());
    second->Insert(item.Get(), -1, InsertTakeOwnership, nullptr);
    EXPECT_EQ(item->GetOwner().Get(), second.Get());
}

// The caller's pointers come from GetItem and hold no reference of their own.
TEST(QueueCollection, BorrowedPointersSurviveRemoveAndReplace)
{
    auto queue = NewQueue();
    EventRecorder recorder;
    queue->SetNotifyWindow(recorder.Handle());
    {
        auto item = FakeQueueItem::Make(u"/a.pdf");
        queue->Insert(item.Get(), -1, 0, nullptr);
        queue->Insert(FakeQueueItem::Make(u"/b.pdf").Get(), -1, 0, nullptr);
    }

    ITrimoraItem* borrowed = queue->GetItem(0);
    int32_t index = -1;
    // The found item leaves its place and is listed again at the end: [a, b] becomes [b, a]. The
    // result 1 is the new index, while index receives 0, the place where it was found.
    EXPECT_EQ(queue->Insert(borrowed, -1, InsertIfNotFound | InsertReplaceFound, &index), 1);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(queue->GetItem(1), borrowed);

    borrowed = queue->GetItem(1);
    EXPECT_EQ(queue->Remove(borrowed, 0), 1);
    TakePosted(recorder);
    // The removal was posted last, so it is at the back. Its record holds a reference, so the name
    // is read through the record and not through borrowed.
    const QueueEventRecord& removed = *recorder.Recorded().back();
    EXPECT_EQ(removed.code, EventItemRemoved);
    ASSERT_TRUE(removed.item);
    EXPECT_EQ(removed.item->GetOriginalFileName(), u"/a.pdf");  // alive while the record holds it
}

TEST(QueueCollection, RemoveAtOutsideTheListReportsFailure)
{
    auto queue = NewQueue();
    EventRecorder recorder;
    queue->SetNotifyWindow(recorder.Handle());
    auto item = FakeQueueItem::Make(u"/a.pdf");
    queue->Insert(item.Get(), -1, 0, nullptr);
    // Draining with an empty handler throws the insertion's record away, so the three records
    // below belong to the three RemoveAt calls, the refused ones included.
    recorder.Inbox().Drain({});

    EXPECT_FALSE(queue->RemoveAt(1));
    EXPECT_FALSE(queue->RemoveAt(-1));
    EXPECT_TRUE(queue->RemoveAt(0));
    TakePosted(recorder);
    ASSERT_EQ(recorder.Recorded().size(), 3u);
    EXPECT_EQ(recorder.Recorded()[0]->result, E_FAIL);
    EXPECT_FALSE(recorder.Recorded()[0]->item);
    EXPECT_EQ(recorder.Recorded()[2]->result, S_OK);
    EXPECT_EQ(recorder.Recorded()[2]->item.Get(), item.Get());
}

// The callback is a plain function and can capture nothing, so it hands the count it saw to the
// test through the queue's user value.
HRESULT CountAtClear(DWORD code, HRESULT, ITrimoraQueue* queue, ITrimoraItem*, QueueProgress*, const char16_t*)
{
    if (code == EventItemsCleared)
        queue->SetUserValue(static_cast<uintptr_t>(queue->GetCount()));
    return S_OK;
}

TEST(QueueCollection, ClearIsAnnouncedBeforeTheItemsGo)
{
    auto queue = NewQueue();
    auto item = FakeQueueItem::Make(u"/a.pdf");
    queue->Insert(item.Get(), -1, 0, nullptr);
    queue->Insert(FakeQueueItem::Make(u"/b.pdf").Get(), -1, 0, nullptr);
    queue->SetCallback(CountAtClear);

    queue->Clear();
    EXPECT_EQ(queue->GetUserValue(), 2u);
    EXPECT_EQ(queue->GetCount(), 0);
    // Only the test's reference is left. No notify window is set, so no posted record holds the
    // item either.
    EXPECT_EQ(item->References(), 1);
}

TEST(QueueCollection, LookupsAndSelections)
{
    auto queue = NewQueue();
    auto a = FakeQueueItem::Make(u"/a.pdf");
    auto b = FakeQueueItem::Make(u"/b.pdf");
    queue->Insert(a.Get(), -1, 0, nullptr);
    queue->Insert(b.Get(), -1, 0, nullptr);
    b->SetStatus(StatusDone);

    EXPECT_EQ(queue->GetItem(2), nullptr);
    EXPECT_EQ(queue->GetItem(-1), nullptr);
    EXPECT_EQ(queue->Find(b.Get(), 0), 1);
    EXPECT_EQ(queue->FindByStatus(nullptr, StatusReady), E_INVALIDARG);

    ComPtr<ITrimoraItem> found;
    EXPECT_EQ(queue->FindByStatus(found.Put(), StatusMaskFinished), S_OK);
    EXPECT_EQ(found.Get(), b.Get());
    // No match is S_FALSE, which SUCCEEDED accepts as well, so callers have to compare with S_OK
    // or test the pointer.
    EXPECT_EQ(queue->FindByStatus(found.Put(), StatusExcluded), S_FALSE);
    EXPECT_FALSE(found);

    EXPECT_EQ(queue->FindByPath(found.Put(), u"/b.pdf", 0), 1);
    EXPECT_EQ(found.Get(), b.Get());
    EXPECT_EQ(queue->FindByPath(found.Put(), u"/c.pdf", 0), -1);
    EXPECT_EQ(queue->FindByPath(nullptr, nullptr, 0), -1);
    EXPECT_EQ(queue->RemoveByPath(u"/c.pdf", 0), -1);

    ComPtr<ITrimoraQueue> selection;
    int32_t count = -1;
    // The matches go into a new queue and count gets their number. The queue is optional: the
    // second call passes no pointer for it and still gets its count.
    EXPECT_EQ(queue->SelectByStatus(StatusReady, selection.Put(), &count), S_OK);
    EXPECT_EQ(count, 1);
    ASSERT_TRUE(selection);
    EXPECT_EQ(selection->GetItem(0), a.Get());
    EXPECT_EQ(queue->SelectByStatus(StatusExcluded, nullptr, &count), S_FALSE);
    EXPECT_EQ(count, 0);

    // The result is the number removed and not an index: a was at 0, and the answer is 1.
    EXPECT_EQ(queue->RemoveByPath(u"/a.pdf", 0), 1);
    EXPECT_EQ(queue->GetCount(), 1);
}

TEST(QueueCollection, CopiesBetweenQueues)
{
    auto queue = NewQueue();
    auto a = FakeQueueItem::Make(u"/a.pdf");
    auto b = FakeQueueItem::Make(u"/b.pdf");
    queue->Insert(a.Get(), -1, 0, nullptr);
    queue->Insert(b.Get(), -1, 0, nullptr);

    ComPtr<ITrimoraQueue> snapshot;
    EXPECT_EQ(queue->CreateSnapshot(snapshot.Put()), 2);
    EXPECT_EQ(queue->CreateSnapshot(nullptr), -1);
    EXPECT_EQ(a->GetOwner().Get(), queue.Get());  // the items keep their owner

    auto target = NewQueue();
    EXPECT_EQ(queue->CopyItemsTo(target.Get()), 2);
    EXPECT_EQ(target->GetItem(1), b.Get());

    // Adding a queue to itself reads it once.
    EXPECT_EQ(queue->AddFrom(queue.Get(), 0), 2);
    EXPECT_EQ(queue->GetCount(), 4);

    auto removed = NewQueue();
    // Every listing of a matching item goes: the snapshot's a and b are each listed twice, which
    // makes 4. The third argument collects each removed item once, so it ends with 2.
    EXPECT_EQ(queue->RemoveItemsOf(snapshot.Get(), 0, removed.Get()), 4);
    EXPECT_EQ(queue->GetCount(), 0);
    EXPECT_EQ(removed->GetCount(), 2);
    EXPECT_EQ(queue->RemoveItemsOf(nullptr, 0, nullptr), -1);
}

TEST(QueueCollection, NotifyWithoutTargetsSendsNothingAndTracesNothing)
{
    std::vector<std::string> lines;
    // The sink refers to the local lines, so the previous sink must be back before the test can
    // return. That is why it is restored ahead of the first ASSERT.
    plat::DebugSink previous = plat::SetDebugSink([&](std::string_view text) { lines.emplace_back(text); });
    auto queue = NewQueue();
    EXPECT_EQ(queue->Notify(EventItemStatus, S_OK, nullptr, nullptr, nullptr), S_FALSE);
    EXPECT_TRUE(lines.empty());

    EventRecorder recorder;
    queue->SetNotifyWindow(recorder.Handle());
    auto item = FakeQueueItem::Make(u"/a.pdf");
    EXPECT_EQ(queue->Notify(EventItemDone, E_FAIL, item.Get(), nullptr, u"note"), S_OK);
    QueueProgress progress{1, 3};
    queue->Notify(EventItemDone | EventFlagQueueRun, S_OK, nullptr, &progress, nullptr);
    plat::SetDebugSink(std::move(previous));

    ASSERT_EQ(lines.size(), 2u);
    // The code is printed in hexadecimal, and the pair as -1/-1 when no progress was given, where
    // the record below has 0/0. The flag for a queue run turns a1 into 10a1 in the next line.
    EXPECT_EQ(lines[0], "Event:a1 -1/-1 result:80004005 msg:note file:/a.pdf\n");
    EXPECT_EQ(lines[1], "Event:10a1 1/3 result:0 msg:(null) file:(null)\n");
    TakePosted(recorder);
    ASSERT_EQ(recorder.Recorded().size(), 2u);
    const QueueEventRecord& first = *recorder.Recorded()[0];
    EXPECT_EQ(first.current, 0);  // no pair: 0/0 in the record
    EXPECT_EQ(first.total, 0);
    EXPECT_EQ(first.message, u"note");
    // The kind is found without the flag, which shows up as underWorker instead. The flag alone
    // decides this, since no worker was started here.
    EXPECT_EQ(recorder.Recorded()[1]->kind, QueueEventKind::ItemDone);
    EXPECT_TRUE(recorder.Recorded()[1]->underWorker);
}

TEST(QueueCollection, RecordsAreHandedBackWhenTheTargetCloses)
{
    auto queue = NewQueue();
    auto item = FakeQueueItem::Make(u"/a.pdf");
    const ULONG base = ReferencesOf(queue.Get());
    {
        EventRecorder recorder;
        queue->SetNotifyWindow(recorder.Handle());
        queue->Insert(item.Get(), -1, 0, nullptr);
        queue->Remove(item.Get(), 0);
        // A pending record holds one reference to the queue, and the insertion and the removal
        // posted one each.
        EXPECT_EQ(ReferencesOf(queue.Get()), base + 2);
        EXPECT_EQ(recorder.Inbox().PendingCount(), 2u);
        recorder.Inbox().Close();
        EXPECT_EQ(ReferencesOf(queue.Get()), base);
        EXPECT_EQ(item->References(), 1);

        // A closed target refuses: the record is dropped at once.
        queue->Insert(item.Get(), -1, 0, nullptr);
        // The item is in the list again, yet the count is still base, so the owner link from item
        // to queue is not a counted reference. A counted one would form a cycle with the list.
        EXPECT_EQ(ReferencesOf(queue.Get()), base);
        EXPECT_EQ(item->References(), 2);  // the caller's and the list's
    }
    QueueEventPtr record = std::make_shared<QueueEventRecord>();
    queue->FreeEventRecord(record);
    EXPECT_FALSE(record);
}

TEST(QueueCollection, WeakRefGivesReferencesOnlyWhileTheQueueLives)
{
    std::shared_ptr<IQueueWeakRef> link;
    {
        auto queue = NewQueue();
        link = queue->GetWeakRef();
        // Acquire returns a reference that is already counted, so Adopt takes it over without
        // another AddRef. An extra one would keep the queue alive past this block.
        ComPtr<ITrimoraQueue> acquired = ComPtr<ITrimoraQueue>::Adopt(link->Acquire());
        EXPECT_EQ(acquired.Get(), queue.Get());
    }
    EXPECT_EQ(link->Acquire(), nullptr);
}

TEST(QueueCollection, AnswersItsInterfacesAndBothPersistenceForms)
{
    auto queue = NewQueue();
    ComPtr<ITrimoraSerializable> text;
    ASSERT_EQ(queue->QueryInterface(IID_ITrimoraSerializable, text.PutVoid()), S_OK);
    ComPtr<IMemoryData> data;
    EXPECT_EQ(text->Serialize(data.Put(), 0), S_OK);
    EXPECT_TRUE(data);
    ComPtr<ITrimoraXmlSerializable> xml;
    ASSERT_EQ(queue->QueryInterface(IID_ITrimoraXmlSerializable, xml.PutVoid()), S_OK);
    EXPECT_STREQ(xml->GetElementName(), "TrimoraQueue");
    ComPtr<ITrimoraItem> notAnItem;
    // An interface the queue lacks is answered with E_NOTIMPL and not with COM's usual
    // E_NOINTERFACE, so callers must not compare with the latter.
    EXPECT_EQ(queue->QueryInterface(IID_ITrimoraItem, notAnItem.PutVoid()), E_NOTIMPL);

    // The persistence parts share the queue's one count.
    const ULONG before = ReferencesOf(queue.Get());
    xml.Reset();
    text.Reset();
    // text and xml held one reference each on the queue's counter. Separate counters would have
    // left this number unchanged.
    EXPECT_EQ(ReferencesOf(queue.Get()), before - 2);
}

TEST(QueueCollection, SettingsAreReplacedAndHandedOutWithAReference)
{
    auto queue = NewQueue();
    ComPtr<ITrimoraParams> params;
    ComPtr<ITrimoraFileNameChanges> files, folders;
    queue->GetFileParams(params.Put(), files.Put(), folders.Put());
    EXPECT_FALSE(params);
    EXPECT_FALSE(files);
    queue->GetFileParams(nullptr, nullptr, nullptr);

    ComPtr<ITrimoraParams> list;
    ASSERT_EQ(CreateTrimoraParams(list.Put(), nullptr), S_OK);
    const ULONG base = ReferencesOf(list.Get());
    queue->SetTrimoraParams(list.Get());
    queue->SetTrimoraParams(list.Get());
    // Setting the same list twice leaves one reference and not two, as the slot gives back the old
    // list when it takes the new one.
    EXPECT_EQ(ReferencesOf(list.Get()), base + 1);
    // The archive settings use the list for files given directly.
    queue->GetArchiveParams(params.Put(), nullptr, nullptr, false);
    EXPECT_EQ(params.Get(), list.Get());
    params.Reset();
    queue->SetTrimoraParams(nullptr);
    EXPECT_EQ(ReferencesOf(list.Get()), base);
}

}  // namespace

namespace {

TEST(QueueSettings, TheDocumentDefaultIsMadeOnRequestAndNeverKept)
{
    ComPtr<ITrimoraQueue> queue;
    ASSERT_EQ(CreateTrimoraQueue(queue.Put()), S_OK);
    ComPtr<ITrimoraParams> params;
    queue->GetDocumentParams(params.Put(), true);
    ASSERT_TRUE(params);
    ASSERT_EQ(params->GetCount(), 1);
    const TrimoraParam* record = params->GetItem(0)->GetRecord(0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->cbSize, sizeof(TrimoraParamForImage));
    EXPECT_EQ(record->TargetDataType, DataTypeImageCategory);
    EXPECT_EQ(record->Flags, ParamFlagTargetSize);
    // Asked without the default, the queue hands out nothing, so the list made by the first call
    // was not stored in it.
    queue->GetDocumentParams(params.Put(), false);
    EXPECT_FALSE(params);

    // A list of the queue's own is handed out as it is.
    ComPtr<ITrimoraParams> own;
    ASSERT_EQ(CreateTrimoraParams(own.Put(), nullptr), S_OK);
    queue->SetDocumentTrimoraParams(own.Get());
    queue->GetDocumentParams(params.Put(), true);
    EXPECT_EQ(params.Get(), own.Get());
}

}  // namespace
