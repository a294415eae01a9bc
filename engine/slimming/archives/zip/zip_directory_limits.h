// The bounds of archive_limits.h applied to an archive's directory, before anything is written.
#pragma once

#include <cstdint>
#include <span>

#include "engine/slimming/archives/zip/archive_limits.h"
#include "engine/slimming/archives/zip/zip_directory.h"
#include "trimora/result_codes.h"

// TRIMORA_E_ARCHIVE_LIMIT when an entry declares more than maxEntrySize, or more than maxRatio
// times its compressed size (above ratioFloor); when the declared sizes together pass
// maxTotalSize, maxRatio times the archive's size (or ratioFloor when larger), or the free space
// less its margin; when the byte ranges of two entries overlap. S_OK otherwise.
HRESULT CheckZipDirectoryLimits(std::span<const ZipDirectoryEntry> entries, const ArchiveLimits& limits,
                                uint64_t archiveSize, uint64_t freeSpace);
