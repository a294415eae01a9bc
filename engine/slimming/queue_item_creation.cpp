#include "engine/slimming/trimora_queue.h"

// Interim: plain items are not in this tree yet.
HRESULT CTrimoraQueue::CreateItemForPath(ITrimoraItem** out, const char16_t*, const char16_t*, INT64)
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    return E_NOTIMPL;
}

HRESULT CTrimoraQueue::AddFile(const char16_t*, const char16_t*, ITrimoraParam*, ITrimoraFileNameChanges*, INT64,
                               ITrimoraItem** out)
{
    if (out)
        *out = nullptr;
    return E_NOTIMPL;
}

// Folder items come with a later piece of work.
HRESULT CTrimoraQueue::AddFolder(const char16_t*, const char16_t*, ITrimoraParams*, ITrimoraFileNameChanges*,
                                 ITrimoraItem** out)
{
    if (out)
        *out = nullptr;
    return E_NOTIMPL;
}
