/*
 * Checks the raw pointers of a request, turns the paths into views and hands them to
 * RunImageSlimming with an empty observer, inside GuardedCall because that run may throw and this
 * function is noexcept.
 */
#include "engine/slimming/passes/image/image_slimming.h"

#include "engine/foundation/guarded_call.h"
#include "engine/slimming/passes/image/image_run.h"
#include "platform/utf.h"

HRESULT SlimImageFile(const char16_t* source, const char16_t* destination, const TrimoraParam* record,
                      TrimoraDataType* newType, const CancelFlag* cancel, ResultWrite write) noexcept
{
    return GuardedCall([&] {
        if (newType)
            *newType = DataTypeUnsupported;
        if (!source || !*source || !destination || !*destination || !record)
            return E_INVALIDARG;
        TrimoraDataType chosen = DataTypeUnsupported;
        const HRESULT result =
            RunImageSlimming({source, plat::Length16(source)}, {destination, plat::Length16(destination)}, *record,
                             cancel, {}, chosen, write);
        // Reached on normal return only; after an exception newType keeps the DataTypeUnsupported
        // set above.
        if (newType)
            *newType = chosen;
        return result;
    });
}
