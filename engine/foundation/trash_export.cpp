// The platform layer's trash, exported for programs.
#include "trimora/program_support.h"

#include "platform/trash.h"

namespace trimora {

HRESULT MoveToTrash(std::u16string_view path) noexcept
{
    if (path.empty() || path.front() != u'/')
        return E_INVALIDARG;
    try {
        return plat::MoveToTrash(path) == plat::FsError::Ok ? S_OK : E_FAIL;
    } catch (...) {
        return E_FAIL;
    }
}

}  // namespace trimora
