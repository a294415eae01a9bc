#include "engine/slimming/pdf_slimming.h"

// Not built yet: no PDF can be processed, which is the failure for a type that cannot be.
HRESULT SlimPdfFile(const char16_t*, const char16_t*, const TrimoraParam*, const CancelFlag*) noexcept
{
    return E_FAIL;
}
