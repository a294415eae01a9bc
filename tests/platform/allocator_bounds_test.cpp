#include "platform/allocator_bounds.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Resident bytes of this process (the second field of /proc/self/statm, in pages).
long long ResidentBytes()
{
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return -1;
    long long size = 0;
    long long resident = 0;
    const int read = std::fscanf(statm, "%lld %lld", &size, &resident);
    std::fclose(statm);
    return read == 2 ? resident * ::sysconf(_SC_PAGESIZE) : -1;
}

// 64 MiB of small blocks freed below a block still in use, which keeps the allocator from giving
// them back on its own: the pages go back to the system once free memory is returned.
TEST(AllocatorBounds, FreeMemoryBelowABlockInUseGoesBackToTheSystem)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's allocator stands in for the C library's, which the trim acts on";
#endif
    constexpr size_t kBlock = 32 * 1024;
    constexpr size_t kBlocks = 2048;
    std::vector<char*> blocks;
    blocks.reserve(kBlocks);
    for (size_t i = 0; i < kBlocks; ++i) {
        auto* block = static_cast<char*>(std::malloc(kBlock));
        ASSERT_NE(block, nullptr);
        for (size_t at = 0; at < kBlock; at += 4096)
            static_cast<volatile char*>(block)[at] = 1;
        blocks.push_back(block);
    }
    for (size_t i = 0; i + 1 < kBlocks; ++i)
        std::free(blocks[i]);
    const long long held = ResidentBytes();

    plat::ReturnFreeMemory();

    const long long returned = ResidentBytes();
    std::free(blocks.back());
    ASSERT_GT(held, 0);
    EXPECT_LT(returned, held - 32 * 1024 * 1024) << "resident " << held << " -> " << returned;
}

}  // namespace
