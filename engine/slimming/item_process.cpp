// The per-file processing of a plain item, in the order that never loses or overwrites a
// file by mistake: measure the source; slim into a private temporary file; check the result;
// check the final output name against the overwrite rule; put the result in place atomically
// (or copy the unchanged source); and only then apply the original's rule, with the real
// output name and identity checks, reporting what it did.
#include <optional>
#include <string>

#include "engine/foundation/file_helpers.h"
#include "engine/foundation/path_helpers.h"
#include "engine/slimming/result_check.h"
#include "engine/slimming/trimora_item_t.h"
#include "platform/fs.h"
#include "trimora/util.h"

namespace {

// A private folder (mode 0700) holding the one temporary result file (mode 0600), removed
// with whatever is in it.
class TempResult {
public:
    TempResult() = default;
    TempResult(const TempResult&) = delete;
    TempResult& operator=(const TempResult&) = delete;
    ~TempResult()
    {
        if (!m_folder.empty())
            plat::DeleteTree(m_folder);
    }

    // In the system temporary folder, else beside the output.
    bool Create(const std::u16string& output)
    {
        if (CreateIn(plat::GetTempDir()))
            return true;
        const size_t slash = output.rfind(u'/');
        return slash != std::u16string::npos && CreateIn(output.substr(0, slash + 1));
    }
    const std::u16string& File() const noexcept { return m_file; }

private:
    bool CreateIn(const std::u16string& folder)
    {
        std::u16string made;
        if (plat::CreateTempFolder(folder, u".trimora-", made) != plat::FsError::Ok)
            return false;
        m_folder = made;
        return plat::CreateTempFile(m_folder, u"result-", m_file) == plat::FsError::Ok;
    }

    std::u16string m_folder;
    std::u16string m_file;
};

bool Exists(const std::u16string& path)
{
    plat::FileInfo info;
    return !path.empty() && plat::Stat(path, info, false) == plat::FsError::Ok;
}

class PlainFileRun {
public:
    PlainFileRun(ITrimoraItem* self, ItemState& state, ITrimoraQueue* queue, QueueProgress* progress, bool viaQueue)
        : m_self(self), m_state(state), m_queue(queue), m_progress(progress),
          m_flag(viaQueue ? EventFlagQueueRun : 0), m_source(state.GetOriginalFileName())
    {
    }

    HRESULT Execute()
    {
        m_state.BeginProcessing();
        // The size stored when the item was made may be stale or unknown.
        m_state.SetOriginalFileSize(GetFileSize64(m_source.c_str()));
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
        if (RefusesOverwrite(m_state.GetOutputFileName()))
            return Refuse(StatusFailed, TRIMORA_E_NO_OVERWRITE);

        m_queue->Notify(EventItemStatus | m_flag, S_OK, m_self, m_progress, nullptr);
        if (!IsPlainFileDataType(m_state.GetDataType()))
            return End(StatusFailed, E_FAIL, E_FAIL);
        return SlimAndPlace();
    }

    // After an exception: the item fails and its end is still announced.
    HRESULT Abandon(HRESULT hr) noexcept
    {
        m_state.Finish(StatusFailed, hr);
        m_queue->Notify(EventItemDone | m_flag, hr, m_self, m_progress, nullptr);
        return hr;
    }

private:
    HRESULT SlimAndPlace()
    {
        TempResult temp;
        if (!temp.Create(m_state.GetOutputFileName()))
            return End(StatusFailed, E_FAIL, E_FAIL);
        const CancelFlag* cancel = m_queue->GetCancelFlagAddress();
        TrimoraDataType newType = 0;
        const HRESULT slimmed =
            GetTrimoraUtil()->SlimFile(m_source.c_str(), temp.File().c_str(), m_param->GetRecord(0), &newType, cancel);
        if (FAILED(slimmed))
            return End(StatusFailed, slimmed, slimmed);

        m_state.ChooseNewDataType(newType);
        m_state.UpdateFileNames(false, false);
        // An empty file is what a slimming that wrote nothing leaves: there is no result.
        INT64 resultSize = GetFileSize64(temp.File().c_str());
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
        if (const HRESULT checked = CheckSlimmingResult(temp.File(), resultType, cancel); FAILED(checked))
            return End(StatusFailed, checked, checked);
        if (const HRESULT placed = Place(temp.File()); FAILED(placed))
            return End(StatusFailed, placed, placed);
        return End(StatusDone, slimmed, ApplyOriginalRule());
    }

    // The result is not used; with always-change the unchanged source becomes the output, and
    // only once that copy exists is the original's rule applied.
    HRESULT NotReduced(HRESULT code)
    {
        const std::u16string output = m_state.GetOutputFileName();
        if (!m_originalRule->IsAlwaysChange() || output.empty() || plat::IsSameFile(m_source, output))
            return End(StatusAlreadySlimmed, code, code);
        if (const HRESULT copied = Place(m_source); FAILED(copied))
            return End(StatusFailed, copied, copied);
        return End(StatusAlreadySlimmed, code, ApplyOriginalRule());
    }

    // Overwriting is allowed by a rule that changes the name and says so; a rule without a
    // change allows replacing the source only.
    bool MayReplaceOther() const { return m_outputRule->HasChange() && m_outputRule->IsOverwrite(); }

    bool RefusesOverwrite(const std::u16string& output) const
    {
        return Exists(output) && !plat::IsSameFile(m_source, output) && !MayReplaceOther();
    }

    // Puts from at the current output name: atomically over the source or a file that may be
    // replaced, else with a rename that never replaces, so a file that appeared since the
    // check survives too.
    HRESULT Place(const std::u16string& from)
    {
        const std::u16string output = m_state.GetOutputFileName();
        if (output.empty())
            return E_FAIL;
        const bool inPlace = plat::IsSameFile(m_source, output);
        if (!inPlace && RefusesOverwrite(output))
            return TRIMORA_E_NO_OVERWRITE;
        switch (plat::PublishFile(from, output, inPlace || MayReplaceOther(), m_source)) {
        case plat::FsError::Ok: return S_OK;
        case plat::FsError::Exists: return TRIMORA_E_NO_OVERWRITE;
        case plat::FsError::AccessDenied: return E_ACCESSDENIED;
        default: return E_FAIL;
        }
    }

    // The original's rule, unless the output is the source under any name; for the
    // destructive step names that differ only in case count as the same too.
    HRESULT ApplyOriginalRule()
    {
        const std::u16string output = m_state.GetOutputFileName();
        if (plat::IsSameFile(m_source, output) || CompareNoCaseW(m_source.c_str(), output.c_str()) == 0)
            return S_OK;
        return m_pair->ApplyWithOutput(m_source.c_str(), output.c_str(), false, nullptr, nullptr);
    }

    // Refusals before the work: both events plain and without progress.
    HRESULT Refuse(DWORD status, HRESULT code)
    {
        m_state.Finish(status, code);
        m_queue->Notify(EventItemStatus, code, m_self, nullptr, nullptr);
        m_queue->Notify(EventItemDone, code, m_self, nullptr, nullptr);
        return code;
    }

    HRESULT End(DWORD status, HRESULT result, HRESULT returned)
    {
        m_state.Finish(status, result);
        m_queue->Notify(EventItemDone | m_flag, returned, m_self, m_progress, nullptr);
        return returned;
    }

    ITrimoraItem* m_self;
    ItemState& m_state;
    ITrimoraQueue* m_queue;
    QueueProgress* m_progress;
    DWORD m_flag;
    std::u16string m_source;
    ComPtr<ITrimoraParam> m_param;
    ComPtr<ITrimoraFileNameChanges> m_pair;
    ITrimoraFileNameChange* m_originalRule = nullptr;  // held by m_pair
    ITrimoraFileNameChange* m_outputRule = nullptr;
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
    std::optional<PlainFileRun> run;
    try {
        run.emplace(self, state, queue, progress, viaQueue);
        return run->Execute();
    } catch (...) {
        if (run)
            return run->Abandon(E_OUTOFMEMORY);
        state.Finish(StatusFailed, E_OUTOFMEMORY);
        return E_OUTOFMEMORY;
    }
}
