/*
 * Checks that the processor count follows the calling thread's affinity mask, and that quota texts
 * become whole processors or no value. The mask is narrowed on a throwaway thread, so the test's
 * own thread keeps its processors.
 */
#include "platform/usable_cpus.h"

#include <sched.h>

#include <thread>

#include <gtest/gtest.h>

namespace {

// Runs body on a new thread whose affinity mask holds only the first processor of this one's.
template <class Body>
void OnOneCpu(Body body)
{
    std::thread([&] {
        cpu_set_t mine;
        CPU_ZERO(&mine);
        ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
        size_t first = 0;
        // The mask need not start at processor 0: one of 2 and 3 gives 2.
        while (first < size_t{CPU_SETSIZE} && !CPU_ISSET(first, &mine))
            ++first;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        body();
    }).join();
}

}  // namespace

TEST(UsableCpus, FollowsTheAffinityMask)
{
    EXPECT_GE(plat::UsableCpus(), 1u);
    EXPECT_LE(plat::UsableCpus(), std::max(1u, std::thread::hardware_concurrency()));
    OnOneCpu([] { EXPECT_EQ(plat::UsableCpus(), 1u); });
}

TEST(UsableCpus, QuotaTextsGiveTheirProcessorsRoundedUp)
{
    struct Case {
        const char* text;
        std::optional<unsigned> cpus;
    };
    // Quota over period, rounded up: 150000 / 100000 is 1.5 and gives 2. No limit, a zero or
    // negative number, a missing period or trailing characters give no value.
    const Case cases[] = {
        {"100000 100000", 1u},      {"50000 100000", 1u},         {"150000 100000", 2u},
        {"400000 100000", 4u},      {"max 100000", std::nullopt}, {"-1 100000", std::nullopt},
        {"", std::nullopt},         {"100000", std::nullopt},     {"0 100000", std::nullopt},
        {"100000 0", std::nullopt}, {"1x 100000", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat::CpusOfQuota(c.text), c.cpus) << '"' << c.text << '"';
}
