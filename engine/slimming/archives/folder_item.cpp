/*
 * Creates folder and zip items, holds their settings and hands packing, unpacking and work-folder
 * creation to the shared utility. The two factory functions build an item with its inner queue,
 * then apply settings through the same setters other callers use. Type, names and sizes live in
 * m_state, while lists, pairs, flags and depth sit under m_mutex. A run does not work on those
 * lists directly: it copies them once through GetSettings, so they have to be set before
 * ProcessFile starts.
 */
#include "engine/slimming/archives/folder_item.h"

#include <cstring>
#include <utility>

#include "engine/foundation/file_helpers.h"
#include "engine/foundation/guarded_call.h"
#include "engine/slimming/archives/folder_item_factory.h"
#include "engine/slimming/items/inner_queue.h"
#include "engine/slimming/queue/queue.h"
#include "trimora/util.h"

namespace {

constexpr const IID* kFolderInterfaces[] = {&IID_ITrimoraFolder};

// Puts value into slot and hands back the reference that was there. The caller must keep the
// result in a variable that outlives its lock.
template <class I>
ComPtr<I> Swapped(ComPtr<I>& slot, I* value)
{
    ComPtr<I> old(value);
    std::swap(old, slot);
    return old;  // released by the caller, after the lock
}

}  // namespace

CTrimoraFolder::CTrimoraFolder(ITrimoraQueue* owner, const char16_t* path, const char16_t* outputFileName,
                               ComPtr<ITrimoraQueue> innerQueue)
    : CTrimoraItemT(owner, path, 0, outputFileName, nullptr), m_innerQueue(std::move(innerQueue))
{
    // Without a path there is nothing to classify, so type and sizes stay as the base constructor
    // left them.
    if (!path)
        return;
    if (IsDirectory(path)) {
        m_state.SetDataType(DataTypeFolder);
        // A directory gets -1 in place of a byte size. The run compares sizes only when the
        // original size is above 0, so -1 skips that test.
        m_state.SetOriginalFileSize(-1);
    } else {
        m_state.SetDataType(GetTrimoraUtil()->GetFileType(path, false));
        m_state.SetOriginalFileSize(GetFileSize64(path));
    }
    m_state.SetNewDataType(m_state.GetDataType());
    m_state.SetOutputFileSize(-1);
}

CTrimoraFolder::~CTrimoraFolder()
{
    {
        std::lock_guard lock(m_mutex);
        m_settings = FolderSettings{};
    }
    m_innerQueue.Reset();
    m_children.clear();
}

std::span<const IID* const> CTrimoraFolder::AnsweredInterfaces() noexcept { return kFolderInterfaces; }

HRESULT CTrimoraFolder::Cancel()
{
    // The state decides first. The test below is for S_OK exactly, so another success code such as
    // S_FALSE leaves the inner queue running.
    const HRESULT hr = m_state.Cancel();
    // A run was interrupted: the children's run stops with it.
    if (hr == S_OK && m_innerQueue)
        CancelInnerRun(*m_innerQueue.Get());
    return hr;
}

HRESULT CTrimoraFolder::ClearSettings()
{
    // Going through the setters also recomputes the names and puts the delay flag back to true,
    // since no list remains. The folder option and the depth keep their values.
    SetParam(nullptr);
    SetFileNameChanges(nullptr);
    SetTrimoraParams(nullptr);
    SetFolderFileTrimoraParams(nullptr);
    SetFolderFileNameChanges(nullptr);
    SetFolderFolderNameChanges(nullptr);
    SetArchivedFileNameChanges(nullptr);
    SetArchivedFolderNameChanges(nullptr);
    return S_OK;
}

HRESULT CTrimoraFolder::SetParamFromList(ITrimoraParams* list)
{
    const TrimoraDataType type = m_state.GetDataType();
    if (type == DataTypeUnsupported)
        return E_FAIL;
    // A null list clears both the parameter and the list. An unsupported type has already
    // returned, with the old settings untouched.
    SetParam(list ? list->FindByType(type, true) : nullptr);
    SetTrimoraParams(list);
    return S_OK;
}

ITrimoraFileNameChanges* CTrimoraFolder::SetFileNameChangesByKind(ITrimoraFileNameChanges* forArchive,
                                                                  ITrimoraFileNameChanges* forFolder, bool onlyIfGiven)
{
    ITrimoraFileNameChanges* chosen = IsFolderDataType(m_state.GetDataType()) ? forFolder : forArchive;
    // With onlyIfGiven a null choice keeps the current pair; without it, null clears the pair.
    // Null is returned either way, and a non-null result is the caller's own pointer.
    if (chosen || !onlyIfGiven)
        SetFileNameChanges(chosen);
    return chosen;
}

HRESULT CTrimoraFolder::CompressFolder(const char16_t* folder, const char16_t* zipPath)
{
    if (!IsZipDataType(m_state.GetDataType()))
        return E_FAIL;
    // The local reference keeps the parameter alive while the utility works with its first record.
    const ComPtr<ITrimoraParam> param = m_state.GetParam();
    return GetTrimoraUtil()->CompressFolder(folder, zipPath, param ? param->GetRecord(0) : nullptr, nullptr);
}

HRESULT CTrimoraFolder::ExtractArchive(const char16_t* destination, const char16_t*)
{
    if (!IsZipDataType(m_state.GetDataType()))
        return E_FAIL;
    const std::u16string source = m_state.GetOriginalFileName();
    return GetTrimoraUtil()->ExtractArchive(source.c_str(), destination, nullptr, nullptr);
}

HRESULT CTrimoraFolder::MakeWorkFolder(IMemoryData** folder)
{
    // Cleared before the type check, so a refused call still leaves the caller a defined null.
    if (folder)
        *folder = nullptr;
    if (!IsZipDataType(m_state.GetDataType()))
        return E_FAIL;
    const std::u16string source = m_state.GetOriginalFileName();
    return GetTrimoraUtil()->MakeTempPath(source.c_str(), folder, nullptr);
}

int32_t CTrimoraFolder::GetChildCount()
{
    std::lock_guard lock(m_mutex);
    return static_cast<int32_t>(m_children.size());
}

ComPtr<ITrimoraItem> CTrimoraFolder::GetChild(int32_t index)
{
    std::lock_guard lock(m_mutex);
    // With three children, 0 to 2 give an item, while -1 and 3 give null.
    if (index < 0 || static_cast<size_t>(index) >= m_children.size())
        return nullptr;
    return m_children[static_cast<size_t>(index)];
}

FolderSettings CTrimoraFolder::GetSettings()
{
    std::lock_guard lock(m_mutex);
    // All six references are copied under one lock, so the run sees a matching set. Later setter
    // calls do not alter the copy, but the lists it points to are shared.
    return m_settings;
}

ComPtr<ITrimoraParams> CTrimoraFolder::GetTrimoraParams()
{
    std::lock_guard lock(m_mutex);
    return m_settings.trimoraParams;
}

ComPtr<ITrimoraParams> CTrimoraFolder::GetFolderFileTrimoraParams()
{
    std::lock_guard lock(m_mutex);
    return m_settings.folderFileParams;
}

// Either list setter leaves the delay flag false exactly when the folder has a list of its own
// and no list for its files.
void CTrimoraFolder::SetTrimoraParams(ITrimoraParams* params)
{
    ComPtr<ITrimoraParams> old;
    {
        std::lock_guard lock(m_mutex);
        old = Swapped(m_settings.trimoraParams, params);
        // A folder list alone gives false; adding a file list, or having neither, gives true. This
        // overwrites whatever SetDelayFolderParams stored before.
        m_delayFolderParams = !(m_settings.trimoraParams && !m_settings.folderFileParams);
    }
    // Called after the lock is gone: m_mutex is not recursive, so a getter of this folder reached
    // from here would otherwise block.
    m_state.UpdateFileNames(false, false);
}

void CTrimoraFolder::SetFolderFileTrimoraParams(ITrimoraParams* params)
{
    ComPtr<ITrimoraParams> old;
    {
        std::lock_guard lock(m_mutex);
        old = Swapped(m_settings.folderFileParams, params);
        m_delayFolderParams = !(m_settings.trimoraParams && !m_settings.folderFileParams);
    }
    m_state.UpdateFileNames(false, false);
}

ComPtr<ITrimoraFileNameChanges> CTrimoraFolder::PairOf(PairMember member)
{
    std::lock_guard lock(m_mutex);
    // The reference is taken under the lock, so a ReplacePair on another thread cannot free the
    // pair before the caller holds it.
    return m_settings.*member;
}

void CTrimoraFolder::ReplacePair(PairMember member, ITrimoraFileNameChanges* pair)
{
    // Declared before the lock guard, so it is destroyed after it and the old pair is released
    // with the mutex free. Swapping these two lines would release it under the lock.
    ComPtr<ITrimoraFileNameChanges> old;
    std::lock_guard lock(m_mutex);
    old = Swapped(m_settings.*member, pair);
}

bool CTrimoraFolder::GetDelayFolderParams()
{
    std::lock_guard lock(m_mutex);
    return m_delayFolderParams;
}

void CTrimoraFolder::SetDelayFolderParams(bool delay)
{
    std::lock_guard lock(m_mutex);
    m_delayFolderParams = delay;
}

bool CTrimoraFolder::GetFolderOption()
{
    std::lock_guard lock(m_mutex);
    return m_folderOption;
}

void CTrimoraFolder::SetFolderOption(bool option)
{
    std::lock_guard lock(m_mutex);
    m_folderOption = option;
}

int32_t CTrimoraFolder::GetSubFolderDepth()
{
    std::lock_guard lock(m_mutex);
    return m_subFolderDepth;
}

void CTrimoraFolder::SetSubFolderDepth(int32_t depth)
{
    std::lock_guard lock(m_mutex);
    // A negative depth means the whole tree. The run lists files to this depth and passes it on to
    // archives found inside.
    m_subFolderDepth = depth;
}

HRESULT CTrimoraFolder::IsElementName(const char* name)
{
    return name && std::strcmp(name, ElementName_TrimoraFolder) == 0 ? S_OK : E_FAIL;
}

ComPtr<ITrimoraItem> NewFolderItem(ITrimoraQueue* owner, const char16_t* path, const char16_t* outputFileName,
                                   ITrimoraParams* params, ITrimoraFileNameChanges* pair) noexcept
{
    return GuardedCall(nullptr, [&]() -> ComPtr<ITrimoraItem> {
        // Only a typed view of the object that item owns, so it must not be used once item is
        // gone.
        CTrimoraFolder* folder = nullptr;
        ComPtr<ITrimoraItem> item = NewWithInnerQueue(folder, owner, path, outputFileName);
        if (!item)
            return nullptr;
        // Each setting recomputes the names, so a new item already carries those its rules give.
        if (params) {
            folder->SetTrimoraParams(params);
            folder->SetDelayTrimoraParam(false);
        }
        if (pair)
            folder->SetFileNameChanges(pair);
        else
            folder->State().UpdateFileNames(false, false);
        // The names are recomputed on both paths above, even when neither a list nor a pair was
        // given.
        return item;
    });
}

ComPtr<ITrimoraItem> NewEmptyFolderItem() noexcept
{
    return GuardedCall(nullptr, [&]() -> ComPtr<ITrimoraItem> {
        CTrimoraFolder* folder = nullptr;
        // With a null path the constructor returns early, so the empty state is set separately
        // below.
        ComPtr<ITrimoraItem> item = NewWithInnerQueue(folder, nullptr, nullptr, nullptr);
        if (item)
            MarkEmptyContainer(*folder);
        return item;
    });
}

ComPtr<IUnknown> CTrimoraFolder::NewForText() { return ComPtr<IUnknown>(NewEmptyFolderItem().Get()); }
