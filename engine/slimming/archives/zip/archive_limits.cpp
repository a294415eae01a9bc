/*
 * Holds one process-wide pointer to the limits in force, where null means the built-in defaults.
 * The release store pairs with the acquire load, so a reader that sees new limits also sees their
 * contents.
 */
#include "engine/slimming/archives/zip/archive_limits.h"

#include <atomic>

#include "engine/slimming/archives/zip/archive_limits_hooks_internal.h"

namespace {

constinit const ArchiveLimits kDefaultLimits{};
constinit std::atomic<const ArchiveLimits*> g_installed{nullptr};

}  // namespace

const ArchiveLimits& CurrentArchiveLimits() noexcept
{
    const ArchiveLimits* installed = g_installed.load(std::memory_order_acquire);
    return installed ? *installed : kDefaultLimits;
}

void InstallArchiveLimits(const ArchiveLimits* limits) noexcept
{
    g_installed.store(limits, std::memory_order_release);
}
