// One run of a folder or archive item. The order keeps every file safe: refuse what cannot be
// done before touching anything; unpack an archive into a private work folder; list the files
// and slim each as a child in the inner queue (no child may overwrite another listed file);
// then pack the work folder into a temporary archive beside the output and put it in place only
// when it is small enough (over the original only while that is still the file that was read);
// remove the work folder; and apply the original's rule last — never deleting or recycling a
// folder whose files do not all have an output elsewhere.
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/foundation/file_helpers.h"
#include "engine/foundation/memory_data.h"
#include "engine/foundation/path_helpers.h"
#include "engine/slimming/archives/archive_nesting.h"
#include "engine/slimming/archives/archive_work.h"
#include "engine/slimming/archives/container_output.h"
#include "engine/slimming/archives/container_refusal.h"
#include "engine/slimming/archives/folder_item.h"
#include "engine/slimming/archives/zip/zip_entry_look.h"
#include "engine/slimming/items/guarded_run.h"
#include "engine/slimming/items/run_sources.h"
#include "engine/slimming/queue/queue.h"
#include "platform/fs.h"
#include "platform/temp_entry.h"
#include "platform/utf.h"
#include "trimora/util.h"

namespace {

bool Exists(const std::u16string& path)
{
    plat::FileInfo info;
    return !path.empty() && plat::Stat(path, info, false) == plat::FsError::Ok;
}

bool IsExistingNonFolder(const std::u16string& path)
{
    plat::FileInfo info;
    return !path.empty() && plat::Stat(path, info, true) == plat::FsError::Ok && info.kind != plat::FileKind::Directory;
}

// path lies inside folder (or is it).
bool IsInside(const std::u16string& folder, const std::u16string& path)
{
    return PathStartsWithFolder(folder.c_str(), path.c_str(), kFileSystemPathRules) != nullptr;
}

std::vector<std::u16string> PathsOf(IMemoryDataCollection* collection)
{
    std::vector<std::u16string> paths;
    const int32_t count = collection->GetCount();
    paths.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        paths.push_back(NameText(collection->GetItem(i)));
    return paths;
}

// The folder that holds path, without its trailing separator.
std::u16string ContainingFolder(const std::u16string& path)
{
    const size_t slash = path.rfind(u'/');
    return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

class FolderRun {
public:
    FolderRun(CTrimoraFolder& folder, ITrimoraQueue* queue, QueueProgress* progress, bool viaQueue)
        : m_folder(folder),
          m_state(folder.State()),
          m_queue(queue),
          m_progress(progress),
          m_flag(viaQueue ? EventFlagQueueRun : 0),
          m_source(m_state.GetOriginalFileName()),
          m_inner(static_cast<CTrimoraQueue*>(folder.GetInnerQueue()))
    {}

    HRESULT Execute()
    {
        // A cancel left from an earlier run must not stop this one; one from now on shows in
        // the status as well, so none is lost before the children run.
        m_inner->SetCancel(false);
        m_state.BeginProcessing();
        m_isPlainFolder = IsFolderDataType(m_state.GetDataType());
        if (!m_isPlainFolder) {
            m_state.SetOriginalFileSize(GetFileSize64(m_source.c_str()));
            plat::IdentityOf(m_source, m_read);
        }
        m_folder.ResolveSettings(false);
        m_state.UpdateFileNames(false, false);
        m_settings = m_folder.GetSettings();
        m_param = m_state.GetParam();
        m_pair = m_state.GetFileNameChanges();
        m_originalRule = m_pair ? m_pair->GetOriginalNameChange() : nullptr;
        m_outputRule = m_pair ? m_pair->GetOutputNameChange() : nullptr;
        if (!m_settings.trimoraParams || !m_originalRule || !m_outputRule)
            return Refuse(StatusFailed, E_FAIL);
        m_output = m_state.GetOutputFileName();
        m_placing.emplace(m_source, m_output, m_param.Get(), m_originalRule, m_outputRule, m_read);
        m_kind = m_param ? m_param->GetNewDataType(m_state.GetDataType()) : DataTypeUnsupported;
        if (m_outputRule->HasChange() && !m_outputRule->IsOverwrite() && Exists(m_output) &&
            !m_placing->IsOutputTheSource())
            return Refuse(StatusFailed, TRIMORA_E_NO_OVERWRITE);
        if (const HRESULT refused = RefuseKind(); refused != S_OK)
            return refused;

        m_queue->Notify(EventFolderBegin | m_flag, S_OK, Self(), m_progress, nullptr);
        HRESULT result = Work();
        if (m_status != StatusFailed)
            DecideRule();
        m_work.Remove();
        if (m_status == StatusFailed)
            return End(result, result);
        m_state.Finish(m_status, result);
        if (m_status == StatusDone || (m_status == StatusAlreadySlimmed && m_originalRule->IsAlwaysChange()))
            result = ApplyOriginalRule();
        return Announce(result);
    }

    // After an exception: the item fails and its end is still announced.
    HRESULT Abandon(HRESULT hr) noexcept
    {
        m_work.Remove();
        m_state.Finish(StatusFailed, hr);
        m_queue->Notify(EventFolderDone | m_flag, hr, Self(), m_progress, nullptr);
        return hr;
    }

private:
    ITrimoraItem* Self() { return static_cast<ITrimoraFolder*>(&m_folder); }

    // Outputs this run cannot make are refused before anything is touched: a plain folder is
    // never packed into an archive (its files would first be slimmed in place under the archive
    // rules), an archive without a container output would be unpacked and slimmed for nothing,
    // and an archive cannot become a folder where a file stands.
    HRESULT RefuseKind()
    {
        if (m_isPlainFolder)
            return IsContainerDataType(m_kind) && m_kind != DataTypeFolder ? Refuse(StatusFailed, E_FAIL) : S_OK;
        if (!IsContainerDataType(m_kind))
            return Refuse(StatusExcluded, TRIMORA_S_EXCLUDED);
        if (m_kind == DataTypeFolder && IsExistingNonFolder(m_output))
            return Refuse(StatusFailed, TRIMORA_E_NO_OVERWRITE);
        return S_OK;
    }

    bool Cancelled() const { return m_state.GetStatus() == StatusStopping || m_queue->IsCancelled(); }

    HRESULT Fail(HRESULT hr)
    {
        m_status = StatusFailed;
        return hr;
    }

    // An archive that is not read: one trace line, and the reason for the end event.
    HRESULT RefuseAt(std::string_view step, HRESULT code, const std::string& reason)
    {
        TraceContainerRefusal("Archive", m_source, step, code, reason);
        m_reason = plat::FromFsBytes(reason);
        return Fail(code);
    }

    // Steps up to the output; sets m_status unless it fails.
    HRESULT Work()
    {
        std::u16string root = m_source;
        if (!m_isPlainFolder) {
            if (!IsZipDataType(m_state.GetDataType()))
                return RefuseAt("read", E_FAIL, "only zip archives are read; CAB and LZH are only recognised");
            if (Cancelled())
                return Fail(E_ABORT);
            ZipExtractSummary unpacking;
            const HRESULT unpacked =
                UnpackIntoWorkFolder(m_source, m_queue->GetCancelFlagAddress(), m_work, &unpacking, &m_layout);
            if (unpacked == TRIMORA_E_UNPACK_NO_ROOM) {
                std::string reason;
                plat::ToFsBytes(UnpackRoomReason(unpacking), reason);
                return RefuseAt("unpack", unpacked, reason);
            }
            if (FAILED(unpacked) && unpacked != E_ABORT && !unpacking.refusal.empty())
                return RefuseAt("unpack", unpacked, unpacking.refusal);
            if (FAILED(unpacked))
                return Fail(unpacked);  // cancelled, or a write that failed
            root = m_work.Path();
        }
        m_root = root;
        if (Cancelled())
            return Fail(E_ABORT);

        const ComPtr<IMemoryDataCollection> listing = NewMemoryDataCollection();
        if (!listing)
            return Fail(E_OUTOFMEMORY);
        const HRESULT listed = WalkFolderTree(m_root.c_str(), nullptr, listing.Get(), nullptr,
                                              m_folder.GetSubFolderDepth(), m_queue->GetCancelFlagAddress());
        if (FAILED(listed))
            return Fail(listed);
        m_inner->Clear();
        std::unordered_set<std::u16string> sources;
        for (std::u16string& path : PathsOf(listing.Get()))
            sources.insert(std::move(path));
        GetTrimoraUtil()->FilterPathsByParams(listing.Get(), m_settings.trimoraParams.Get());
        const int32_t added = AddChildren(PathsOf(listing.Get()));
        if (m_progress)
            m_progress->total += added;
        if (Cancelled())
            return Fail(E_ABORT);

        HRESULT ran = S_OK;
        {
            const RunSourcesScope scope(std::move(sources));
            std::optional<ArchiveNestingScope> nesting;
            if (!m_isPlainFolder)
                nesting.emplace();
            ran = m_inner->ProcessReady(m_progress);
        }
        if (FAILED(ran) || Cancelled())
            return Fail(E_ABORT);
        // An archive inside that exceeds the limits makes this one hostile too.
        if (!m_isPlainFolder) {
            if (const HRESULT limit = ChildLimitFailure(); FAILED(limit))
                return RefuseAt("slim its entries", limit, "an archive inside it exceeds the limits");
        }
        if (!AnyChildDone()) {
            if (IsArchiveOutput())
                return NotReduced(TRIMORA_S_NOT_PROCESSED);
            m_status = StatusAlreadySlimmed;
            return TRIMORA_S_NOT_PROCESSED;
        }
        if (IsArchiveOutput())
            return PackAndPlace(listed);
        m_status = StatusDone;
        if (m_kind == DataTypeFolder)
            return listed;
        // No file was written at the output name: it is measured, never removed or replaced.
        const INT64 outputSize = GetFileSize64(m_output.c_str());
        m_state.SetOutputFileSize(outputSize);
        const INT64 originalSize = m_state.GetOriginalFileSize();
        if (m_param && originalSize > 0 && outputSize >= 0 &&
            !m_param->IsEnoughReduction(static_cast<UINT64>(originalSize), static_cast<UINT64>(outputSize), nullptr))
            m_status = StatusAlreadySlimmed;
        return listed;
    }

    bool IsArchiveOutput() const { return IsContainerDataType(m_kind) && m_kind != DataTypeFolder; }

    int32_t AddChildren(const std::vector<std::u16string>& paths)
    {
        int32_t added = 0;
        for (const std::u16string& path : paths) {
            ComPtr<ITrimoraItem> child;
            if (FAILED(m_inner->CreateItemForPath(child.Put(), path.c_str(), nullptr, -1)) || !child)
                continue;  // no supported type
            if (m_kind == DataTypeFolder) {
                const std::u16string folder = MirroredFolder(path);
                CreateFolderLevels(folder.c_str());
                child->SetOutputPath(folder.c_str());
            }
            if (m_inner->Insert(child.Get(), -1, 0, nullptr) >= 0)
                ++added;
        }
        return added;
    }

    // The child's folder relative to the listing root, below the folder item's output.
    std::u16string MirroredFolder(const std::u16string& path) const
    {
        std::u16string folder = ContainingFolder(path);
        std::u16string relative = folder.size() > m_root.size() ? folder.substr(m_root.size()) : std::u16string();
        std::u16string mirrored = m_output;
        while (!mirrored.empty() && mirrored.back() == u'/')
            mirrored.pop_back();
        return mirrored + relative;
    }

    template <class Visit>
    void ForEachChild(Visit&& visit)
    {
        const int32_t count = m_inner->GetCount();
        for (int32_t i = 0; i < count; ++i)
            if (ITrimoraItem* child = m_inner->GetItem(i))
                visit(child);
    }

    HRESULT ChildLimitFailure()
    {
        HRESULT limit = S_OK;
        ForEachChild([&](ITrimoraItem* child) {
            if (child->GetStatus() == StatusFailed && child->GetResultCode() == TRIMORA_E_ARCHIVE_LIMIT)
                limit = TRIMORA_E_ARCHIVE_LIMIT;
        });
        return limit;
    }

    bool AnyChildDone()
    {
        bool done = false;
        ForEachChild([&](ITrimoraItem* child) {
            done = done || (child->GetStatus() == StatusDone && SUCCEEDED(child->GetResultCode()));
        });
        return done;
    }

    // The new archive goes beside the output and is checked whole before ContainerOutput puts
    // it in place (or drops it).
    HRESULT PackAndPlace(HRESULT listed)
    {
        plat::TempFile packed;
        if (const HRESULT hr =
                PackUserArchive(m_root, m_layout, Replacements(), m_output, m_queue->GetCancelFlagAddress(), packed);
            FAILED(hr))
            return Fail(hr);
        if (Cancelled())
            return Fail(E_ABORT);
        INT64 packedSize = -1;
        const ContainerOutput::Outcome outcome =
            m_placing->PlacePacked(packed, m_state.GetOriginalFileSize(), listed, packedSize);
        m_state.SetOutputFileSize(packedSize);
        return Conclude(outcome);
    }

    // The outputs the children made in place of or beside their files in the work folder.
    std::vector<ReplacedFile> Replacements()
    {
        std::vector<ReplacedFile> replaced;
        ForEachChild([&](ITrimoraItem* child) {
            if (child->GetStatus() == StatusDone && SUCCEEDED(child->GetResultCode()))
                replaced.push_back({child->GetOriginalFileName(), child->GetOutputFileName()});
        });
        return replaced;
    }

    HRESULT NotReduced(HRESULT result) { return Conclude(m_placing->NotReduced(result)); }

    HRESULT Conclude(const ContainerOutput::Outcome& outcome)
    {
        m_status = outcome.status;
        return outcome.result;
    }

    int32_t OriginalDisposition() const
    {
        return m_originalRule->MakeNewName(m_source.c_str(), 0, nullptr, nullptr, 0, m_isPlainFolder);
    }

    // Deleting or recycling the original needs an output of every file it holds, outside it.
    // An archive packed again holds them all; otherwise every file of the whole tree must be a
    // child that put its output (or, with always-change, its copy) somewhere else.
    bool EveryFileHasOutput()
    {
        if (IsArchiveOutput())
            return m_placing->Placed();
        std::unordered_map<std::u16string, ITrimoraItem*> children;
        ForEachChild([&](ITrimoraItem* child) { children.emplace(child->GetOriginalFileName(), child); });
        const ComPtr<IMemoryDataCollection> all = NewMemoryDataCollection();
        if (!all || FAILED(WalkFolderTree(m_root.c_str(), nullptr, all.Get(), nullptr, -1, nullptr)))
            return false;
        for (const std::u16string& path : PathsOf(all.Get())) {
            const auto found = children.find(path);
            if (found == children.end() || !HasOutputElsewhere(found->second))
                return false;
        }
        return true;
    }

    bool HasOutputElsewhere(ITrimoraItem* child) const
    {
        const DWORD status = child->GetStatus();
        const ComPtr<ITrimoraFileNameChanges> pair = child->GetFileNameChanges();
        ITrimoraFileNameChange* rule = pair ? pair->GetOriginalNameChange() : nullptr;
        const bool copied = status == StatusAlreadySlimmed && rule && rule->IsAlwaysChange();
        if (status != StatusDone && !copied)
            return false;
        const std::u16string output = child->GetOutputFileName();
        return Exists(output) && !IsInside(m_isPlainFolder ? m_source : m_root, output);
    }

    // Whether the original's rule may run, decided while the listing root is still there.
    void DecideRule()
    {
        const int32_t disposition = OriginalDisposition();
        const bool destroys = disposition == NameDispositionDelete || disposition == NameDispositionRecycle;
        m_ruleAllowed = !destroys || EveryFileHasOutput();
    }

    // The original's rule, once the output exists.
    HRESULT ApplyOriginalRule()
    {
        if (!m_placing->IsOutputTheSource() && !m_ruleAllowed)
            return S_FALSE;
        return m_placing->ApplyOriginalRule(m_pair.Get(), m_isPlainFolder);
    }

    // Refusals before the work: both item events plain and without progress.
    HRESULT Refuse(DWORD status, HRESULT code)
    {
        m_state.Finish(status, code);
        m_queue->Notify(EventItemStatus, code, Self(), nullptr, nullptr);
        m_queue->Notify(EventItemDone, code, Self(), nullptr, nullptr);
        return code;
    }

    HRESULT End(HRESULT result, HRESULT returned)
    {
        m_state.Finish(StatusFailed, result);
        return Announce(returned);
    }

    HRESULT Announce(HRESULT returned)
    {
        m_queue->Notify(EventFolderDone | m_flag, returned, Self(), m_progress,
                        m_reason.empty() ? nullptr : m_reason.c_str());
        return returned;
    }

    CTrimoraFolder& m_folder;
    ItemState& m_state;
    ITrimoraQueue* m_queue;
    QueueProgress* m_progress;
    DWORD m_flag;
    std::u16string m_source;
    CTrimoraQueue* m_inner;
    bool m_isPlainFolder = false;
    FolderSettings m_settings;
    ComPtr<ITrimoraParam> m_param;
    ComPtr<ITrimoraFileNameChanges> m_pair;
    ITrimoraFileNameChange* m_originalRule = nullptr;  // held by m_pair
    ITrimoraFileNameChange* m_outputRule = nullptr;
    std::u16string m_output;
    TrimoraDataType m_kind = DataTypeUnsupported;
    plat::FileIdentity m_read;  // the archive when it was measured
    std::optional<ContainerOutput> m_placing;
    plat::TempFolder m_work;  // the unpacked archive, removed before the rule is applied
    ZipLayout m_layout;  // what the repack keeps of the archive
    std::u16string m_root;  // what was listed: the folder itself or the work folder
    DWORD m_status = StatusFailed;
    bool m_ruleAllowed = true;
    std::u16string m_reason;  // the end event's text: why the archive was refused, when it says more than its code
};

}  // namespace

HRESULT CTrimoraFolder::ProcessFile(ITrimoraQueue* queue, QueueProgress* progress, bool viaQueue)
{
    if (!queue)
        return E_UNEXPECTED;
    // The queue and the folder stay alive for the whole run, whoever drops them meanwhile.
    const ComPtr<ITrimoraQueue> queueHold(queue);
    const ComPtr<ITrimoraItem> selfHold(static_cast<ITrimoraFolder*>(this));
    return ExecuteGuarded<FolderRun>(m_state, *this, queue, progress, viaQueue);
}
