// Exported creator of the PDF document.
#include "engine/pdf/pdf_document.h"
#include "trimora/exports.h"

// Passes the reference to a new document to the caller through Detach; if creation fails, *out
// stays null.
TRIMORA_API HRESULT CreatePdfDocument(IPdfDocument** out)
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    ComPtr<CPdfDocument> document = NewPdfDocument();
    if (!document)
        return E_OUTOFMEMORY;
    *out = document.Detach();
    return S_OK;
}
