/*
 * Refuses an archive by what its directory declares: the size and ratio of an entry, the totals,
 * and byte ranges that overlap. CheckZipDirectoryLimits needs the positions ScanZipDirectory fills
 * in; SpendArchiveBudget adds an archive's totals to a budget shared by its nest. Sums saturate,
 * so an overflow cannot wrap to a small number.
 */
#include "engine/slimming/archives/zip/zip_directory_limits.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// declared > base * maxRatio, without the product overflowing.
bool RatioExceeds(uint64_t declared, uint64_t base, uint32_t maxRatio) noexcept
{
    if (maxRatio == 0)
        return declared > 0;
    // With maxRatio 100 and base 10, a declared 1,000 gives quotient 10 without remainder and
    // passes, while 1,001 leaves 1 and exceeds.
    const uint64_t quotient = declared / maxRatio;
    return quotient > base || (quotient == base && declared % maxRatio != 0);
}

// Two entries that share bytes: the trick of the overlapping-entry bomb, where every entry's
// data holds the next one's header and all inflate the same kernel.
bool RangesOverlap(std::span<const ZipDirectoryEntry> entries)
{
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    ranges.reserve(entries.size());
    for (const ZipDirectoryEntry& entry : entries)
        ranges.emplace_back(entry.rangeStart, entry.rangeEnd);
    // Once sorted by start, a range needs comparing only with the furthest end so far. Ranges that
    // just touch, such as 0 to 50 and 50 to 90, do not overlap.
    std::sort(ranges.begin(), ranges.end());
    uint64_t reached = 0;
    for (size_t i = 0; i < ranges.size(); ++i) {
        if (i > 0 && ranges[i].first < reached)
            return true;
        reached = std::max(reached, ranges[i].second);
    }
    return false;
}

}  // namespace

uint64_t SaturatingAdd(uint64_t a, uint64_t b) noexcept { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

HRESULT CheckZipDirectoryLimits(std::span<const ZipDirectoryEntry> entries, const ArchiveLimits& limits,
                                uint64_t archiveSize, uint64_t& total)
{
    total = 0;
    for (const ZipDirectoryEntry& entry : entries) {
        if (entry.uncompressedSize > limits.maxEntrySize)
            return TRIMORA_E_ARCHIVE_LIMIT;
        // Above the floor, a compressed size of 0 exceeds whatever the ratio.
        if (entry.uncompressedSize > limits.ratioFloor &&
            RatioExceeds(entry.uncompressedSize, entry.compressedSize, limits.maxRatio))
            return TRIMORA_E_ARCHIVE_LIMIT;
        total = SaturatingAdd(total, entry.uncompressedSize);
    }
    if (total > limits.maxTotalSize)
        return TRIMORA_E_ARCHIVE_LIMIT;
    if (RatioExceeds(total, std::max(archiveSize, limits.ratioFloor), limits.maxRatio))
        return TRIMORA_E_ARCHIVE_LIMIT;
    if (RangesOverlap(entries))
        return TRIMORA_E_ARCHIVE_LIMIT;
    return S_OK;
}

HRESULT SpendArchiveBudget(ArchiveBudget& budget, const ArchiveLimits& limits, uint64_t archiveSize, uint64_t entries,
                           uint64_t total) noexcept
{
    if (budget.ratioBase == 0)
        budget.ratioBase = std::max(archiveSize, limits.ratioFloor);
    // Added before the test and kept when it fails, so under the same limits later archives of the
    // nest are refused too.
    budget.entries = SaturatingAdd(budget.entries, entries);
    budget.bytes = SaturatingAdd(budget.bytes, total);
    if (budget.entries > limits.maxEntries || budget.bytes > limits.maxTotalSize ||
        RatioExceeds(budget.bytes, budget.ratioBase, limits.maxRatio))
        return TRIMORA_E_ARCHIVE_LIMIT;
    return S_OK;
}
