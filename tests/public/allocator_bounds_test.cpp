// What loading the engine library does to the process's allocator.
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "trimora/util.h"

namespace {

// The allocator's heaps (arenas) as malloc_info lists them.
int ArenaCount()
{
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    if (!out)
        return -1;
    malloc_info(0, out);
    std::fclose(out);
    const std::string info(text, size);
    std::free(text);
    int count = 0;
    for (size_t at = info.find("<heap nr="); at != std::string::npos; at = info.find("<heap nr=", at + 1))
        ++count;
    return count;
}

bool EnvironmentSets(const char* variable, const char* tunable)
{
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    return std::getenv(variable) || (tunables && std::strstr(tunables, tunable));
}

// Threads that allocate all at once share the engine's two arenas instead of one arena each,
// which a long run would fill one after another.
TEST(EngineLibrary, ThreadsThatAllocateShareTwoArenas)
{
    if (EnvironmentSets("MALLOC_ARENA_MAX", "arena_max"))
        GTEST_SKIP() << "the environment sets the arena limit";
    ASSERT_NE(GetTrimoraUtil(), nullptr);  // the engine library is loaded
    constexpr int kThreads = 24;
    std::latch allocated(kThreads);
    std::latch counted(1);
    std::vector<void*> blocks(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            // Kept and written, so that the compiler cannot leave the allocation out.
            blocks[static_cast<size_t>(i)] = std::malloc(4096);
            if (blocks[static_cast<size_t>(i)])
                static_cast<volatile char*>(blocks[static_cast<size_t>(i)])[0] = 1;
            allocated.arrive_and_wait();  // every thread holds a block of its arena at once
            counted.wait();
        });
    }
    allocated.wait();
    const int arenas = ArenaCount();
    counted.count_down();
    for (std::thread& thread : threads)
        thread.join();
    for (void* block : blocks)
        std::free(block);
    EXPECT_GE(arenas, 1);
    EXPECT_LE(arenas, 2);
}

}  // namespace
