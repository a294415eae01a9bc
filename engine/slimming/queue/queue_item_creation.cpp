// Making the queue's items.
#include "engine/slimming/archives/folder_item_factory.h"
#include "engine/slimming/items/plain_item_factory.h"
#include "engine/slimming/office/office_document_factory.h"
#include "engine/slimming/queue/queue.h"
#include "trimora/util.h"

// Picks the kind of item from the file type and hands it over unlisted; the caller still has to
// insert it. The size is used for plain items only.
HRESULT CTrimoraQueue::CreateItemForPath(ITrimoraItem** out, const char16_t* path, const char16_t* outputFileName,
                                         INT64 originalSize)
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    if (!path || !*path)
        return E_INVALIDARG;
    ITrimoraUtil* util = GetTrimoraUtil();
    // Without the util object no type can be told, so the path is reported as an unknown format.
    const TrimoraDataType type = util ? util->GetFileType(path, true) : DataTypeUnsupported;
    if (type == DataTypeUnsupported)
        return TRIMORA_E_UNKNOWN_FORMAT;
    // Office types are tested first, so a type that both tests accept becomes a document item.
    ComPtr<ITrimoraItem> item = IsOfficeDataType(type) ? NewOfficeDocumentItem(this, path, outputFileName)
                                : IsContainerDataType(type)
                                    ? NewFolderItem(this, path, outputFileName, nullptr, nullptr)
                                    : NewPlainItem(this, path, nullptr, originalSize, outputFileName, nullptr);
    if (!item)
        return E_OUTOFMEMORY;
    *out = item.Detach();
    return S_OK;
}

namespace {

// A new item, ready and at the end of queue's list; out (optional) receives it.
HRESULT AppendReady(CTrimoraQueue& queue, ComPtr<ITrimoraItem> item, ITrimoraItem** out)
{
    if (!item)
        return E_OUTOFMEMORY;
    // Set before Insert, which then finds a ready item and wakes the worker for work.
    item->SetStatus(StatusReady);
    // The list takes its own reference, so the item lives on when out is NULL and the local one is
    // dropped.
    if (queue.Insert(item.Get(), -1, 0, nullptr) < 0)
        return E_OUTOFMEMORY;
    if (out)
        *out = item.Detach();
    return S_OK;
}

}  // namespace

HRESULT CTrimoraQueue::AddFile(const char16_t* path, const char16_t* outputFileName, ITrimoraParam* param,
                               ITrimoraFileNameChanges* pair, INT64 originalSize, ITrimoraItem** out)
{
    if (out)
        *out = nullptr;
    if (!path || !*path)
        return E_INVALIDARG;
    // The file type is not checked here, unlike in CreateItemForPath. A NULL item from the factory
    // goes straight through and comes back as E_OUTOFMEMORY.
    return AppendReady(*this, NewPlainItem(this, path, pair, originalSize, outputFileName, param), out);
}

HRESULT CTrimoraQueue::AddFolder(const char16_t* path, const char16_t* outputFileName, ITrimoraParams* params,
                                 ITrimoraFileNameChanges* pair, ITrimoraItem** out)
{
    if (out)
        *out = nullptr;
    if (!path || !*path)
        return E_INVALIDARG;
    return AppendReady(*this, NewFolderItem(this, path, outputFileName, params, pair), out);
}
