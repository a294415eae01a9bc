// The high-resolution performance counter: CLOCK_MONOTONIC in nanoseconds.
#pragma once

#include <cstdint>
#include <functional>

namespace plat {

int64_t PerfCounter() noexcept;
// Counter units per second.
int64_t PerfFrequency() noexcept;

// Replaces the clock read by PerfCounter (tests use it to time blocks without waiting); an
// empty clock restores the monotonic one. Returns the clock it replaces.
using TestClock = std::function<int64_t()>;
TestClock SetTestClock(TestClock clock);

}  // namespace plat
