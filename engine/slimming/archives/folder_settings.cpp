// Where a folder item's settings come from: its own lists and pairs first, then its owner
// queue's, and what the run hands on to the inner queue that holds the children.
#include "engine/slimming/archives/folder_item.h"

namespace {

// Hands value out (one reference) into out when out is given and still empty.
template <class I>
void FillMissing(I** out, const ComPtr<I>& value)
{
    if (out && !*out && value)
        value.CopyTo(out);
}

template <class I>
void Clear(I** out)
{
    if (out)
        *out = nullptr;
}

template <class I>
bool Missing(I** out)
{
    return out && !*out;
}

}  // namespace

void CTrimoraFolder::GetFolderParams(ITrimoraParams** params, ITrimoraFileNameChanges** pair,
                                     ITrimoraFileNameChanges** files, ITrimoraFileNameChanges** folders,
                                     bool ownerOnly)
{
    Clear(params);
    Clear(pair);
    Clear(files);
    Clear(folders);
    if (!ownerOnly) {
        FillMissing(params, GetTrimoraParams());
        FillMissing(pair, m_state.GetFileNameChanges());
    }
    const bool asked = files || folders;
    if (!Missing(params) && !Missing(pair) && !asked)
        return;
    const ComPtr<ITrimoraQueue> owner = m_state.GetOwner();
    if (!owner)
        return;
    ComPtr<ITrimoraParams> ownerParams;
    ComPtr<ITrimoraFileNameChanges> ownerFiles;
    ComPtr<ITrimoraFileNameChanges> ownerFolders;
    owner->GetFileParams(ownerParams.Put(), ownerFiles.Put(), ownerFolders.Put());
    FillMissing(params, ownerParams);
    FillMissing(files, ownerFiles);
    FillMissing(folders, ownerFolders);
    FillMissing(pair, IsFolderDataType(m_state.GetDataType()) ? ownerFolders : ownerFiles);
}

void CTrimoraFolder::GetFolderFileParams(ITrimoraParams** params, ITrimoraFileNameChanges** files,
                                         ITrimoraFileNameChanges** subFolders, bool ownerOnly, bool /*createDefault*/)
{
    Clear(params);
    Clear(files);
    Clear(subFolders);
    if (!ownerOnly) {
        const FolderSettings own = GetSettings();
        FillMissing(params, own.folderFileParams);
        FillMissing(files, own.folderFileNameChanges);
        FillMissing(subFolders, own.folderFolderNameChanges);
    }
    if (!Missing(params) && !Missing(files) && !Missing(subFolders))
        return;
    const ComPtr<ITrimoraQueue> owner = m_state.GetOwner();
    if (!owner)
        return;
    ComPtr<ITrimoraParams> ownerParams;
    ComPtr<ITrimoraFileNameChanges> ownerFiles;
    ComPtr<ITrimoraFileNameChanges> ownerFolders;
    owner->GetFolderFileParams(ownerParams.Put(), ownerFiles.Put(), ownerFolders.Put(), false);
    FillMissing(params, ownerParams);
    FillMissing(files, ownerFiles);
    FillMissing(subFolders, ownerFolders);
    if (!Missing(params) && !Missing(files) && !Missing(subFolders))
        return;
    // The owner's settings for files and folders given directly stand in for the rest.
    owner->GetFileParams(ownerParams.Put(), ownerFiles.Put(), ownerFolders.Put());
    FillMissing(params, ownerParams);
    FillMissing(files, ownerFiles);
    FillMissing(subFolders, ownerFolders);
}

void CTrimoraFolder::GetArchiveParams(ITrimoraParams** params, ITrimoraFileNameChanges** files,
                                      ITrimoraFileNameChanges** folders, bool ownerOnly, bool createDefault)
{
    Clear(params);
    Clear(files);
    Clear(folders);
    if (!ownerOnly) {
        const FolderSettings own = GetSettings();
        FillMissing(params, own.trimoraParams);
        FillMissing(files, own.archivedFileNameChanges);
        FillMissing(folders, own.archivedFolderNameChanges);
    }
    if (!Missing(params) && !Missing(files) && !Missing(folders))
        return;
    const ComPtr<ITrimoraQueue> owner = m_state.GetOwner();
    if (!owner)
        return;
    ComPtr<ITrimoraParams> ownerParams;
    ComPtr<ITrimoraFileNameChanges> ownerFiles;
    ComPtr<ITrimoraFileNameChanges> ownerFolders;
    owner->GetArchiveParams(params ? ownerParams.Put() : nullptr, ownerFiles.Put(), ownerFolders.Put(),
                            createDefault);
    FillMissing(params, ownerParams);
    FillMissing(files, ownerFiles);
    FillMissing(folders, ownerFolders);
}

TrimoraDataType CTrimoraFolder::OutputKind()
{
    const ComPtr<ITrimoraParam> param = m_state.GetParam();
    return param ? param->GetNewDataType(m_state.GetDataType()) : DataTypeUnsupported;
}

HRESULT CTrimoraFolder::ResolveSettings(bool force)
try {
    ComPtr<ITrimoraParam> param;
    m_state.GetEffectiveSettings(param.Put(), nullptr, force);
    ComPtr<ITrimoraParams> list;
    ComPtr<ITrimoraFileNameChanges> pair;
    GetFolderParams(list.Put(), pair.Put(), nullptr, nullptr, force);
    if (param && param.Get() != m_state.GetParam().Get())
        SetParam(param.Get());
    if (list && list.Get() != GetTrimoraParams().Get())
        SetTrimoraParams(list.Get());
    if (pair && pair.Get() != m_state.GetFileNameChanges().Get())
        SetFileNameChanges(pair.Get());
    if (!m_state.GetParam() && list)
        SetParamFromList(list.Get());

    const TrimoraDataType kind = OutputKind();
    FolderSettings contents;
    GetFolderFileParams(contents.folderFileParams.Put(), contents.folderFileNameChanges.Put(),
                        contents.folderFolderNameChanges.Put(), force, false);
    GetArchiveParams(nullptr, contents.archivedFileNameChanges.Put(), contents.archivedFolderNameChanges.Put(), force,
                     kind != DataTypeFolder);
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
    const bool folderOutput = OutputKind() == DataTypeFolder;
    inner->SetFileNameChanges(folderOutput ? own.folderFileNameChanges.Get() : own.archivedFileNameChanges.Get());
    inner->SetFolderNameChanges(folderOutput ? own.folderFolderNameChanges.Get()
                                             : own.archivedFolderNameChanges.Get());
    CopyNotifyTargetTo(inner, m_state.GetOwner().Get());
    return S_OK;
} catch (...) {
    return E_OUTOFMEMORY;
}

void CTrimoraFolder::CopyNotifyTargetTo(ITrimoraQueue* inner, ITrimoraQueue* owner)
{
    if (!owner)
        return;
    inner->SetNotifyWindow(owner->GetNotifyWindow());
    inner->SetNotifyMessage(owner->GetNotifyMessage());
    inner->SetCallback(owner->GetCallback());
    inner->SetUserValue(owner->GetUserValue());
}
