// Exported creator of the buffered file reader.
#include "engine/foundation/attached_document.h"
#include "trimora/exports.h"

TRIMORA_API HRESULT CreateAttachedDocument(IAttachedDocument** out)
{
    if (!out)
        return E_INVALIDARG;
    *out = NewObject<CAttachedDocument>();
    return *out ? S_OK : E_OUTOFMEMORY;
}
