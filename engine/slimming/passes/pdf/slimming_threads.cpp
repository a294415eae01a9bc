#include "engine/slimming/passes/pdf/slimming_threads.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "platform/thread_pool.h"
#include "platform/usable_cpus.h"

namespace {

std::atomic<unsigned> g_threadCount{0};  // 0: the environment's count, else the usable processors

// TRIMORA_THREADS as a count of 1 to the pool's most; 0 when it is unset or not such a number.
unsigned ThreadsFromEnvironment() noexcept
{
    const char* text = std::getenv("TRIMORA_THREADS");
    if (!text || !*text)
        return 0;
    unsigned count = 0;
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, count);
    if (error != std::errc() || stop != end || count == 0)
        return 0;
    return std::min(count, plat::ThreadPool::kMostWorkers);
}

}  // namespace

void SetSlimmingThreadCount(unsigned count) noexcept { g_threadCount.store(count, std::memory_order_relaxed); }

unsigned SlimmingThreadCount() noexcept
{
    const unsigned set = g_threadCount.load(std::memory_order_relaxed);
    if (set != 0)
        return set;
    if (const unsigned fromEnvironment = ThreadsFromEnvironment(); fromEnvironment != 0)
        return fromEnvironment;
    // Read once: the mask and the quota are the process's for its whole life in practice.
    static const unsigned usable = plat::UsableCpus();
    return usable;
}

bool RunOnSlimmingThreads(std::function<void()>&& task) noexcept
{
    return plat::ProcessThreadPool().Post(std::move(task), SlimmingThreadCount());
}
