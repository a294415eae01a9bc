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
#include "engine/slimming/archives/container_refusal.h"
#include "engine/slimming/archives/container_run.h"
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

// A folder of the mirrored output that could not be made, and why.
struct UnmadeFolder {
    std::u16string path;
    plat::FsError error = plat::FsError::Ok;
};

std::string UnmadeFolderReason(const std::u16string& folder, plat::FsError error)
{
    std::string bytes;
    plat::ToFsBytes(folder, bytes);
    const char* why = error == plat::FsError::AccessDenied ? " (access denied)" : "";
    return "the output folder " + bytes + " cannot be made" + why;
}

// The folder that holds path, without its trailing separator.
std::u16string ContainingFolder(const std::u16string& path)
{
    const size_t slash = path.rfind(u'/');
    return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

class FolderRun final : public ContainerRun {
public:
    FolderRun(CTrimoraFolder& folder, ITrimoraQueue* queue, QueueProgress* progress, bool viaQueue)
        : ContainerRun(folder.State(), static_cast<ITrimoraFolder*>(&folder), folder.GetInnerQueue(), queue, progress,
                       EventsOf(viaQueue), "Archive", IsFolderDataType(folder.State().GetDataType())),
          m_folder(folder)
    {}

private:
    static Events EventsOf(bool viaQueue)
    {
        const DWORD flag = viaQueue ? EventFlagQueueRun : 0;
        return {EventFolderBegin | flag, EventFolderDone | flag};
    }

    bool TakeSettings() override
    {
        m_settings = m_folder.GetSettings();
        if (!m_settings.trimoraParams)
            return false;
        m_kind = m_param ? m_param->GetNewDataType(m_state.GetDataType()) : DataTypeUnsupported;
        return true;
    }

    HRESULT RefuseUnsettled() override { return Refuse(StatusFailed, E_FAIL); }

    // Outputs this run cannot make are refused before anything is touched: a plain folder is
    // never packed into an archive (its files would first be slimmed in place under the archive
    // rules), an archive without a container output would be unpacked and slimmed for nothing,
    // and an archive cannot become a folder where a file stands.
    HRESULT RefuseBeforeWork() override
    {
        if (m_sourceIsFolder)
            return IsContainerDataType(m_kind) && m_kind != DataTypeFolder ? Refuse(StatusFailed, E_FAIL) : S_OK;
        if (!IsContainerDataType(m_kind))
            return Refuse(StatusExcluded, TRIMORA_S_EXCLUDED);
        if (m_kind == DataTypeFolder && IsExistingNonFolder(m_output))
            return Refuse(StatusFailed, TRIMORA_E_NO_OVERWRITE);
        return S_OK;
    }

    // Steps up to the output; sets m_status unless it fails.
    HRESULT Work() override
    {
        std::u16string root = m_source;
        if (!m_sourceIsFolder) {
            if (!IsZipDataType(m_state.GetDataType()))
                return RefuseAt("read", E_FAIL, "only zip archives are read; CAB and LZH are only recognised");
            if (Cancelled())
                return Fail(E_ABORT);
            ZipExtractSummary unpacking;
            const HRESULT unpacked = UnpackIntoWorkFolder(m_source, m_queue->GetCancelFlagAddress(), m_work, &unpacking,
                                                          &m_layout, CheckRepackFits);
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
        if (!m_unmadeFolder.path.empty()) {
            m_inner->Clear();
            return RefuseAt("make the output folder", ResultOfFsError(m_unmadeFolder.error),
                            UnmadeFolderReason(m_unmadeFolder.path, m_unmadeFolder.error));
        }
        if (added == 0 && FilesLieDeeper())
            NoteAtEnd(u"its files lie in folders below the depth slimmed");
        if (m_progress)
            m_progress->total += added;
        if (Cancelled())
            return Fail(E_ABORT);

        HRESULT ran = S_OK;
        {
            const RunSourcesScope scope(std::move(sources));
            std::optional<ArchiveNestingScope> nesting;
            if (!m_sourceIsFolder)
                nesting.emplace();
            ran = m_inner->ProcessReady(m_progress, true);
        }
        if (FAILED(ran) || Cancelled())
            return Fail(E_ABORT);
        // An archive inside that exceeds the limits makes this one hostile too.
        if (!m_sourceIsFolder) {
            if (const HRESULT limit = ChildLimitFailure(); FAILED(limit))
                return RefuseAt("slim its entries", limit, "an archive inside it exceeds the limits");
        }
        if (const HRESULT failed = EveryChildFailed(); FAILED(failed))
            return FailBecause(failed, EveryChildFailedReason());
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

    // Files to slim lie below the depth listed.
    bool FilesLieDeeper()
    {
        if (m_folder.GetSubFolderDepth() < 0)
            return false;
        const ComPtr<IMemoryDataCollection> all = NewMemoryDataCollection();
        if (!all ||
            FAILED(WalkFolderTree(m_root.c_str(), nullptr, all.Get(), nullptr, -1, m_queue->GetCancelFlagAddress())))
            return false;
        GetTrimoraUtil()->FilterPathsByParams(all.Get(), m_settings.trimoraParams.Get());
        return all->GetCount() > 0;
    }

    bool IsArchiveOutput() const { return IsContainerDataType(m_kind) && m_kind != DataTypeFolder; }

    // A folder output holds each child's result from the child's end on.
    bool ChildResultsLieInTheOutput() const override { return IsArchiveOutput(); }

    int32_t AddChildren(const std::vector<std::u16string>& paths)
    {
        int32_t added = 0;
        for (const std::u16string& path : paths) {
            ComPtr<ITrimoraItem> child;
            if (FAILED(m_inner->CreateItemForPath(child.Put(), path.c_str(), nullptr, -1)) || !child)
                continue;  // no supported type
            // An archive inside is listed as deep as its container is.
            if (ComPtr<ITrimoraFolder> inner; SUCCEEDED(child.As(inner)) && inner)
                inner->SetSubFolderDepth(m_folder.GetSubFolderDepth());
            if (m_kind == DataTypeFolder) {
                const std::u16string folder = MirroredFolder(path);
                plat::FsError trouble = plat::FsError::Ok;
                CreateFolderLevels(folder.c_str(), &trouble, &m_madeFolders);
                if (!IsDirectory(folder.c_str())) {  // no result of the run could be placed there
                    m_unmadeFolder = {folder, trouble == plat::FsError::Ok ? plat::FsError::Other : trouble};
                    return added;
                }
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

    // The children's one code when each of them failed (E_FAIL when their codes differ); S_OK
    // when there is none or one did not fail.
    HRESULT EveryChildFailed()
    {
        HRESULT common = S_OK;
        bool all = m_inner->GetCount() > 0;
        ForEachChild([&](ITrimoraItem* child) {
            const HRESULT code = child->GetResultCode();
            all = all && child->GetStatus() == StatusFailed;
            common = common == S_OK || common == code ? code : E_FAIL;
        });
        return all && FAILED(common) ? common : S_OK;
    }

    std::u16string EveryChildFailedReason()
    {
        if (m_inner->GetCount() == 1)
            return u"its only file could not be slimmed: " + m_inner->GetItem(0)->GetFailureReason();
        return u"none of its " + plat::FromFsBytes(std::to_string(m_inner->GetCount())) +
               u" files could be slimmed (each one's reason is given with it)";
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
        std::string missing;
        const HRESULT packing = PackUserArchive(m_source, m_root, m_layout, Replacements(), m_output,
                                                m_queue->GetCancelFlagAddress(), packed, &missing);
        if (packing == TRIMORA_E_NOT_FOUND && !missing.empty())
            return RefuseAt("pack", packing, MissingEntryReason(missing));
        return PlacePacked(packing, packed, listed);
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

    int32_t OriginalDisposition() const
    {
        return m_originalRule->MakeNewName(m_source.c_str(), 0, nullptr, nullptr, 0, m_sourceIsFolder);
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
        return plat::EntryExists(output) && !IsInside(m_sourceIsFolder ? m_source : m_root, output);
    }

    // Deleting or recycling needs an output of every file; decided while the listing root is
    // still there.
    bool MayApplyOriginalRule() override
    {
        const int32_t disposition = OriginalDisposition();
        const bool destroys = disposition == NameDispositionDelete || disposition == NameDispositionRecycle;
        return !destroys || EveryFileHasOutput();
    }

    CTrimoraFolder& m_folder;
    FolderSettings m_settings;
    TrimoraDataType m_kind = DataTypeUnsupported;
    ZipLayout m_layout;  // what the repack keeps of the archive
    std::u16string m_root;  // what was listed: the folder itself or the work folder
    UnmadeFolder m_unmadeFolder;  // the first mirrored folder a child's result could not go into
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
