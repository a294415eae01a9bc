#include "platform/allocator_bounds.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace plat {

namespace {

// True when the environment sets the allocator's parameter itself, by its variable or its tunable.
bool EnvironmentSets(const char* variable, const char* tunable) noexcept
{
    if (std::getenv(variable))
        return true;
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    return tunables && std::strstr(tunables, tunable) != nullptr;
}

// Fixed thresholds also turn off the allocator's own raising of them, which after a large block
// was freed kept every later block up to its size in the arenas and each arena's top unreturned.
void BoundAllocatorThresholds() noexcept
{
    if (!EnvironmentSets("MALLOC_MMAP_THRESHOLD_", "glibc.malloc.mmap_threshold"))
        ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(kAllocatorMapThreshold));
    if (!EnvironmentSets("MALLOC_TRIM_THRESHOLD_", "glibc.malloc.trim_threshold"))
        ::mallopt(M_TRIM_THRESHOLD, static_cast<int>(kAllocatorTrimThreshold));
}

}  // namespace

bool BoundAllocator() noexcept
{
    static const bool bounded = [] {
        BoundAllocatorThresholds();
        return EnvironmentSets("MALLOC_ARENA_MAX", "glibc.malloc.arena_max") ||
               ::mallopt(M_ARENA_MAX, kAllocatorArenas) == 1;
    }();
    return bounded;
}

void ReturnFreeMemory() noexcept { ::malloc_trim(0); }

FreeMemoryReturner::FreeMemoryReturner(uint64_t growthBound) noexcept
    : m_statm(::open("/proc/self/statm", O_RDONLY | O_CLOEXEC)), m_growthBound(growthBound)
{
    m_low = ResidentBytes();
}

bool FreeMemoryReturner::AfterWork() noexcept
{
    const int64_t resident = ResidentBytes();
    if (resident >= 0 && m_low >= 0) {
        if (resident < m_low)
            m_low = resident;
        if (static_cast<uint64_t>(resident - m_low) <= m_growthBound)
            return false;
    }
    ReturnFreeMemory();
    m_low = ResidentBytes();
    return true;
}

int64_t FreeMemoryReturner::ResidentBytes() noexcept
{
    // "size resident shared ...", in pages; read again from the start each time.
    char text[128];
    const ssize_t length = m_statm ? ::pread(m_statm.get(), text, sizeof text, 0) : -1;
    if (length <= 0)
        return -1;
    const char* const begin = text;
    const char* const end = begin + length;
    const char* const field = std::find(begin, end, ' ');
    int64_t pages = 0;
    if (field == end || std::from_chars(field + 1, end, pages).ec != std::errc{})
        return -1;
    static const long pageSize = ::sysconf(_SC_PAGESIZE);
    return pageSize > 0 ? pages * pageSize : -1;
}

}  // namespace plat
