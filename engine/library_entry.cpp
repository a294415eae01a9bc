// The engine library needs no start-up call and keeps no per-thread state. Loading it bounds the
// allocator's arenas and thresholds before any thread of the engine allocates (the queue's worker
// hands free memory back after each item), so that a long run's memory stays flat; unloading it
// does nothing.
#include "platform/allocator_bounds.h"

namespace {

[[gnu::constructor]] void StartEngine() noexcept { plat::BoundAllocator(); }

}  // namespace
