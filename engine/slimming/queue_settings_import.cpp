// Taking the settings of a settings file onto a queue without its stored items: the file is
// loaded into a scratch queue that is never started, and only the slots the file held are copied.
#include "engine/slimming/guarded_call.h"
#include "engine/slimming/settings_file.h"
#include "platform/utf.h"
#include "trimora/environment.h"

namespace {

// The raw slots of a queue: the getters are asked not to make defaults, so a NULL slot is one
// the file did not hold.
struct QueueSlots {
    ComPtr<ITrimoraParams> trimoraParams, folderFileParams, documentParams;
    ComPtr<ITrimoraFileNameChanges> fileNames, folderNames, folderFileNames, folderFolderNames, archivedFileNames,
        archivedFolderNames;
};

QueueSlots ReadSlots(ITrimoraQueue* queue)
{
    QueueSlots slots;
    queue->GetFileParams(slots.trimoraParams.Put(), slots.fileNames.Put(), slots.folderNames.Put());
    queue->GetFolderFileParams(slots.folderFileParams.Put(), slots.folderFileNames.Put(),
                               slots.folderFolderNames.Put(), false);
    queue->GetArchiveParams(nullptr, slots.archivedFileNames.Put(), slots.archivedFolderNames.Put(), false);
    queue->GetDocumentParams(slots.documentParams.Put(), false);
    return slots;
}

template <class I>
void CopySlot(const ComPtr<I>& slot, ITrimoraQueue* queue, void (ITrimoraQueue::*set)(I*))
{
    if (slot)
        (queue->*set)(slot.Get());
}

void TakeSlots(const QueueSlots& slots, ITrimoraQueue* queue)
{
    CopySlot(slots.trimoraParams, queue, &ITrimoraQueue::SetTrimoraParams);
    CopySlot(slots.folderFileParams, queue, &ITrimoraQueue::SetFolderFileTrimoraParams);
    CopySlot(slots.documentParams, queue, &ITrimoraQueue::SetDocumentTrimoraParams);
    CopySlot(slots.fileNames, queue, &ITrimoraQueue::SetFileNameChanges);
    CopySlot(slots.folderNames, queue, &ITrimoraQueue::SetFolderNameChanges);
    CopySlot(slots.folderFileNames, queue, &ITrimoraQueue::SetFolderFileNameChanges);
    CopySlot(slots.folderFolderNames, queue, &ITrimoraQueue::SetFolderFolderNameChanges);
    CopySlot(slots.archivedFileNames, queue, &ITrimoraQueue::SetArchivedFileNameChanges);
    CopySlot(slots.archivedFolderNames, queue, &ITrimoraQueue::SetArchivedFolderNameChanges);
}

}  // namespace

TRIMORA_API HRESULT LoadTrimoraQueueSettings(ITrimoraQueue* queue, const char16_t* path)
{
    if (!queue || !path)
        return E_INVALIDARG;
    return GuardedCall([&] {
        ComPtr<ITrimoraQueue> scratch;
        if (const HRESULT hr = CreateTrimoraQueue(scratch.Put()); FAILED(hr))
            return hr;
        if (const HRESULT hr = LoadQueueFromSettingsFile(std::u16string_view(path, plat::Length16(path)), scratch.Get());
            FAILED(hr))
            return hr;
        TakeSlots(ReadSlots(scratch.Get()), queue);
        scratch->Clear();  // the stored items go with the scratch queue
        return S_OK;
    });
}
