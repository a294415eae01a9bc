// Splits rows into contiguous bands and computes them on several threads.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/imaging/raster.h"

namespace img {

// Calls band(first, end) for `threads` near-equal bands of [0, rows) (fewer when there are fewer
// rows, and at most 64), the first on the calling thread and the others on threads of their own,
// and waits for all. A thread that cannot be started has its band computed on the calling thread.
// The result is the first failure in row order (Cancelled only when no band failed otherwise),
// else Ok. Never throws.
Status RunInBands(uint32_t rows, unsigned threads, const std::function<Status(uint32_t first, uint32_t end)>& band) noexcept;

}  // namespace img
