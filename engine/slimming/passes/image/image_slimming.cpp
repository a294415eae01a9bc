#include "engine/slimming/passes/image/image_slimming.h"

#include <new>

#include "engine/slimming/passes/image/image_run.h"
#include "platform/utf.h"

HRESULT SlimImageFile(const char16_t* source, const char16_t* destination, const TrimoraParam* record,
                      TrimoraDataType* newType, const CancelFlag* cancel) noexcept
try {
    if (newType)
        *newType = DataTypeUnsupported;
    if (!source || !*source || !destination || !*destination || !record)
        return E_INVALIDARG;
    TrimoraDataType chosen = DataTypeUnsupported;
    const HRESULT result = RunImageSlimming({source, plat::Length16(source)},
                                            {destination, plat::Length16(destination)}, *record, cancel, {}, chosen);
    if (newType)
        *newType = chosen;
    return result;
} catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
} catch (...) {
    return E_FAIL;
}
