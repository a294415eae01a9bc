// Every outcome of processing a plain item: its status, result code, returned value and the
// two events, directly and as under the queue's worker.
#include <sys/stat.h>

#include <chrono>

#include "engine/slimming/queue/notify_target.h"
#include "platform/messages.h"
#include "slimming/item_fixture.h"

namespace itemtest {
namespace {

// What the replaced slimming step leaves behind: the small PDF, or a file of 97 % of the
// original's size.
enum class Result { Small, NotSmallEnough };

// One outcome: the files, rules and step result that lead to it, then what must be seen.
// resultCode is what the item stores about the slimming, while returned is what the caller gets,
// which after a finished run can be the original rule's answer. The two may therefore differ, as
// S_OK and S_FALSE do when the original rule had nothing to do.
struct OutcomeCase {
    const char* name;
    const char* source;
    // An item with its own parameter gets past the search for one, so that the a.txt row fails on
    // its type and not earlier.
    bool ownParam;  // the queue's parameters have none for the source's type
    bool withRules;
    RuleFields original;
    RuleFields output;
    const char* existingFile;  // made before processing, or NULL
    const char* existingFolder;  // likewise
    Result written;
    HRESULT stepResult;
    DWORD status;
    HRESULT resultCode;
    HRESULT returned;
    bool refusedEarly;  // both events plain and without progress
};

// These two constants must stay above the table. It copies them while it is being built, and
// objects in one source file are initialised in the order they are defined.
const RuleFields kDelete = RuleFields().Path(u"filenamechange://delete");
const RuleFields kSuffix = RuleFields().Suffix(u"_s");

// Designated initialisers must follow the order of the members. In CopyFailed a folder already has
// the output's name: the rule allows overwriting, so the item is not refused early and the failure
// comes only when the result is put in place. DoneInPlace has two empty rules, so the output is
// the source itself and the answer is S_OK, where an untouched source beside a separate output
// gives S_FALSE.
const OutcomeCase kOutcomes[] = {
    {.name = "NoRulesExcluded",
     .source = "a.pdf",
     .ownParam = false,
     .withRules = false,
     .original = {},
     .output = {},
     .existingFile = nullptr,
     .existingFolder = nullptr,
     .written = Result::Small,
     .stepResult = S_OK,
     .status = StatusExcluded,
     .resultCode = TRIMORA_S_EXCLUDED,
     .returned = TRIMORA_S_EXCLUDED,
     .refusedEarly = true},
    {.name = "OutputExistsNoOverwrite",
     .source = "a.pdf",
     .ownParam = false,
     .withRules = true,
     .original = {},
     .output = kSuffix,
     .existingFile = "a_s.pdf",
     .existingFolder = nullptr,
     .written = Result::Small,
     .stepResult = S_OK,
     .status = StatusFailed,
     .resultCode = TRIMORA_E_NO_OVERWRITE,
     .returned = TRIMORA_E_NO_OVERWRITE,
     .refusedEarly = true},
    {.name = "TypeNeitherPdfNorImage",
     .source = "a.txt",
     .ownParam = true,
     .withRules = true,
     .original = {},
     .output = kSuffix,
     .existingFile = nullptr,
     .existingFolder = nullptr,
     .written = Result::Small,
     .stepResult = S_OK,
     .status = StatusFailed,
     .resultCode = E_FAIL,
     .returned = E_FAIL,
     .refusedEarly = false},
    {.name = "SlimmingFailed",
     .source = "a.pdf",
     .ownParam = false,
     .withRules = true,
     .original = {},
     .output = kSuffix,
     .existingFile = nullptr,
     .existingFolder = nullptr,
     .written = Result::Small,
     .stepResult = TRIMORA_E_PASSWORD_PROTECTED,
     .status = StatusFailed,
     .resultCode = TRIMORA_E_PASSWORD_PROTECTED,
     .returned = TRIMORA_E_PASSWORD_PROTECTED,
     .refusedEarly = false},
    {.name = "DoneInPlace",
     .source = "a.pdf",
     .ownParam = false,
     .withRules = true,
     .original = {},
     .output = {},
     .existingFile = nullptr,
     .existingFolder = nullptr,
     .written = Result::Small,
     .stepResult = S_OK,
     .status = StatusDone,
     .resultCode = S_OK,
     .returned = S_OK,
     .refusedEarly = false},
    {.name = "DoneOriginalRuleRan",
     .source = "a.pdf",
     .ownParam = false,
     .withRules = true,
     .original = kDelete,
     .output = kSuffix,
     .existingFile = nullptr,
     .existingFolder = nullptr,
     .written = Result::Small,
     .stepResult = S_OK,
     .status = StatusDone,
     .resultCode = S_OK,
     .returned = S_OK,
     .refusedEarly = false},
    {.name = "DoneOriginalRuleHadNothingToDo",
     .source = "a.pdf",
     .ownParam = false,
     .withRules = true,
     .original = {},
     .output = kSuffix,
     .existingFile = nullptr,
     .existingFolder = nullptr,
     .written = Result::Small,
     .stepResult = S_OK,
     .status = StatusDone,
     .resultCode = S_OK,
     .returned = S_FALSE,
     .refusedEarly = false},
    {.name = "CopyFailed",
     .source = "a.pdf",
     .ownParam = false,
     .withRules = true,
     .original = kDelete,
     .output = RuleFields().Overwrite().Suffix(u"_s"),
     .existingFile = nullptr,
     .existingFolder = "a_s.pdf",
     .written = Result::Small,
     .stepResult = S_OK,
     .status = StatusFailed,
     .resultCode = E_ACCESSDENIED,
     .returned = E_ACCESSDENIED,
     .refusedEarly = false},
    {.name = "NotSmallEnough",
     .source = "a.pdf",
     .ownParam = false,
     .withRules = true,
     .original = {},
     .output = kSuffix,
     .existingFile = nullptr,
     .existingFolder = nullptr,
     .written = Result::NotSmallEnough,
     .stepResult = TRIMORA_S_IMAGE_SKIPPED,
     .status = StatusAlreadySlimmed,
     .resultCode = TRIMORA_S_IMAGE_SKIPPED,
     .returned = TRIMORA_S_IMAGE_SKIPPED,
     .refusedEarly = false},
    {.name = "NotSmallEnoughAlwaysChange",
     .source = "a.pdf",
     .ownParam = false,
     .withRules = true,
     .original = RuleFields().Always().Path(u"filenamechange://delete"),
     .output = kSuffix,
     .existingFile = nullptr,
     .existingFolder = nullptr,
     .written = Result::NotSmallEnough,
     .stepResult = TRIMORA_S_IMAGE_SKIPPED,
     .status = StatusAlreadySlimmed,
     .resultCode = TRIMORA_S_IMAGE_SKIPPED,
     .returned = S_OK,
     .refusedEarly = false},
};

// Each row is run twice, directly and on behalf of the queue. Status, result code and returned
// value must agree in both; only the flag on the events may differ.
class ItemOutcomeTest : public ItemTest, public ::testing::WithParamInterface<std::tuple<OutcomeCase, bool>> {};

TEST_P(ItemOutcomeTest, StatusResultAndEvents)
{
    const auto& [c, viaQueue] = GetParam();
    // Without this call the queue has no rule pair, which is what excludes the item in the first
    // row.
    if (c.withRules)
        UseRules(c.original, c.output);
    if (c.existingFile)
        WriteBytes(P(c.existingFile), "existing");
    if (c.existingFolder) {
        ASSERT_EQ(::mkdir(P(c.existingFolder).c_str(), 0755), 0);
    }
    WriteBytes(P(c.source), kOriginal);
    // The multiplication has to come first: 97 / 100 alone is 0 in integers and would give an
    // empty file.
    StepWrites(c.written == Result::Small ? SmallPdf() : std::string(kOriginal.size() * 97 / 100, 'R'), c.stepResult);

    ComPtr<ITrimoraItem> item =
        c.ownParam ? NewPlainItem(queue_.Get(), W(c.source).c_str(), nullptr, -1, nullptr, DocumentParam(5).Get())
                   : Item(c.source);
    ASSERT_TRUE(item);
    // ProcessFor runs on this same thread. It only names the queue as the one running the item, so
    // no worker is needed to see the flagged events.
    const HRESULT returned = viaQueue ? item->ProcessFor(queue_.Get(), &progress_) : item->Process(&progress_);
    EXPECT_EQ(returned, c.returned);
    EXPECT_EQ(item->GetStatus(), c.status);
    EXPECT_EQ(item->GetResultCode(), c.resultCode);

    // An item refused early sends plain events even for the queue. Via the queue, SlimmingFailed
    // is told with the flag and NoRulesExcluded without it.
    const DWORD flag = viaQueue && !c.refusedEarly ? EventFlagQueueRun : 0;
    const std::vector<SeenEvent> events = ItemEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].code, EventItemStatus | flag);
    // The first event normally reports a start, so it carries S_OK whatever follows. An early
    // refusal has its outcome by then, so both events carry it.
    EXPECT_EQ(events[0].result, c.refusedEarly ? c.returned : S_OK);
    EXPECT_EQ(events[0].withProgress, !c.refusedEarly);
    EXPECT_EQ(events[1].code, EventItemDone | flag);
    // The end event carries the returned value, not the stored code. In NotSmallEnoughAlwaysChange
    // that is S_OK, though the item keeps TRIMORA_S_IMAGE_SKIPPED.
    EXPECT_EQ(events[1].result, c.returned);
    EXPECT_EQ(events[1].withProgress, !c.refusedEarly);
    EXPECT_EQ(events[1].itemStatus, c.status);  // the final status is set before the end is told

    if (c.existingFile) {
        EXPECT_EQ(ReadBytes(P(c.existingFile)), "existing");
    }
    // A failure must leave the source whole, even in CopyFailed, whose original rule would delete
    // it. Successful rows are left out because that rule may rightly have removed the file.
    if (FAILED(c.returned)) {
        EXPECT_EQ(ReadBytes(P(c.source)), kOriginal);
    }
}

INSTANTIATE_TEST_SUITE_P(Outcomes, ItemOutcomeTest,
                         ::testing::Combine(::testing::ValuesIn(kOutcomes), ::testing::Bool()), [](const auto& test) {
                             // The suffix keeps the two runs of a row apart, since test names must
                             // be unique: CopyFailedDirect and CopyFailedViaQueue.
                             return std::string(std::get<0>(test.param).name) +
                                    (std::get<1>(test.param) ? "ViaQueue" : "Direct");
                         });

// Under the queue's worker the item's events reach the queue's message target, flagged.
TEST_F(ItemTest, WorkerRunPostsFlaggedItemEvents)
{
    UseRules({}, RuleFields().Suffix(u"_s"));
    StepWrites(SmallPdf());
    std::shared_ptr<plat::MessageInbox> inbox = plat::MessageInbox::Create();
    // The target is set before the start so that no event of the run can be missed.
    queue_->SetNotifyWindow(WindowOfTarget(inbox->Handle()));
    ComPtr<ITrimoraItem> item = Item("a.pdf");
    ASSERT_EQ(queue_->Insert(item.Get(), -1, 0, nullptr), 0);
    ASSERT_EQ(queue_->Start(), S_OK);
    // Waiting for idle comes before the stop, because stopping first could cancel the item before
    // it is done.
    EXPECT_EQ(queue_->WaitIdle(0xFFFFFFFF, false), S_OK);
    EXPECT_EQ(queue_->Stop(0xFFFFFFFF, false), S_OK);
    queue_->SetNotifyWindow(nullptr);

    std::vector<DWORD> codes;
    // The deadline has already come, so this takes what is in the inbox and ends once it is empty.
    // That is enough only because the worker has stopped and posts nothing more.
    while (auto message = inbox->WaitNext(std::chrono::steady_clock::now())) {
        // The payload carries no type of its own and the cast does not check it, so it relies on
        // the queue posting nothing but event records to this inbox.
        auto record = std::static_pointer_cast<const QueueEventRecord>(message->payload);
        ASSERT_TRUE(record);
        // The queue's other events arrive here too and are passed over.
        if (record->kind != QueueEventKind::ItemStatus && record->kind != QueueEventKind::ItemDone)
            continue;
        EXPECT_TRUE(record->underWorker);
        EXPECT_EQ(record->item.Get(), item.Get());
        codes.push_back(record->code);
    }
    // Comparing the whole list checks the order as well, and that neither event was posted twice.
    EXPECT_EQ(codes, (std::vector<DWORD>{EventItemStatus | EventFlagQueueRun, EventItemDone | EventFlagQueueRun}));
    EXPECT_EQ(item->GetStatus(), StatusDone);
    EXPECT_EQ(ReadBytes(P("a_s.pdf")), SmallPdf());
    inbox->Close();
}

}  // namespace
}  // namespace itemtest
