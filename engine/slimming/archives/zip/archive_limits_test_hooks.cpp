/*
 * Installs a private copy of the given limits, so the caller's object need not outlive the call.
 * The defaults are put in force while that copy is overwritten.
 */
#include "engine/slimming/archives/zip/archive_limits_test_hooks.h"

#include "engine/slimming/archives/zip/archive_limits_hooks_internal.h"

namespace {

ArchiveLimits g_testLimits;

}  // namespace

void SetArchiveLimitsForTests(const ArchiveLimits* limits) noexcept
{
    if (!limits) {
        InstallArchiveLimits(nullptr);
        return;
    }
    InstallArchiveLimits(nullptr);
    g_testLimits = *limits;
    InstallArchiveLimits(&g_testLimits);
}
