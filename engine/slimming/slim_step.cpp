/*
 * Keeps one process-wide replacement step behind a mutex; setting it swaps in the new one and
 * returns the former, reading it returns a copy.
 */
#include "engine/slimming/slim_step.h"

#include <mutex>

#include "engine/slimming/slim_step_hook.h"

namespace {

struct InstalledStep {
    std::mutex lock;
    SlimStep step;
};

InstalledStep& Installed() noexcept
{
    static InstalledStep installed;
    return installed;
}

}  // namespace

SlimStep SetSlimStepForTests(SlimStep step)
{
    InstalledStep& installed = Installed();
    std::lock_guard guard(installed.lock);
    std::swap(installed.step, step);
    return step;
}

SlimStep CurrentSlimStep()
{
    InstalledStep& installed = Installed();
    std::lock_guard guard(installed.lock);
    // Copied under the lock, but run by the caller after the lock is released.
    return installed.step;
}
