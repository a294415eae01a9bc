/*
 * Answers a nanosecond count from CLOCK_MONOTONIC, or from an installed test clock once the atomic
 * flag, raised under the mutex, says there is one.
 */
#include "platform/perf_counter.h"

#include <time.h>
#include <atomic>
#include <mutex>

namespace plat {
namespace {

constexpr int64_t kNanosecondsPerSecond = 1000000000;

// The flag keeps the lock off the path of the real clock.
std::atomic<bool> g_testClockSet{false};

std::mutex& ClockLock()
{
    static std::mutex lock;
    return lock;
}

TestClock& InstalledClock()
{
    static TestClock clock;
    return clock;
}

}  // namespace

int64_t PerfCounter() noexcept
{
    if (g_testClockSet.load(std::memory_order_acquire)) {
        // The function is noexcept, so a throw from the lock or the test clock ends here and the
        // monotonic clock answers instead.
        try {
            std::lock_guard<std::mutex> guard(ClockLock());
            if (const TestClock& clock = InstalledClock())
                return clock();
        } catch (...) {
        }
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Widened before the multiplication to keep it 64-bit: 2 s and 5 ns give 2000000005.
    return static_cast<int64_t>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
}

int64_t PerfFrequency() noexcept { return kNanosecondsPerSecond; }

TestClock SetTestClock(TestClock clock)
{
    std::lock_guard<std::mutex> guard(ClockLock());
    TestClock previous = std::move(InstalledClock());
    InstalledClock() = std::move(clock);
    g_testClockSet.store(static_cast<bool>(InstalledClock()), std::memory_order_release);
    return previous;
}

}  // namespace plat
