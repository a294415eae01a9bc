// The C library's allocator, left to itself, lets a long run's resident memory climb: threads get
// arenas of their own (up to eight per processor), and the work of each file lands on whichever
// worker is free, so every arena grows to the largest file's needs; and once a large block has been
// freed it raises the size from which blocks are mapped on their own (up to 32 MiB), so later large
// buffers come from the arenas and stay there when freed. Two bounds keep memory flat.
#pragma once

#include <cstddef>

namespace plat {

// The most arenas the process's threads share.
inline constexpr int kAllocatorArenas = 2;
// Blocks of this size or more are mapped on their own and given back when freed, whatever was freed
// before (the allocator's own starting threshold, kept fixed).
inline constexpr int kMappedBlockBytes = 128 * 1024;

// Sets both bounds, once, before threads of ours allocate; a bound the environment sets
// (MALLOC_ARENA_MAX, MALLOC_MMAP_THRESHOLD_, or the same in GLIBC_TUNABLES) is left as it is.
// False when the allocator refuses one.
bool BoundAllocatorMemory() noexcept;

}  // namespace plat
