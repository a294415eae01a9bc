// The C library's allocator, left to itself, lets a long run's resident memory climb: threads get
// arenas of their own (up to eight per processor), and the work of each file lands on whichever
// worker is free, so every arena grows to the largest file's needs; and what is freed stays with
// the arena (large image buffers among it, once a large block was freed). Bounding the arenas and
// handing free pages back after each item keep memory flat.
#pragma once

namespace plat {

// The most arenas the process's threads share.
inline constexpr int kAllocatorArenas = 2;

// Bounds the arenas at kAllocatorArenas, once, before threads of ours allocate; a limit the
// environment sets (MALLOC_ARENA_MAX, or glibc.malloc.arena_max in GLIBC_TUNABLES) is left as it
// is. False when the allocator refuses the bound.
bool BoundAllocatorArenas() noexcept;

// Hands the pages the allocator holds free, in every arena, back to the system.
void ReturnFreeMemory() noexcept;

}  // namespace plat
