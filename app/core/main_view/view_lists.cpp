#include "app/core/main_view/view_lists.h"

#include "trimora/item.h"

namespace trimora_app {

HRESULT ViewLists::Build(ITrimoraQueue& appQueue)
{
    ComPtr<ITrimoraQueue> snapshot;
    if (appQueue.CreateSnapshot(snapshot.Put()) < 0 || !snapshot)
        return E_OUTOFMEMORY;
    ComPtr<ITrimoraQueue> finished;
    if (const HRESULT hr = snapshot->SelectByStatus(StatusMaskFinished, finished.Put(), nullptr); FAILED(hr))
        return hr;
    if (!finished && FAILED(CreateTrimoraQueue(finished.Put())))
        return E_OUTOFMEMORY;
    targets = snapshot;
    report = finished;
    return S_OK;
}

}  // namespace trimora_app
