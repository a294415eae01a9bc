#include "platform/allocator_bounds.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace plat {

namespace {

bool EnvironmentSetsArenas() noexcept
{
    if (std::getenv("MALLOC_ARENA_MAX"))
        return true;
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    return tunables && std::strstr(tunables, "glibc.malloc.arena_max") != nullptr;
}

}  // namespace

bool BoundAllocatorArenas() noexcept
{
    static const bool bounded = EnvironmentSetsArenas() || ::mallopt(M_ARENA_MAX, kAllocatorArenas) == 1;
    return bounded;
}

void ReturnFreeMemory() noexcept { ::malloc_trim(0); }

}  // namespace plat
