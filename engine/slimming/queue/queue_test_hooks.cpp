/*
 * Keeps the start hook and the creation-failure switch that tests set and the worker start code
 * reads: the hook under a mutex, the switch as an atomic.
 */
#include "engine/slimming/queue/queue_test_hooks.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "engine/slimming/queue/queue_hooks_internal.h"

namespace {

std::mutex g_hookMutex;
WorkerStartHook g_workerStartHook;
std::atomic<bool> g_creationFails{false};

}  // namespace

WorkerStartHook SetWorkerStartHookForTests(WorkerStartHook hook)
{
    std::lock_guard lock(g_hookMutex);
    return std::exchange(g_workerStartHook, std::move(hook));
}

void SetWorkerCreationFailsForTests(bool fail) { g_creationFails = fail; }

void RunWorkerStartHook() noexcept
{
    try {
        WorkerStartHook hook;
        {
            // Copied out so that the hook runs without the mutex: a test can replace it while a
            // worker is still blocked in it.
            std::lock_guard lock(g_hookMutex);
            hook = g_workerStartHook;
        }
        if (hook)
            hook();
    } catch (...) {
    }
}

bool WorkerCreationFails() noexcept { return g_creationFails.load(); }
