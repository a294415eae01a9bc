// Where a folder item's settings come from: its own lists and pairs first, then its owner
// queue's, and what the run hands on to the inner queue that holds the children.
#include "engine/slimming/archives/folder_item.h"

#include "engine/foundation/guarded_call.h"
#include "engine/slimming/items/inner_queue.h"

namespace {

// Hands value out (one reference) into out when out is given and still empty.
template <class I>
void FillMissing(I** out, const ComPtr<I>& value)
{
    // An out that is already filled is left alone, so the source asked first wins and callers need
    // only ask their sources in order of priority.
    if (out && !*out && value)
        value.CopyTo(out);
}

template <class I>
void ClearOut(I** out)
{
    if (out)
        *out = nullptr;
}

template <class I>
bool Missing(I** out)
{
    return out && !*out;
}

// The outs of a settings query, a list and two rule pairs, each optional.
struct SettingOuts {
    ITrimoraParams** params;
    ITrimoraFileNameChanges** files;
    ITrimoraFileNameChanges** folders;

    void Clear() const
    {
        ClearOut(params);
        ClearOut(files);
        ClearOut(folders);
    }
    // An out that was not asked for counts as complete, so a query whose wanted outs are all
    // filled never needs the owner.
    bool Complete() const { return !Missing(params) && !Missing(files) && !Missing(folders); }
    // Each value whose out is given and still empty is handed out.
    void Fill(const ComPtr<ITrimoraParams>& list, const ComPtr<ITrimoraFileNameChanges>& filePair,
              const ComPtr<ITrimoraFileNameChanges>& folderPair) const
    {
        FillMissing(params, list);
        FillMissing(files, filePair);
        FillMissing(folders, folderPair);
    }
    // Fills what is missing from a query of the queue's form; the list only when it is asked for.
    template <class Query>
    void FillFrom(Query&& query) const
    {
        // The answer lands in locals first, so what the queue hands back cannot overwrite an out
        // that an earlier source has filled. Both pairs are queried even when nobody asked for
        // them; Fill then skips them and the locals let go of their references.
        ComPtr<ITrimoraParams> list;
        ComPtr<ITrimoraFileNameChanges> filePair;
        ComPtr<ITrimoraFileNameChanges> folderPair;
        query(params ? list.Put() : nullptr, filePair.Put(), folderPair.Put());
        Fill(list, filePair, folderPair);
    }
};

}  // namespace

// Settings for this item itself: params and pair come from the item unless ownerOnly is set, then
// from the owner queue. files and folders are the owner's two pairs, handed out as the owner gives
// them.
void CTrimoraFolder::GetFolderParams(ITrimoraParams** params, ITrimoraFileNameChanges** pair,
                                     ITrimoraFileNameChanges** files, ITrimoraFileNameChanges** folders, bool ownerOnly)
{
    // The outs must be emptied first: FillMissing skips a pointer that is not null, so a leftover
    // value from the caller would pass for an answer.
    ClearOut(params);
    ClearOut(pair);
    ClearOut(files);
    ClearOut(folders);
    if (!ownerOnly) {
        FillMissing(params, GetTrimoraParams());
        FillMissing(pair, m_state.GetFileNameChanges());
    }
    // The item has no source of its own for files and folders, so asking for either leads to the
    // owner even when params and pair are already filled.
    const bool asked = files || folders;
    if (!Missing(params) && !Missing(pair) && !asked)
        return;
    const ComPtr<ITrimoraQueue> owner = m_state.GetOwner();
    if (!owner)
        return;
    ComPtr<ITrimoraParams> ownerParams;
    ComPtr<ITrimoraFileNameChanges> ownerFiles;
    ComPtr<ITrimoraFileNameChanges> ownerFolders;
    // All three are fetched whatever was asked for, since pair may be drawn from either of the
    // owner's pairs below.
    owner->GetFileParams(ownerParams.Put(), ownerFiles.Put(), ownerFolders.Put());
    FillMissing(params, ownerParams);
    FillMissing(files, ownerFiles);
    FillMissing(folders, ownerFolders);
    // To its owner a folder is one of the folders and an archive is one of the files, so the
    // item's data type picks which of the owner's pairs applies to it.
    FillMissing(pair, IsFolderDataType(m_state.GetDataType()) ? ownerFolders : ownerFiles);
}

// Settings for the contents when they are treated as files of a folder. Up to three sources are
// asked in turn: the item, the owner's folder-file settings, then the owner's plain file settings,
// each filling only what the ones before left empty.
void CTrimoraFolder::GetFolderFileParams(ITrimoraParams** params, ITrimoraFileNameChanges** files,
                                         ITrimoraFileNameChanges** subFolders, bool ownerOnly, bool /*createDefault*/)
{
    const SettingOuts outs{params, files, subFolders};
    outs.Clear();
    if (!ownerOnly) {
        const FolderSettings own = GetSettings();
        outs.Fill(own.folderFileParams, own.folderFileNameChanges, own.folderFolderNameChanges);
    }
    const ComPtr<ITrimoraQueue> owner = m_state.GetOwner();
    if (outs.Complete() || !owner)
        return;
    outs.FillFrom([&](auto* p, auto* f, auto* d) { owner->GetFolderFileParams(p, f, d, false); });
    // The owner's settings for files and folders given directly stand in for the rest.
    if (!outs.Complete())
        outs.FillFrom([&](auto* p, auto* f, auto* d) { owner->GetFileParams(p, f, d); });
}

// Settings for the contents when they are treated as entries of an archive. There is one owner
// query and no further fallback, so an out can stay empty; createDefault matters only to the
// owner, not to the item's own values.
void CTrimoraFolder::GetArchiveParams(ITrimoraParams** params, ITrimoraFileNameChanges** files,
                                      ITrimoraFileNameChanges** folders, bool ownerOnly, bool createDefault)
{
    const SettingOuts outs{params, files, folders};
    outs.Clear();
    if (!ownerOnly) {
        const FolderSettings own = GetSettings();
        outs.Fill(own.trimoraParams, own.archivedFileNameChanges, own.archivedFolderNameChanges);
    }
    const ComPtr<ITrimoraQueue> owner = m_state.GetOwner();
    if (outs.Complete() || !owner)
        return;
    outs.FillFrom([&](auto* p, auto* f, auto* d) { owner->GetArchiveParams(p, f, d, createDefault); });
}

// What the item is to become under its present record. The answer changes whenever the record
// does, so it has to be asked again after SetParam.
TrimoraDataType CTrimoraFolder::OutputKind()
{
    const ComPtr<ITrimoraParam> param = m_state.GetParam();
    return param ? param->GetNewDataType(m_state.GetDataType()) : DataTypeUnsupported;
}

// Settles the settings in dependent steps: the item's own record, list and pair, then those of its
// contents, then the inner queue, which is handed the settled values. With force the item's own
// values are passed over in favour of the owner's.
HRESULT CTrimoraFolder::ResolveSettings(bool force)
{
    return GuardedCall(E_OUTOFMEMORY, [&]() -> HRESULT {
        ComPtr<ITrimoraParam> param;
        m_state.GetEffectiveSettings(param.Put(), nullptr, force);
        ComPtr<ITrimoraParams> list;
        ComPtr<ITrimoraFileNameChanges> pair;
        GetFolderParams(list.Put(), pair.Put(), nullptr, nullptr, force);
        // Here and below a setter is called only for a value that is present and differs from the
        // one held, so an empty answer never wipes a setting and an unchanged one does not set it
        // again.
        if (param && param.Get() != m_state.GetParam().Get())
            SetParam(param.Get());
        if (list && list.Get() != GetTrimoraParams().Get())
            SetTrimoraParams(list.Get());
        if (pair && pair.Get() != m_state.GetFileNameChanges().Get())
            SetFileNameChanges(pair.Get());
        // Neither the item nor the effective settings gave a record, so one is taken from the list
        // just found.
        if (!m_state.GetParam() && list)
            SetParamFromList(list.Get());

        const TrimoraDataType kind = OutputKind();
        FolderSettings contents;
        GetFolderFileParams(contents.folderFileParams.Put(), contents.folderFileNameChanges.Put(),
                            contents.folderFolderNameChanges.Put(), force, false);
        // The list is not asked for, only the two pairs. The owner is told to create defaults
        // unless the output is a folder, in which case the archive pairs are not the ones the
        // children get.
        GetArchiveParams(nullptr, contents.archivedFileNameChanges.Put(), contents.archivedFolderNameChanges.Put(),
                         force, kind != DataTypeFolder);
        if (contents.folderFileParams && contents.folderFileParams.Get() != GetFolderFileTrimoraParams().Get())
            SetFolderFileTrimoraParams(contents.folderFileParams.Get());
        const auto store = [this](PairMember member, const ComPtr<ITrimoraFileNameChanges>& value) {
            if (value && value.Get() != PairOf(member).Get())
                ReplacePair(member, value.Get());
        };
        store(&FolderSettings::folderFileNameChanges, contents.folderFileNameChanges);
        store(&FolderSettings::folderFolderNameChanges, contents.folderFolderNameChanges);
        store(&FolderSettings::archivedFileNameChanges, contents.archivedFileNameChanges);
        store(&FolderSettings::archivedFolderNameChanges, contents.archivedFolderNameChanges);

        const ComPtr<ITrimoraParams> ownList = GetTrimoraParams();
        // With force the record is looked up again in the list the item now holds, even if it
        // already has one. This comes after the list was stored above, or the lookup would use the
        // old list.
        if ((force || !m_state.GetParam()) && ownList)
            SetParam(ownList->FindByType(m_state.GetDataType(), true));

        // The inner queue gives the children the contents' settings, and reports to the owner's
        // receivers.
        const FolderSettings own = GetSettings();
        ITrimoraQueue* inner = m_innerQueue.Get();
        inner->SetTrimoraParams(own.folderFileParams.Get());
        inner->SetFolderFileNameChanges(own.folderFileNameChanges.Get());
        inner->SetFolderFolderNameChanges(own.folderFolderNameChanges.Get());
        inner->SetArchivedFileNameChanges(own.archivedFileNameChanges.Get());
        inner->SetArchivedFolderNameChanges(own.archivedFolderNameChanges.Get());
        // Asked anew because the SetParam just above may have replaced the record that kind was
        // worked out from.
        const bool folderOutput = OutputKind() == DataTypeFolder;
        // The children's direct pairs follow the output, not the input: an archive that is to
        // become a folder gives them the folder pairs, and a folder that is to become an archive
        // gives them the archived ones.
        inner->SetFileNameChanges(folderOutput ? own.folderFileNameChanges.Get() : own.archivedFileNameChanges.Get());
        inner->SetFolderNameChanges(folderOutput ? own.folderFolderNameChanges.Get()
                                                 : own.archivedFolderNameChanges.Get());
        // Documents inside take their pictures' records from where the folder's owner does.
        if (const ComPtr<ITrimoraQueue> owner = m_state.GetOwner()) {
            ComPtr<ITrimoraParams> documentParams;
            owner->GetDocumentParams(documentParams.Put(), false);
            inner->SetDocumentTrimoraParams(documentParams.Get());
            CopyNotifyTarget(*owner.Get(), *inner);
        }
        return S_OK;
    });
}
