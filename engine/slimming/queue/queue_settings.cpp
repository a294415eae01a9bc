// The nine settings references: replaced and handed out under the lock; defaults made on
// request outside it.
#include "engine/slimming/naming/default_name_changes.h"
#include "engine/slimming/naming/file_name_change_pair.h"
#include "engine/slimming/params/param_list.h"
#include "engine/slimming/queue/queue.h"
#include "engine/slimming/queue/queue_defaults.h"

void CTrimoraQueue::Replace(QueueSetting setting, IUnknown* value)
{
    // Locals are destroyed in reverse order, so declaring this before the guard makes the old
    // value's release, and perhaps its destructor, run unlocked.
    ComPtr<IUnknown> old;  // released after the lock
    std::lock_guard lock(m_lock);
    ComPtr<IUnknown>& slot = m_settings[IndexOf(setting)];
    if (slot.Get() == value)
        return;
    // Emptying the slot first means the assignment below has nothing to release under the lock.
    old = std::move(slot);
    slot = value;
}

// The caller must hold m_lock. The temporary ComPtr gives the caller a reference of its own, so a
// later Replace cannot free the value in use. An unset slot yields NULL, which HandOutDefault
// relies on.
template <class I>
void CTrimoraQueue::HandOutSetting(QueueSetting setting, I** out)
{
    // Each slot holds a value of its own kind (see SetQueueSetting).
    if (out)
        ComPtr<I>(static_cast<I*>(m_settings[IndexOf(setting)].Get())).CopyTo(out);
}

namespace {

// Fills only a pointer that was asked for and is still NULL, so it must run after HandOutSetting
// has written it. The default goes to the caller alone; the slot stays unset.
template <class I>
void HandOutDefault(I** out, ComPtr<I> (*make)())
{
    if (out && !*out)
        *out = make().Detach();
}

}  // namespace

void CTrimoraQueue::GetFileParams(ITrimoraParams** params, ITrimoraFileNameChanges** files,
                                  ITrimoraFileNameChanges** folders)
{
    // One hold of the lock for all three, so a setter on another thread cannot run between the
    // reads.
    std::lock_guard lock(m_lock);
    HandOutSetting(QueueSetting::TrimoraParams, params);
    HandOutSetting(QueueSetting::FileNameChanges, files);
    HandOutSetting(QueueSetting::FolderNameChanges, folders);
}

void CTrimoraQueue::GetFolderFileParams(ITrimoraParams** params, ITrimoraFileNameChanges** files,
                                        ITrimoraFileNameChanges** subFolders, bool createDefault)
{
    {
        std::lock_guard lock(m_lock);
        HandOutSetting(QueueSetting::FolderFileTrimoraParams, params);
        HandOutSetting(QueueSetting::FolderFileNameChanges, files);
        HandOutSetting(QueueSetting::FolderFolderNameChanges, subFolders);
    }
    if (!createDefault)
        return;
    // Only the rule pairs get defaults; an unset parameter list stays NULL even with
    // createDefault.
    HandOutDefault(files, MakeDefaultFolderFileNameChanges);
    HandOutDefault(subFolders, MakeDefaultFolderNameChanges);
}

void CTrimoraQueue::GetArchiveParams(ITrimoraParams** params, ITrimoraFileNameChanges** files,
                                     ITrimoraFileNameChanges** folders, bool createDefault)
{
    {
        std::lock_guard lock(m_lock);
        // Archives share the parameter list of plain files; only their name rules have slots of
        // their own.
        HandOutSetting(QueueSetting::TrimoraParams, params);
        HandOutSetting(QueueSetting::ArchivedFileNameChanges, files);
        HandOutSetting(QueueSetting::ArchivedFolderNameChanges, folders);
    }
    if (!createDefault)
        return;
    HandOutDefault(files, MakeDefaultArchivedFileNameChanges);
    HandOutDefault(folders, MakeDefaultFolderNameChanges);
}

void CTrimoraQueue::GetDocumentParams(ITrimoraParams** params, bool createDefault)
{
    {
        std::lock_guard lock(m_lock);
        HandOutSetting(QueueSetting::DocumentTrimoraParams, params);
    }
    // Runs after the lock is released, so building the list does not hold up other threads.
    if (createDefault)
        HandOutDefault(params, NewDefaultDocumentParams);
}

// The array is copied under the lock with a reference per set slot. The objects themselves are
// shared with the queue, not cloned.
QueueSettingValues CTrimoraQueue::GetSettingValues()
{
    std::lock_guard lock(m_lock);
    return m_settings;
}

// This and the setters below accept NULL to clear the slot. Their typed arguments keep each slot
// to its own kind, which the static_cast in HandOutSetting depends on.
void CTrimoraQueue::SetTrimoraParams(ITrimoraParams* params) { Replace(QueueSetting::TrimoraParams, params); }

void CTrimoraQueue::SetFolderFileTrimoraParams(ITrimoraParams* params)
{
    Replace(QueueSetting::FolderFileTrimoraParams, params);
}

void CTrimoraQueue::SetDocumentTrimoraParams(ITrimoraParams* params)
{
    Replace(QueueSetting::DocumentTrimoraParams, params);
}

void CTrimoraQueue::SetFileNameChanges(ITrimoraFileNameChanges* pair) { Replace(QueueSetting::FileNameChanges, pair); }

void CTrimoraQueue::SetFolderNameChanges(ITrimoraFileNameChanges* pair)
{
    Replace(QueueSetting::FolderNameChanges, pair);
}

void CTrimoraQueue::SetFolderFileNameChanges(ITrimoraFileNameChanges* pair)
{
    Replace(QueueSetting::FolderFileNameChanges, pair);
}

void CTrimoraQueue::SetFolderFolderNameChanges(ITrimoraFileNameChanges* pair)
{
    Replace(QueueSetting::FolderFolderNameChanges, pair);
}

void CTrimoraQueue::SetArchivedFileNameChanges(ITrimoraFileNameChanges* pair)
{
    Replace(QueueSetting::ArchivedFileNameChanges, pair);
}

void CTrimoraQueue::SetArchivedFolderNameChanges(ITrimoraFileNameChanges* pair)
{
    Replace(QueueSetting::ArchivedFolderNameChanges, pair);
}

ComPtr<IUnknown> NewEmptyQueueSetting(QueueSettingKind kind) noexcept
{
    // Both branches store the interface pointer converted to IUnknown, so casting it back to the
    // slot's interface is valid. The new ComPtr adds a reference before the temporary or local one
    // lets go.
    if (kind == QueueSettingKind::NamePair)
        return ComPtr<IUnknown>(NewFileNameChanges(nullptr, nullptr).Get());
    ComPtr<ITrimoraParams> list;
    NewTrimoraParams(nullptr, list);
    return ComPtr<IUnknown>(list.Get());
}
