// How the imaging layer hands work to threads it does not own.
#pragma once

#include <functional>

namespace img {

// Runs task once on another thread, at once or later, and returns true; or returns false and
// drops it. The imaging layer never waits for a task to start: whatever no task has taken when the
// caller would wait, the caller does itself, so a runner whose threads are all busy (even with the
// caller's own outer work) cannot hold it up.
using TaskRunner = bool(std::function<void()>&& task) noexcept;

}  // namespace img
