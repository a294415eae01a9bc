// The platform layer's home folder, exported for programs.
#include "trimora/program_support.h"

#include "engine/foundation/guarded_call.h"
#include "platform/home_folder.h"

namespace trimora {

bool HomeFolder(std::string& out) noexcept
{
    const bool found = GuardedCall(false, [&] {
        out = plat::HomeFolder();
        return true;
    });
    if (!found)
        out.clear();
    return found;
}

}  // namespace trimora
