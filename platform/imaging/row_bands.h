// Splits rows into contiguous bands and computes them on several threads.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/imaging/raster.h"
#include "platform/imaging/task_runner.h"

namespace img {

// Calls band(first, end) for `threads` near-equal bands of [0, rows) (fewer when there are fewer
// rows, and at most 64) and waits for all. The calling thread computes bands too; the others go to
// helpers given to run (or, without one, to threads of its own that end with the call). A band no
// helper has taken is computed on the calling thread, so a refused or late helper only means less
// parallelism. The result is the first failure in row order (Cancelled only when no band failed
// otherwise), else Ok. Never throws.
Status RunInBands(uint32_t rows, unsigned threads, TaskRunner* run,
                  const std::function<Status(uint32_t first, uint32_t end)>& band) noexcept;

}  // namespace img
