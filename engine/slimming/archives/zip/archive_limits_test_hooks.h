// For tests only: other archive limits (a lowered ratio cap, a small total), or NULL for the
// defaults. Not exported by the shared library; production code never calls it.
#pragma once

#include "engine/slimming/archives/zip/archive_limits.h"

void SetArchiveLimitsForTests(const ArchiveLimits* limits) noexcept;
