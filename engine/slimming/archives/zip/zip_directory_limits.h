// The bounds of archive_limits.h applied to an archive's directory, before anything is written.
#pragma once

#include <cstdint>
#include <span>

#include "engine/slimming/archives/zip/archive_limits.h"
#include "engine/slimming/archives/zip/zip_directory.h"
#include "trimora/result_codes.h"

// TRIMORA_E_ARCHIVE_LIMIT when an entry declares more than maxEntrySize, or more than maxRatio
// times its compressed size (above ratioFloor); when the declared sizes together pass
// maxTotalSize or maxRatio times the archive's size (or ratioFloor when larger); when the byte
// ranges of two entries overlap. S_OK otherwise, with total the declared sizes together.
HRESULT CheckZipDirectoryLimits(std::span<const ZipDirectoryEntry> entries, const ArchiveLimits& limits,
                                uint64_t archiveSize, uint64_t& total);

// Spends an archive of entries entries and total declared bytes from its nest's budget (the
// first archive of a nest sets its ratio base from archiveSize): TRIMORA_E_ARCHIVE_LIMIT when
// the nest's entries pass maxEntries, its bytes maxTotalSize or maxRatio times the base.
HRESULT SpendArchiveBudget(ArchiveBudget& budget, const ArchiveLimits& limits, uint64_t archiveSize, uint64_t entries,
                           uint64_t total) noexcept;

// a + b, or UINT64_MAX when that does not fit.
uint64_t SaturatingAdd(uint64_t a, uint64_t b) noexcept;
