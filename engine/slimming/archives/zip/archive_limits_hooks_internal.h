// The limits' side of their test seam.
#pragma once

#include "engine/slimming/archives/zip/archive_limits.h"

// Makes limits (which must outlive their use) the ones in force; NULL restores the defaults.
void InstallArchiveLimits(const ArchiveLimits* limits) noexcept;
