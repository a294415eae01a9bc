/*
 * Takes one container item from its settings to its closing event, with the derived run's Work in
 * the middle. The outcome travels in two parts: m_status, which stays failed until a step sets it
 * otherwise, and the result code that Work returns. The item's state is finished before the
 * original's rule runs, and the closing event comes last with the rule's result if it ran.
 * Refusals before Work return early with item events of their own, so the begin event is never
 * left without an end.
 */
#include "engine/slimming/archives/container_run.h"

#include "engine/foundation/file_helpers.h"
#include "engine/slimming/apple_double.h"
#include "engine/slimming/archives/container_refusal.h"
#include "engine/slimming/items/item_template.h"
#include "engine/slimming/queue/queue.h"
#include "platform/utf.h"
#include "trimora/program_support.h"

namespace {

// The children that ended Done inside a container that then failed as a whole have no result
// anywhere (it would have been in the container's): they fail too, and say why.
void DropChildResults(ITrimoraQueue* inner, HRESULT code, const std::u16string& reason)
{
    // An item without an inner queue ends the recursion.
    if (!inner)
        return;
    const int32_t count = inner->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        ITrimoraItem* child = inner->GetItem(i);
        // Children that are not Done keep their status and reason, and their own children are not
        // visited.
        if (!child || child->GetStatus() != StatusDone)
            continue;
        // The innermost children come first, and each level is given the same outer reason.
        DropChildResults(trimora::InnerQueueOf(child), code, reason);
        if (auto* owner = dynamic_cast<ItemStateOwner*>(child))
            owner->OwnState().Finish(StatusFailed, code,
                                     u"its result was not kept, since what holds it failed: " + reason);
    }
}

}  // namespace

ContainerRun::ContainerRun(ItemState& state, ITrimoraItem* self, ITrimoraQueue* inner, ITrimoraQueue* queue,
                           QueueProgress* progress, Events events, std::string_view kind, bool sourceIsFolder)
    : m_state(state),
      m_queue(queue),
      m_progress(progress),
      m_inner(static_cast<CTrimoraQueue*>(inner)),
      m_source(state.GetOriginalFileName()),
      m_sourceIsFolder(sourceIsFolder),
      m_self(self),
      m_events(events),
      m_kind(kind)
{}

HRESULT ContainerRun::Execute()
{
    // A cancel left from an earlier run must not stop this one; one from now on shows in the
    // status as well, so none is lost before the children run.
    m_inner->SetCancel(false);
    m_state.BeginProcessing();
    // Taken before settings and work, because later checks for a changed source compare with this
    // identity. A folder has none, hence the null.
    if (!m_state.MeasureSource(m_sourceIsFolder ? nullptr : &m_read))
        return Refuse(StatusFailed, TRIMORA_E_SOURCE_GONE);
    m_self->ResolveSettings(false);
    m_state.UpdateFileNames(false, false);
    m_param = m_state.GetParam();
    m_pair = m_state.GetFileNameChanges();
    // Plain pointers into m_pair, which has to stay held for as long as they are used.
    m_originalRule = m_pair ? m_pair->GetOriginalNameChange() : nullptr;
    m_outputRule = m_pair ? m_pair->GetOutputNameChange() : nullptr;
    // Nothing below runs without both naming rules.
    if (!m_originalRule || !m_outputRule || !TakeSettings())
        return RefuseUnsettled();
    if (!m_sourceIsFolder && HoldsAppleDoubleData(m_source))  // a Mac's attributes under the file's extension
        return Refuse(StatusExcluded, TRIMORA_S_EXCLUDED);
    m_output = m_state.GetOutputFileName();
    // Made only now that both rules are known to be there, since its methods call them without a
    // null test.
    m_placing.emplace(m_source, m_output, m_param.Get(), m_originalRule, m_outputRule, m_read);
    if (m_outputRule->HasChange() && !m_outputRule->IsOverwrite() && plat::EntryExists(m_output) &&
        !m_placing->IsOutputTheSource())
        return Refuse(StatusFailed, TRIMORA_E_NO_OVERWRITE);
    // Compared with S_OK, not tested with FAILED, so a refusal that carries a success code stops
    // the run too.
    if (const HRESULT refused = RefuseBeforeWork(); refused != S_OK)
        return refused;

    // From here on the run ends through Announce, no longer through Refuse.
    m_queue->Notify(m_events.begin, S_OK, m_self, m_progress, nullptr);
    HRESULT result = Work();
    if (m_status != StatusFailed)
        m_ruleAllowed = MayApplyOriginalRule();
    m_work.Remove();
    RemoveEmptyMadeFolders();
    std::u16string reason;
    if (m_status == StatusFailed) {
        // A reason set by the run itself wins over what its steps noted; if both are empty, the
        // text is derived from the result code.
        reason = m_reason.empty() ? m_why.Take() : m_reason;
        if (reason.empty())
            reason = ReasonOfResult(result);
        if (ChildResultsLieInTheOutput())
            DropChildResults(m_inner, result, reason);
    }
    // The reason is moved away here, so Announce reads it back from the state.
    m_state.Finish(m_status, result, std::move(reason));
    if (m_status == StatusDone || (m_status == StatusAlreadySlimmed && m_originalRule->IsAlwaysChange()))
        result = ApplyOriginalRule();
    return Announce(result);
}

// Does the clean-up of Execute without the original's rule, so this path leaves the source's name
// alone.
HRESULT ContainerRun::Abandon(HRESULT hr) noexcept
{
    m_work.Remove();
    RemoveEmptyMadeFolders();
    m_state.Finish(StatusFailed, hr, m_why.Take());
    return Announce(hr);
}

// A cancel, a failure or children that placed nothing leave a made folder empty: it goes, the
// deepest first. rmdir takes only an empty folder, so one that anything filled stays.
void ContainerRun::RemoveEmptyMadeFolders() noexcept
{
    // With "a" and "a/b" made in that order, "a/b" goes first; the other way round "a" would not
    // be empty yet.
    for (auto folder = m_madeFolders.rbegin(); folder != m_madeFolders.rend(); ++folder)
        plat::RemoveEmptyFolder(*folder);
    // Cleared so that a later call, from Abandon for instance, has nothing left to remove.
    m_madeFolders.clear();
}

// A stop may reach this item alone, through its status, or the whole queue.
bool ContainerRun::Cancelled() const { return m_state.GetStatus() == StatusStopping || m_queue->IsCancelled(); }

HRESULT ContainerRun::Fail(HRESULT hr)
{
    m_status = StatusFailed;
    return hr;
}

HRESULT ContainerRun::RefuseAt(std::string_view step, HRESULT code, const std::string& reason)
{
    TraceContainerRefusal(m_kind, m_source, step, code, reason);
    m_reason = plat::FromFsBytes(reason);
    return Fail(code);
}

HRESULT ContainerRun::FailBecause(HRESULT code, std::u16string reason)
{
    m_reason = std::move(reason);
    return Fail(code);
}

HRESULT ContainerRun::Refuse(DWORD status, HRESULT code)
{
    // Noted failure reasons are taken only for a failed status; an excluded item gets none.
    m_state.Finish(status, code, status == StatusFailed ? m_why.Take() : std::u16string());
    m_queue->Notify(EventItemStatus, code, m_self, nullptr, nullptr);
    const std::u16string reason = m_state.GetFailureReason();
    m_queue->Notify(EventItemDone, code, m_self, nullptr, reason.empty() ? nullptr : reason.c_str());
    return code;
}

HRESULT ContainerRun::PlacePacked(HRESULT packing, plat::TempFile& packed, HRESULT placed)
{
    if (FAILED(packing))
        return Fail(packing);
    // A cancel that arrives once the package is written still keeps it from being placed.
    if (Cancelled())
        return Fail(E_ABORT);
    INT64 packedSize = -1;
    const ContainerOutput::Outcome outcome =
        m_placing->PlacePacked(packed, m_state.GetOriginalFileSize(), placed, packedSize);
    // Stays -1 when the package failed its check.
    m_state.SetOutputFileSize(packedSize);
    return Conclude(outcome);
}

HRESULT ContainerRun::NotReduced(HRESULT result) { return Conclude(m_placing->NotReduced(result)); }

HRESULT ContainerRun::Conclude(const ContainerOutput::Outcome& outcome)
{
    m_status = outcome.status;
    return outcome.result;
}

// The original's rule, once the output exists.
HRESULT ContainerRun::ApplyOriginalRule()
{
    // With the output at the source the call below does nothing, so m_ruleAllowed matters only for
    // another output name.
    if (!m_placing->IsOutputTheSource() && !m_ruleAllowed)
        return S_FALSE;
    return m_placing->ApplyOriginalRule(m_pair.Get(), m_sourceIsFolder);
}

HRESULT ContainerRun::Announce(HRESULT returned)
{
    std::u16string reason;
    // Copying the text can throw, and Abandon is noexcept; the event then goes out without a full
    // reason instead of not at all.
    try {
        reason = m_state.GetFailureReason();
        if (reason.empty() && m_status != StatusFailed)
            reason = m_note;
    } catch (...) {
    }
    m_queue->Notify(m_events.done, returned, m_self, m_progress, reason.empty() ? nullptr : reason.c_str());
    return returned;
}
