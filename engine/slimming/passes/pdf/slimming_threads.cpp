#include "engine/slimming/passes/pdf/slimming_threads.h"

#include <atomic>
#include <thread>

#include "platform/thread_pool.h"

namespace {

std::atomic<unsigned> g_threadCount{0};  // 0: the machine's cores

}  // namespace

void SetSlimmingThreadCount(unsigned count) noexcept { g_threadCount.store(count, std::memory_order_relaxed); }

unsigned SlimmingThreadCount() noexcept
{
    const unsigned set = g_threadCount.load(std::memory_order_relaxed);
    if (set != 0)
        return set;
    const unsigned cores = std::thread::hardware_concurrency();
    return cores != 0 ? cores : 1;
}

bool RunOnSlimmingThreads(std::function<void()>&& task) noexcept
{
    return plat::ProcessThreadPool().Post(std::move(task), SlimmingThreadCount());
}
