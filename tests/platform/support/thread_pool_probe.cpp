// A library with a process pool of its own, which the platform tests load, use and unload.
#include <atomic>
#include <thread>

#include "platform/thread_pool.h"

// Runs count tasks on three workers and returns how many workers the pool has.
extern "C" __attribute__((visibility("default"))) unsigned ProbeRunTasks(int count)
{
    std::atomic<int> done{0};
    for (int i = 0; i < count; ++i)
        if (!plat::ProcessThreadPool().Post([&done] { ++done; }, 3))
            ++done;
    while (done < count)
        std::this_thread::yield();
    return plat::ProcessThreadPool().Workers();
}
