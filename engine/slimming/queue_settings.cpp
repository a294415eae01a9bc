// The nine settings references: replaced and handed out under the lock; defaults made on
// request outside it.
#include "engine/slimming/default_name_changes.h"
#include "engine/slimming/queue_defaults.h"
#include "engine/slimming/trimora_queue.h"

// The lock is declared after old and so is destroyed before it. The other way round, a last
// Release, and whatever it destroys, would run under m_lock.
template <class I>
void CTrimoraQueue::Replace(ComPtr<I>& slot, I* value)
{
    ComPtr<I> old;  // released after the lock
    std::lock_guard lock(m_lock);
    // Setting the object that is already there, or null on an empty slot, changes nothing.
    if (slot.Get() == value)
        return;
    old = std::move(slot);
    slot = value;
}

// Takes no lock itself: a getter holds m_lock around all its calls, so the references it hands out
// belong to one moment. A null out skips that setting.
template <class I>
void CTrimoraQueue::HandOutSetting(const ComPtr<I>& slot, I** out)
{
    if (out)
        slot.CopyTo(out);
}

namespace {

// Reads *out, so HandOutSetting must have written it first: a setting the queue holds wins over
// the default. Detach passes the new reference to the caller, and a maker that fails leaves null.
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
    std::lock_guard lock(m_lock);
    HandOutSetting(m_trimoraParams, params);
    HandOutSetting(m_fileNameChanges, files);
    HandOutSetting(m_folderNameChanges, folders);
}

// Only the two name pairs have defaults here; an empty params slot stays empty for the caller even
// with createDefault on.
void CTrimoraQueue::GetFolderFileParams(ITrimoraParams** params, ITrimoraFileNameChanges** files,
                                        ITrimoraFileNameChanges** subFolders, bool createDefault)
{
    {
        std::lock_guard lock(m_lock);
        HandOutSetting(m_folderFileTrimoraParams, params);
        HandOutSetting(m_folderFileNameChanges, files);
        HandOutSetting(m_folderFolderNameChanges, subFolders);
    }
    if (!createDefault)
        return;
    // The lock is free again here. If another thread sets a pair after the copy above, this caller
    // still gets a default while the queue keeps the new pair.
    HandOutDefault(files, MakeDefaultFolderFileNameChanges);
    HandOutDefault(subFolders, MakeDefaultFolderNameChanges);
}

void CTrimoraQueue::GetArchiveParams(ITrimoraParams** params, ITrimoraFileNameChanges** files,
                                     ITrimoraFileNameChanges** folders, bool createDefault)
{
    {
        std::lock_guard lock(m_lock);
        // The same slot that GetFileParams reads; only the name pairs are separate for archives.
        HandOutSetting(m_trimoraParams, params);
        HandOutSetting(m_archivedFileNameChanges, files);
        HandOutSetting(m_archivedFolderNameChanges, folders);
    }
    if (!createDefault)
        return;
    HandOutDefault(files, MakeDefaultArchivedFileNameChanges);
    HandOutDefault(folders, MakeDefaultFolderNameChanges);
}

// A list made here is not kept, so two calls on an empty slot give two separate lists.
void CTrimoraQueue::GetDocumentParams(ITrimoraParams** params, bool createDefault)
{
    {
        std::lock_guard lock(m_lock);
        HandOutSetting(m_documentTrimoraParams, params);
    }
    if (createDefault)
        HandOutDefault(params, NewDefaultDocumentParams);
}

void CTrimoraQueue::SetTrimoraParams(ITrimoraParams* params)
{
    Replace(m_trimoraParams, params);
}

void CTrimoraQueue::SetFolderFileTrimoraParams(ITrimoraParams* params)
{
    Replace(m_folderFileTrimoraParams, params);
}

// Null empties the slot, and GetDocumentParams makes a default again when asked.
void CTrimoraQueue::SetDocumentTrimoraParams(ITrimoraParams* params)
{
    Replace(m_documentTrimoraParams, params);
}

void CTrimoraQueue::SetFileNameChanges(ITrimoraFileNameChanges* pair)
{
    Replace(m_fileNameChanges, pair);
}

void CTrimoraQueue::SetFolderNameChanges(ITrimoraFileNameChanges* pair)
{
    Replace(m_folderNameChanges, pair);
}

void CTrimoraQueue::SetFolderFileNameChanges(ITrimoraFileNameChanges* pair)
{
    Replace(m_folderFileNameChanges, pair);
}

void CTrimoraQueue::SetFolderFolderNameChanges(ITrimoraFileNameChanges* pair)
{
    Replace(m_folderFolderNameChanges, pair);
}

void CTrimoraQueue::SetArchivedFileNameChanges(ITrimoraFileNameChanges* pair)
{
    Replace(m_archivedFileNameChanges, pair);
}

// When this slot is empty, its default comes from the same maker as the one for folders inside
// folders.
void CTrimoraQueue::SetArchivedFolderNameChanges(ITrimoraFileNameChanges* pair)
{
    Replace(m_archivedFolderNameChanges, pair);
}
