// The platform layer's trash, exported for programs.
#include "trimora/program_support.h"

#include "engine/foundation/guarded_call.h"
#include "platform/trash.h"

namespace trimora {

HRESULT MoveToTrash(std::u16string_view path) noexcept
{
    if (path.empty() || path.front() != u'/')
        return E_INVALIDARG;
    return GuardedCall(E_FAIL,
                       [&]() -> HRESULT { return plat::MoveToTrash(path) == plat::FsError::Ok ? S_OK : E_FAIL; });
}

}  // namespace trimora
