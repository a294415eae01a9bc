// The per-file processing of a plain item, in the order that never loses or overwrites a
// file by mistake: measure the source; slim into a temporary file beside the output; check
// the result; check the final output name against the overwrite rule; put the result in place
// atomically (or copy the unchanged source); and only then apply the original's rule, with the
// real output name and identity checks, reporting what it did. A source that is no longer the
// file that was read (an editor saved over it meanwhile) gets no result anywhere, and is neither
// replaced nor touched by the rule.
#include <optional>
#include <string>

#include "engine/foundation/failure_reason.h"
#include "engine/foundation/file_helpers.h"
#include "engine/foundation/path_helpers.h"
#include "engine/slimming/apple_double.h"
#include "engine/slimming/items/child_look_ahead.h"
#include "engine/slimming/items/guarded_run.h"
#include "engine/slimming/items/item_template.h"
#include "engine/slimming/items/result_check.h"
#include "engine/slimming/items/run_sources.h"
#include "engine/slimming/util.h"
#include "platform/folder_of.h"
#include "platform/fs.h"
#include "platform/temp_entry.h"
#include "trimora/file_name_change.h"
#include "trimora/util.h"

namespace {

class PlainFileRun {
public:
    PlainFileRun(ITrimoraItem* self, ItemState& state, ITrimoraQueue* queue, QueueProgress* progress, bool viaQueue)
        : m_self(self),
          m_state(state),
          m_queue(queue),
          m_progress(progress),
          m_flag(viaQueue ? EventFlagQueueRun : 0),
          m_source(state.GetOriginalFileName())
    {}

    HRESULT Execute()
    {
        m_state.BeginProcessing();
        // What the run reads: a file saved at the source's name meanwhile is newer, and is never
        // replaced by this result nor handed to the original's rule.
        if (!m_state.MeasureSource(&m_read))
            return Refuse(StatusFailed, TRIMORA_E_SOURCE_GONE);
        m_state.ResolveSettings(false);
        m_state.UpdateFileNames(false, false);
        m_param = m_state.GetParam();
        m_pair = m_state.GetFileNameChanges();
        if (!m_param || !m_pair)
            return Refuse(StatusExcluded, TRIMORA_S_EXCLUDED);
        m_originalRule = m_pair->GetOriginalNameChange();
        m_outputRule = m_pair->GetOutputNameChange();
        if (!m_originalRule || !m_outputRule)
            return Refuse(StatusExcluded, TRIMORA_S_EXCLUDED);
        if (HoldsAppleDoubleData(m_source))  // a Mac's attributes under the file's extension
            return Refuse(StatusExcluded, TRIMORA_S_EXCLUDED);
        if (const HRESULT named = CheckOutputName(); FAILED(named))
            return Refuse(StatusFailed, named);
        if (RefusesOverwrite(m_state.GetOutputFileName()))
            return Refuse(StatusFailed, TRIMORA_E_NO_OVERWRITE);
        if (WouldReplaceOrRemoveLink())
            return Refuse(StatusExcluded, TRIMORA_S_EXCLUDED);

        m_queue->Notify(EventItemStatus | m_flag, S_OK, m_self, m_progress, nullptr);
        if (!IsPlainFileDataType(m_state.GetDataType()))
            return End(StatusFailed, E_FAIL, E_FAIL);
        return SlimAndPlace();
    }

    // After an exception: the item fails and its end is still announced.
    HRESULT Abandon(HRESULT hr) noexcept
    {
        m_state.Finish(StatusFailed, hr, m_why.Take());
        NotifyDone(EventItemDone | m_flag, hr, m_progress);
        return hr;
    }

private:
    HRESULT SlimAndPlace()
    {
        // Without an output name (the placing fails later) the source's folder holds it.
        const std::u16string output = m_state.GetOutputFileName();
        // The one temporary result, beside the output it becomes, so that a rename puts it in
        // place; the pass writes it by name.
        plat::TempFile temp;
        const std::u16string folder = plat::FolderOf(output.empty() ? m_source : output);
        const CancelFlag* cancel = m_queue->GetCancelFlagAddress();
        TrimoraDataType newType = 0;
        HRESULT slimmed = E_FAIL;
        TrimoraDataType checkedAs = 0;  // the type the result already passed the check as
        if (std::optional<PreparedChild> prepared = TakePrepared(folder)) {
            temp = std::move(prepared->result);
            slimmed = prepared->slimmed;
            newType = prepared->newType;
            checkedAs = prepared->checkedAs;
        } else {
            const plat::FsError made = temp.Create(folder);
            NoteWriteFailure(folder, made);
            HRESULT created = ResultOfFsError(made);
            if (SUCCEEDED(created))
                created = ResultOfFsError(temp.CloseDescriptor());
            if (FAILED(created))
                return End(StatusFailed, created, created);
            // Written unflushed: a result that is not kept costs no flush; Place flushes a kept one.
            const std::u16string scratch = temp.Path();
            slimmed = TheTrimoraUtil().SlimIntoScratch(m_source.c_str(), scratch.c_str(), m_param->GetRecord(0),
                                                       &newType, cancel);
        }
        const std::u16string tempFile = temp.Path();
        if (FAILED(slimmed) && slimmed != E_ABORT && !SourceIsAsRead())
            return EndChanged();
        // A result the pass could not write: a file system that turned read-only, or one full.
        if (slimmed == TRIMORA_E_FILE_WRITE || slimmed == E_ACCESSDENIED)
            NoteWriteFailure(folder, plat::FsError::Other);
        if (FAILED(slimmed))
            return End(StatusFailed, slimmed, slimmed);

        m_state.ChooseNewDataType(newType);
        m_state.UpdateFileNames(false, false);
        // An empty file is what a slimming that wrote nothing leaves: there is no result.
        INT64 resultSize = GetFileSize64(tempFile.c_str());
        if (resultSize <= 0)
            resultSize = -1;
        m_state.SetOutputFileSize(resultSize);
        if (resultSize < 0)
            return NotReduced(TRIMORA_S_NOT_PROCESSED);
        const INT64 originalSize = m_state.GetOriginalFileSize();
        if (originalSize <= 0 ||
            !m_param->IsEnoughReduction(static_cast<UINT64>(originalSize), static_cast<UINT64>(resultSize), nullptr))
            return NotReduced(slimmed);

        const TrimoraDataType resultType = newType != 0 ? newType : m_state.GetDataType();
        if (resultType != checkedAs) {
            if (const HRESULT checked = CheckSlimmingResult(tempFile, resultType, cancel); FAILED(checked))
                return End(StatusFailed, checked, checked);
        }
        if (WouldReplaceOrRemoveLink())  // the result's type gave it another name
            return End(StatusExcluded, TRIMORA_S_EXCLUDED, TRIMORA_S_EXCLUDED);
        // A result read partly from a newer file would mix the two: none is placed.
        if (!SourceIsAsRead())
            return EndChanged();
        if (const HRESULT placed = Place(tempFile, true); FAILED(placed))
            return End(StatusFailed, placed, placed);
        temp.Release();
        return Conclude(StatusDone, slimmed);
    }

    // The result the children's run slimmed ahead from exactly this source, record and folder.
    std::optional<PreparedChild> TakePrepared(const std::u16string& folder)
    {
        ChildLookAhead* ahead = CurrentLookAhead();
        const TrimoraParam* record = m_param->GetRecord(0);
        if (!ahead || !record)
            return std::nullopt;
        return ahead->Take(m_self, m_source, m_read, *record, folder);
    }

    // The result is not used; with always-change the unchanged source becomes the output, and
    // only once that copy exists is the original's rule applied.
    HRESULT NotReduced(HRESULT code)
    {
        const std::u16string output = m_state.GetOutputFileName();
        if (!m_originalRule->IsAlwaysChange() || output.empty() || plat::IsSameFile(m_source, output))
            return End(StatusAlreadySlimmed, code, code);
        if (!SourceIsAsRead())
            return EndChanged();
        if (const HRESULT copied = Place(m_source, false); FAILED(copied))
            return End(StatusFailed, copied, copied);
        return Conclude(StatusAlreadySlimmed, code);
    }

    // The output is in place: the original's rule runs unless the source changed since it was
    // read, in which case the newer file stays where it is and the output is removed again.
    HRESULT Conclude(DWORD status, HRESULT code)
    {
        if (RuleTouchesOriginal() && !SourceIsAsRead()) {
            RemovePlacedOutput();
            return EndChanged();
        }
        return End(status, code, ApplyOriginalRule());
    }

    // The source is no longer the file that was read: saved anew, or gone (what the pass noted
    // of a file it could not open is then not the cause).
    HRESULT EndChanged()
    {
        if (plat::IsGone(m_source)) {
            m_why.Take();
            NoteFailureReason(u"the file was removed or renamed while it was slimmed; nothing was written");
            return End(StatusFailed, TRIMORA_E_SOURCE_GONE, TRIMORA_E_SOURCE_GONE);
        }
        return End(StatusFailed, TRIMORA_E_ORIGINAL_CHANGED, TRIMORA_E_ORIGINAL_CHANGED);
    }

    bool SourceIsAsRead() const
    {
        plat::FileIdentity now;
        return plat::IdentityOf(m_source, now) == plat::FsError::Ok && now == m_read;
    }

    // A source that is a symbolic link (as a folder lists them) is left alone rather than
    // replaced by a regular file or removed in favour of its result: the link stays a link.
    bool WouldReplaceOrRemoveLink() const
    {
        plat::FileInfo info;
        if (plat::Stat(m_source, info, false) != plat::FsError::Ok || info.kind != plat::FileKind::Link)
            return false;
        return IsOutputTheSource() || RuleTouchesOriginal();
    }

    // Whether applying the original's rule would rename, move, delete or recycle the source.
    bool RuleTouchesOriginal() const
    {
        if (IsOutputTheSource())
            return false;
        ComPtr<IMemoryData> newName;
        return m_originalRule->MakeNewName(m_source.c_str(), 0, nullptr, newName.Put(), 0, false) !=
               NameDispositionSame;
    }

    // The output is the source under any name; for the destructive step names that differ
    // only in case count as the same too.
    bool IsOutputTheSource() const
    {
        const std::u16string output = m_state.GetOutputFileName();
        return plat::IsSameFile(m_source, output) || CompareNoCaseW(m_source.c_str(), output.c_str()) == 0;
    }

    // Only the file this run put there: one that replaced it meanwhile stays.
    void RemovePlacedOutput()
    {
        plat::FileIdentity now;
        const std::u16string output = m_state.GetOutputFileName();
        if (m_placed.inode != 0 && plat::IdentityOf(output, now) == plat::FsError::Ok && now == m_placed)
            plat::DeleteFile(output);
    }

    // Before any work, an output name too long for the file system (in bytes, or too long for
    // the rules to build at all) is E_FILENAME_EXCED_RANGE.
    HRESULT CheckOutputName() const
    {
        const std::u16string output = m_state.GetOutputFileName();
        const bool tooLong =
            output.empty() ? LongSourceIsTheReason() : plat::CheckNameFits(output) == plat::FsError::TooLong;
        return tooLong ? E_FILENAME_EXCED_RANGE : S_OK;
    }

    // The output rule names nothing for this source, but would for a short one of the same type.
    bool LongSourceIsTheReason() const
    {
        const std::u16string folder = m_state.GetOutputPath();
        const char16_t* folderArgument = folder.empty() ? nullptr : folder.c_str();
        const size_t dot = m_source.rfind(u'.');
        const size_t slash = m_source.rfind(u'/');
        const std::u16string extension =
            dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash) ? m_source.substr(dot) : u"";
        const std::u16string shortSource = u"/a" + extension;
        return m_outputRule->MakeNewName(m_source.c_str(), 0, folderArgument, nullptr, 0, false) ==
                   NameDispositionUnusable &&
               m_outputRule->MakeNewName(shortSource.c_str(), 0, folderArgument, nullptr, 0, false) !=
                   NameDispositionUnusable;
    }

    // Overwriting is allowed by a rule that changes the name and says so; a rule without a
    // change allows replacing the source only.
    bool MayReplaceOther() const { return m_outputRule->HasChange() && m_outputRule->IsOverwrite(); }

    // Another file of the enclosing folder's run is never replaced, whatever the rule says.
    bool RefusesOverwrite(const std::u16string& output) const
    {
        return plat::EntryExists(output) && !plat::IsSameFile(m_source, output) &&
               (!MayReplaceOther() || IsOtherRunSource(output, m_source));
    }

    // Puts from at the current output name: atomically over the source or a file that may be
    // replaced, else with a rename that never replaces, so a file that appeared since the
    // check survives too. The run's own result is renamed into place; the source is copied.
    // Over the source, only while it is still the file that was read.
    HRESULT Place(const std::u16string& from, bool ownResult)
    {
        const std::u16string output = m_state.GetOutputFileName();
        if (output.empty())
            return E_FAIL;
        const bool inPlace = plat::IsSameFile(m_source, output);
        if (!inPlace && RefusesOverwrite(output))
            return TRIMORA_E_NO_OVERWRITE;
        const bool replace = inPlace || MayReplaceOther();
        const plat::FileIdentity* expected = inPlace ? &m_read : nullptr;
        const plat::FsError placed = ownResult ? plat::PlaceResult(from, output, replace, m_source, expected)
                                               : plat::PublishFile(from, output, replace, m_source);
        if (placed == plat::FsError::Ok)
            plat::IdentityOf(output, m_placed);
        NoteWriteFailure(plat::FolderOf(output), placed);
        return ResultOfFsError(placed);
    }

    // The original's rule, unless the output is the source under any name.
    HRESULT ApplyOriginalRule()
    {
        if (IsOutputTheSource())
            return S_OK;
        const std::u16string output = m_state.GetOutputFileName();
        return m_pair->ApplyWithOutput(m_source.c_str(), output.c_str(), false, nullptr, nullptr);
    }

    // Refusals before the work: both events plain and without progress.
    HRESULT Refuse(DWORD status, HRESULT code)
    {
        m_state.Finish(status, code, status == StatusFailed ? m_why.Take() : std::u16string());
        m_queue->Notify(EventItemStatus, code, m_self, nullptr, nullptr);
        NotifyDone(EventItemDone, code, nullptr);
        return code;
    }

    HRESULT End(DWORD status, HRESULT result, HRESULT returned)
    {
        m_state.Finish(status, result, status == StatusFailed ? m_why.Take() : std::u16string());
        NotifyDone(EventItemDone | m_flag, returned, m_progress);
        return returned;
    }

    // The end event of a failed item carries its reason.
    void NotifyDone(DWORD code, HRESULT returned, QueueProgress* progress) noexcept
    {
        std::u16string reason;
        try {
            reason = m_state.GetFailureReason();
        } catch (...) {
        }
        m_queue->Notify(code, returned, m_self, progress, reason.empty() ? nullptr : reason.c_str());
    }

    ITrimoraItem* m_self;
    ItemState& m_state;
    ITrimoraQueue* m_queue;
    QueueProgress* m_progress;
    DWORD m_flag;
    std::u16string m_source;
    plat::FileIdentity m_read;  // the source when it was measured
    plat::FileIdentity m_placed;  // the output this run put in place
    ComPtr<ITrimoraParam> m_param;
    ComPtr<ITrimoraFileNameChanges> m_pair;
    ITrimoraFileNameChange* m_originalRule = nullptr;  // held by m_pair
    ITrimoraFileNameChange* m_outputRule = nullptr;
    FailureReasonScope m_why;  // what the steps below found when they failed
};

}  // namespace

HRESULT ProcessPlainFile(ITrimoraItem* self, ItemState& state, ITrimoraQueue* queue, QueueProgress* progress,
                         bool viaQueue) noexcept
{
    if (!self || !queue)
        return E_UNEXPECTED;
    // The queue and the item stay alive for the whole run, whoever drops them meanwhile.
    const ComPtr<ITrimoraQueue> queueHold(queue);
    const ComPtr<ITrimoraItem> selfHold(self);
    return ExecuteGuarded<PlainFileRun>(state, self, state, queue, progress, viaQueue);
}
