/*
 * Makes an empty plain object, reporting a failed allocation as E_OUTOFMEMORY.
 */
#include "engine/pdf/pdf_object.h"

HRESULT NewPdfObject(IPdfDocument* document, ComPtr<IPdfObject>& out) noexcept
{
    out.Attach(NewObject<CPdfObject>(document));
    return out ? S_OK : E_OUTOFMEMORY;
}
