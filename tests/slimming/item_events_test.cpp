// Every outcome of processing a plain item: its status, result code, returned value and the
// two events, directly and as under the queue's worker.
#include <sys/stat.h>

#include <chrono>

#include "engine/slimming/queue/notify_target.h"
#include "platform/messages.h"
#include "slimming/item_fixture.h"

namespace itemtest {
namespace {

// Runs a single item through its whole processing with a faked slimming step and compares what the
// caller, the item and the queue's callback each get to see. A table row sets up the rules, the
// files in the way and the step's answer, then names the expected status, codes and events. Each
// row runs twice, by Process and by ProcessFor with the queue, since only the second may flag its
// events. A last test starts the real worker and reads the same two events from a message inbox
// instead of the callback.
enum class Result { Small, NotSmallEnough };

struct OutcomeCase {
    const char* name;
    const char* source;
    bool ownParam;  // the queue's parameters have none for the source's type
    bool withRules;
    RuleSpec original;
    RuleSpec output;
    const char* existingFile;    // made before processing, or NULL
    // A folder under the output's name lets processing begin but makes placing the result fail,
    // even with overwriting allowed.
    const char* existingFolder;  // likewise
    Result written;
    // What the faked step answers; it is independent of what the step wrote, so a row can pair any
    // answer with either size.
    HRESULT stepResult;
    DWORD status;
    // Kept on the item, and not always what the call returns: an original rule with nothing to do
    // leaves S_OK here but returns S_FALSE, and a skipped image whose original rule still ran
    // keeps the skipped code but returns S_OK.
    HRESULT resultCode;
    HRESULT returned;
    bool refusedEarly;  // both events plain and without progress
};

// These two are built at run time and copied into kOutcomes, so they have to stay above it in this
// file.
const RuleSpec kDelete = RuleSpec().Path(u"filenamechange://delete");
const RuleSpec kSuffix = RuleSpec().Suffix(u"_s");

const OutcomeCase kOutcomes[] = {
    {"NoRulesExcluded", "a.pdf", false, false, {}, {}, nullptr, nullptr, Result::Small, S_OK, StatusExcluded,
     TRIMORA_S_EXCLUDED, TRIMORA_S_EXCLUDED, true},
    {"OutputExistsNoOverwrite", "a.pdf", false, true, {}, kSuffix, "a_s.pdf", nullptr, Result::Small, S_OK, StatusFailed,
     TRIMORA_E_NO_OVERWRITE, TRIMORA_E_NO_OVERWRITE, true},
    {"TypeNeitherPdfNorImage", "a.txt", true, true, {}, kSuffix, nullptr, nullptr, Result::Small, S_OK, StatusFailed,
     E_FAIL, E_FAIL, false},
    {"SlimmingFailed", "a.pdf", false, true, {}, kSuffix, nullptr, nullptr, Result::Small, TRIMORA_E_PASSWORD_PROTECTED,
     StatusFailed, TRIMORA_E_PASSWORD_PROTECTED, TRIMORA_E_PASSWORD_PROTECTED, false},
    {"DoneInPlace", "a.pdf", false, true, {}, {}, nullptr, nullptr, Result::Small, S_OK, StatusDone, S_OK, S_OK, false},
    {"DoneOriginalRuleRan", "a.pdf", false, true, kDelete, kSuffix, nullptr, nullptr, Result::Small, S_OK, StatusDone, S_OK,
     S_OK, false},
    {"DoneOriginalRuleHadNothingToDo", "a.pdf", false, true, {}, kSuffix, nullptr, nullptr, Result::Small, S_OK, StatusDone,
     S_OK, S_FALSE, false},
    {"CopyFailed", "a.pdf", false, true, kDelete, RuleSpec().Overwrite().Suffix(u"_s"), nullptr, "a_s.pdf", Result::Small,
     S_OK, StatusFailed, E_ACCESSDENIED, E_ACCESSDENIED, false},
    {"NotSmallEnough", "a.pdf", false, true, {}, kSuffix, nullptr, nullptr, Result::NotSmallEnough, TRIMORA_S_IMAGE_SKIPPED,
     StatusAlreadySlimmed, TRIMORA_S_IMAGE_SKIPPED, TRIMORA_S_IMAGE_SKIPPED, false},
    {"NotSmallEnoughAlwaysChange", "a.pdf", false, true, RuleSpec().Always().Path(u"filenamechange://delete"), kSuffix,
     nullptr, nullptr, Result::NotSmallEnough, TRIMORA_S_IMAGE_SKIPPED, StatusAlreadySlimmed, TRIMORA_S_IMAGE_SKIPPED,
     S_OK, false},
};

class ItemOutcomeTest : public ItemTest, public ::testing::WithParamInterface<std::tuple<OutcomeCase, bool>> {};

TEST_P(ItemOutcomeTest, StatusResultAndEvents)
{
    const auto& [c, viaQueue] = GetParam();
    // Without this call the queue has no name rules for its files, which is what makes the first
    // row come out as excluded.
    if (c.withRules)
        UseRules(c.original, c.output);
    if (c.existingFile)
        WriteBytes(P(c.existingFile), "existing");
    if (c.existingFolder) {
        ASSERT_EQ(::mkdir(P(c.existingFolder).c_str(), 0755), 0);
    }
    WriteBytes(P(c.source), kOriginal);
    // The larger result is 2000 * 97 / 100 = 1940 bytes, a saving of 3 percent, which is under the
    // minimum rate of 5 that the fixture's parameters ask for.
    StepWrites(c.written == Result::Small ? SmallPdf() : std::string(kOriginal.size() * 97 / 100, 'R'),
               c.stepResult);

    // The queue holds parameters for documents and images only. Giving the text file a document
    // record of its own carries it past that lookup, so that the row reaches the failure for its
    // type with both events sent in full.
    ComPtr<ITrimoraItem> item =
        c.ownParam ? NewPlainItem(queue_.Get(), W(c.source).c_str(), nullptr, -1, nullptr, DocumentParam(5).Get())
                   : Item(c.source);
    ASSERT_TRUE(item);
    const HRESULT returned = viaQueue ? item->ProcessFor(queue_.Get(), &progress_) : item->Process(&progress_);
    EXPECT_EQ(returned, c.returned);
    EXPECT_EQ(item->GetStatus(), c.status);
    EXPECT_EQ(item->GetResultCode(), c.resultCode);

    // An item refused early sends its events without the queue flag even when the queue runs it,
    // so the expected flag depends on both values.
    const DWORD flag = viaQueue && !c.refusedEarly ? EventFlagQueueRun : 0;
    const std::vector<SeenEvent> events = ItemEvents();
    // The checks below index both events, so a wrong count has to end the test here.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].code, EventItemStatus | flag);
    // The first event of a real run says S_OK because the outcome is not known yet; an early
    // refusal already carries its final code.
    EXPECT_EQ(events[0].result, c.refusedEarly ? c.returned : S_OK);
    EXPECT_EQ(events[0].withProgress, !c.refusedEarly);
    EXPECT_EQ(events[1].code, EventItemDone | flag);
    EXPECT_EQ(events[1].result, c.returned);
    EXPECT_EQ(events[1].withProgress, !c.refusedEarly);
    EXPECT_EQ(events[1].itemStatus, c.status);  // the final status is set before the end is told

    if (c.existingFile) {
        EXPECT_EQ(ReadBytes(P(c.existingFile)), "existing");
    }
    // After any failure the source must still hold its 2000 original bytes, also where its rule
    // would have deleted it.
    if (FAILED(c.returned)) {
        EXPECT_EQ(ReadBytes(P(c.source)), kOriginal);
    }
}

INSTANTIATE_TEST_SUITE_P(Outcomes, ItemOutcomeTest, ::testing::Combine(::testing::ValuesIn(kOutcomes), ::testing::Bool()),
                         [](const auto& info) {
                             // The suffix keeps the two runs of a row apart, as test names have to
                             // be unique within a suite.
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "ViaQueue" : "Direct");
                         });

// Under the queue's worker the item's events reach the queue's message target, flagged.
TEST_F(ItemTest, WorkerRunPostsFlaggedItemEvents)
{
    UseRules({}, RuleSpec().Suffix(u"_s"));
    StepWrites(SmallPdf());
    std::shared_ptr<plat::MessageInbox> inbox = plat::MessageInbox::Create();
    queue_->SetNotifyWindow(WindowOfTarget(inbox->Handle()));
    ComPtr<ITrimoraItem> item = Item("a.pdf");
    ASSERT_EQ(queue_->Insert(item.Get(), -1, 0, nullptr), 0);
    ASSERT_EQ(queue_->Start(), S_OK);
    // The worker has to be idle and stopped before the inbox is read, so that no message is still
    // on its way. The target is then taken from the queue while the inbox is still open.
    EXPECT_EQ(queue_->WaitIdle(0xFFFFFFFF, false), S_OK);
    EXPECT_EQ(queue_->Stop(0xFFFFFFFF, false), S_OK);
    queue_->SetNotifyWindow(nullptr);

    std::vector<DWORD> codes;
    // A deadline of now makes this a poll: it takes what is already there and ends the loop at the
    // first empty look.
    while (auto message = inbox->WaitNext(std::chrono::steady_clock::now())) {
        auto record = std::static_pointer_cast<const QueueEventRecord>(message->payload);
        // Queue events of other kinds arrive in the same inbox and are skipped below, but their
        // payload is the same record type.
        ASSERT_TRUE(record);
        if (record->kind != QueueEventKind::ItemStatus && record->kind != QueueEventKind::ItemDone)
            continue;
        EXPECT_TRUE(record->underWorker);
        EXPECT_EQ(record->item.Get(), item.Get());
        codes.push_back(record->code);
    }
    EXPECT_EQ(codes, (std::vector<DWORD>{EventItemStatus | EventFlagQueueRun, EventItemDone | EventFlagQueueRun}));
    EXPECT_EQ(item->GetStatus(), StatusDone);
    EXPECT_EQ(ReadBytes(P("a_s.pdf")), SmallPdf());
    inbox->Close();
}

}  // namespace
}  // namespace itemtest
