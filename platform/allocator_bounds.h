// The C library's allocator, left to itself, lets a long run's resident memory climb: threads get
// arenas of their own (up to eight per processor), and the work of each file lands on whichever
// worker is free, so every arena grows to the largest file's needs; and what is freed stays with
// the arena (large image buffers among it, once a large block was freed). Bounding the arenas,
// fixing the thresholds and handing free pages back after an item that left much of them keep
// memory flat.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/unique_fd.h"

namespace plat {

// The most arenas the process's threads share.
inline constexpr int kAllocatorArenas = 2;

// Blocks of this size and more are mapped on their own and go back to the system when freed.
inline constexpr size_t kAllocatorMapThreshold = size_t{256} << 10;
// An arena's free top beyond this goes back to the system when a block is freed. ReturnFreeMemory
// cannot do that for an arena other than the main one: there it returns the free chunks, never
// the top.
inline constexpr size_t kAllocatorTrimThreshold = size_t{1} << 20;

// Bounds the arenas at kAllocatorArenas and sets the two thresholds above, once, before threads of
// ours allocate; what the environment sets (MALLOC_ARENA_MAX, MALLOC_MMAP_THRESHOLD_,
// MALLOC_TRIM_THRESHOLD_, or their glibc.malloc tunables in GLIBC_TUNABLES) is left as it is. False
// when the allocator refuses the arena bound.
bool BoundAllocator() noexcept;

// Hands the pages of every arena's free chunks, and the main arena's free top, back to the system.
void ReturnFreeMemory() noexcept;

// How much the resident memory may grow after the last hand-back before the next one.
inline constexpr uint64_t kFreeMemoryGrowthBound = uint64_t{8} << 20;

// ReturnFreeMemory after a unit of work, only once the process's resident memory is more than a
// bound above its lowest since the last hand-back: that walks every free chunk, which after each
// of many small items cost more than the items. One owner's, on one thread.
class FreeMemoryReturner {
public:
    explicit FreeMemoryReturner(uint64_t growthBound = kFreeMemoryGrowthBound) noexcept;
    FreeMemoryReturner(const FreeMemoryReturner&) = delete;
    FreeMemoryReturner& operator=(const FreeMemoryReturner&) = delete;

    // True when it handed memory back; always, when the resident size cannot be read.
    bool AfterWork() noexcept;

private:
    // Resident bytes, or -1 when they cannot be read.
    int64_t ResidentBytes() noexcept;

    UniqueFd m_statm;
    uint64_t m_growthBound;
    int64_t m_low = -1;  // the least resident size seen since the last hand-back
};

}  // namespace plat
