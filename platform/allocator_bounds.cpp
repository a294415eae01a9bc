#include "platform/allocator_bounds.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace plat {

namespace {

bool EnvironmentSets(const char* variable, const char* tunable) noexcept
{
    if (std::getenv(variable))
        return true;
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    return tunables && std::strstr(tunables, tunable) != nullptr;
}

bool Bound(int parameter, int value, const char* variable, const char* tunable) noexcept
{
    return EnvironmentSets(variable, tunable) || ::mallopt(parameter, value) == 1;
}

}  // namespace

bool BoundAllocatorMemory() noexcept
{
    static const bool bounded =
        Bound(M_ARENA_MAX, kAllocatorArenas, "MALLOC_ARENA_MAX", "glibc.malloc.arena_max") &
        Bound(M_MMAP_THRESHOLD, kMappedBlockBytes, "MALLOC_MMAP_THRESHOLD_", "glibc.malloc.mmap_threshold");
    return bounded;
}

}  // namespace plat
