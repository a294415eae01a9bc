// The platform layer's home folder, exported for programs.
#include "trimora/program_support.h"

#include <new>

#include "platform/home_folder.h"

namespace trimora {

bool HomeFolder(std::string& out) noexcept
{
    try {
        out = plat::HomeFolder();
        return true;
    } catch (const std::bad_alloc&) {
        out.clear();
        return false;
    }
}

}  // namespace trimora
