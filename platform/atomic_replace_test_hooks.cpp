/*
 * Holds process-wide state by which tests step into file replacement: a hook run at given steps,
 * guarded by a mutex, and an atomic flag.
 */
#include "platform/atomic_replace_test_hooks.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace plat {
namespace {

std::mutex g_hookMutex;
PlacingHook g_hook;
std::atomic<bool> g_exchangeRefused{false};

}  // namespace

void SetPlacingHookForTests(PlacingHook hook)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_hook = std::move(hook);
}

void RunPlacingHook(PlacingStep step, const std::string& target) noexcept
{
    // Copied under the lock but called after it is released, so a hook may itself call
    // SetPlacingHookForTests without deadlock.
    PlacingHook hook;
    try {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        hook = g_hook;
    } catch (...) {
        return;
    }
    if (hook)
        hook(step, target);
}

void SetExchangeRefusedForTests(bool refused) noexcept { g_exchangeRefused = refused; }

bool ExchangeRefusedForTests() noexcept { return g_exchangeRefused.load(); }

}  // namespace plat
