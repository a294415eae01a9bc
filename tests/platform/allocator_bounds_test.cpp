#include "platform/allocator_bounds.h"

#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <thread>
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
// them back on its own.
class FreedBelowABlockInUse {
public:
    FreedBelowABlockInUse()
    {
        constexpr size_t kBlock = 32 * 1024;
        constexpr size_t kBlocks = 2048;
        std::vector<char*> blocks;
        blocks.reserve(kBlocks);
        for (size_t i = 0; i < kBlocks; ++i) {
            auto* block = static_cast<char*>(std::malloc(kBlock));
            if (!block)
                break;
            for (size_t at = 0; at < kBlock; at += 4096)
                static_cast<volatile char*>(block)[at] = 1;
            blocks.push_back(block);
        }
        for (size_t i = 0; i + 1 < blocks.size(); ++i)
            std::free(blocks[i]);
        m_inUse = blocks.empty() ? nullptr : blocks.back();
    }
    FreedBelowABlockInUse(const FreedBelowABlockInUse&) = delete;
    FreedBelowABlockInUse& operator=(const FreedBelowABlockInUse&) = delete;
    ~FreedBelowABlockInUse() { std::free(m_inUse); }

private:
    char* m_inUse = nullptr;
};

constexpr long long kMostLeftAfterReturn = 32 * 1024 * 1024;

char* TouchedBlock(size_t size)
{
    auto* block = static_cast<char*>(std::malloc(size));
    for (size_t at = 0; block && at < size; at += 4096)
        static_cast<volatile char*>(block)[at] = 1;
    return block;
}

class AllocatorBounds : public testing::Test {
protected:
    void SetUp() override
    {
#if defined(__SANITIZE_ADDRESS__)
        GTEST_SKIP() << "AddressSanitizer's allocator stands in for the C library's, which the trim acts on";
#endif
    }
};

TEST_F(AllocatorBounds, FreeMemoryBelowABlockInUseGoesBackToTheSystem)
{
    const FreedBelowABlockInUse freed;
    const long long held = ResidentBytes();

    plat::ReturnFreeMemory();

    const long long returned = ResidentBytes();
    ASSERT_GT(held, 0);
    EXPECT_LT(returned, held - kMostLeftAfterReturn) << "resident " << held << " -> " << returned;
}

// Work that left little behind costs no walk of the free chunks; once the resident memory grew
// past the bound, what is free goes back, and the next small step again costs nothing.
TEST_F(AllocatorBounds, FreeMemoryGoesBackOnlyOnceResidentMemoryGrewPastTheBound)
{
    plat::FreeMemoryReturner returner(16u << 20);
    EXPECT_FALSE(returner.AfterWork());

    const FreedBelowABlockInUse freed;
    const long long held = ResidentBytes();
    EXPECT_TRUE(returner.AfterWork());
    const long long returned = ResidentBytes();
    ASSERT_GT(held, 0);
    EXPECT_LT(returned, held - kMostLeftAfterReturn) << "resident " << held << " -> " << returned;

    EXPECT_FALSE(returner.AfterWork());
}

// A thread other than the first allocates in an arena of its own, whose free top the hand-back
// cannot return. After a large picture's buffer was freed there, 32 MiB of smaller blocks freed
// on the same thread still go back to the system.
TEST_F(AllocatorBounds, FreeMemoryOfAnotherThreadsArenaGoesBackAfterALargeBlockWasFreed)
{
    plat::BoundAllocator();  // as loading the engine library does
    const long long before = ResidentBytes();
    std::thread([] {
        std::free(TouchedBlock(size_t{24} << 20));
        std::vector<char*> blocks;
        for (int i = 0; i < 320; ++i)
            blocks.push_back(TouchedBlock(size_t{100} << 10));
        for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
            std::free(*it);
    }).join();
    plat::ReturnFreeMemory();

    const long long after = ResidentBytes();
    ASSERT_GT(before, 0);
    EXPECT_LT(after, before + (8 << 20)) << "resident " << before << " -> " << after;
}

}  // namespace
