// The bounds every archive read is held to, checked from the archive's directory before
// anything is written, so that a zip bomb, an overlapping-entry bomb or a quine fails cleanly
// instead of filling the disk or recursing without end.
#pragma once

#include <cstdint>

struct ArchiveLimits {
    // More would not fit the classic end record the writer fills (0xFFFF is read specially).
    uint32_t maxEntries = 65534;
    // An entry must be writable back without Zip64.
    uint64_t maxEntrySize = 0xFFFFFFFEull;
    // The sum of the declared sizes of one archive.
    uint64_t maxTotalSize = 16ull << 30;
    // What must stay free in the destination's file system after the declared sizes.
    uint64_t freeSpaceMargin = 64ull << 20;
    // Declared size over compressed size, for an entry and for the whole archive (over its file
    // size); applies only above ratioFloor bytes, since small entries compress far better.
    // Deflate cannot pass about 1032:1, so the default only stops what lies about its sizes.
    uint32_t maxRatio = 1100;
    uint64_t ratioFloor = 1ull << 20;
    // Archives inside archives: an archive read while this many archives around it are being
    // worked is refused.
    int maxNesting = 4;
    // Folders inside folders below the destination; deeper entries are refused.
    uint32_t maxFolderDepth = 256;
};

// What the archives of one nest (an outermost archive or package and every archive inside it,
// at any depth) have spent together: the limits on entries, total size and ratio hold for the
// whole nest, the ratio over the outermost archive's size.
struct ArchiveBudget {
    uint64_t entries = 0;
    uint64_t bytes = 0;  // declared sizes
    uint64_t ratioBase = 0;  // the outermost archive's size (at least ratioFloor); 0 before it
    bool spent = false;  // a limit refused an archive of the nest: every later one is refused too
};

// The limits in force (the defaults above unless a test set others).
const ArchiveLimits& CurrentArchiveLimits() noexcept;
