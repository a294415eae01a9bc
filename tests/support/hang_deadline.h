// How long a test waits for a state it expects: long enough that only a hang misses it, on two
// loaded cores as on a quiet machine. A test asserts the state reached and the order of what
// happened, never how long it took (timings are the benchmarks' business).
#pragma once

#include <chrono>

namespace testsupport {

inline constexpr std::chrono::seconds kHangDeadline{60};

}  // namespace testsupport
