#include "engine/slimming/image_slimming.h"

// Not built yet: no image can be processed, which is the failure for a type that cannot be.
HRESULT SlimImageFile(const char16_t*, const char16_t*, const TrimoraParam*, TrimoraDataType* newType,
                      const CancelFlag*) noexcept
{
    if (newType)
        *newType = DataTypeUnsupported;
    return E_FAIL;
}
