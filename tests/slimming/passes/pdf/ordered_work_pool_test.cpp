// The ordered pool on the shared worker threads and on runners that refuse or hold back its helpers.
#include "engine/slimming/passes/pdf/ordered_work_pool.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Locked by both HoldingRunner and TakeHeld. The list outlives each pool, which lets a test call a
// helper after its pool has been destroyed.
std::mutex g_heldMutex;
std::vector<std::function<void()>> g_held;

bool RefusingRunner(std::function<void()>&&) noexcept { return false; }

// Returning true claims the helper was taken on, yet nothing runs it until a test does, so a pool
// on this runner has to get its work done on the calling thread.
bool HoldingRunner(std::function<void()>&& helper) noexcept
{
    std::lock_guard lock(g_heldMutex);
    g_held.push_back(std::move(helper));
    return true;
}

// The vector's move constructor leaves g_held empty, and it runs before the lock is released.
// Callers then run the helpers without the lock, and the next test starts with an empty list.
std::vector<std::function<void()>> TakeHeld()
{
    std::lock_guard lock(g_heldMutex);
    return std::move(g_held);
}

struct RunnerCase {
    const char* name;
    OrderedWorkPool::Runner* run;
};

const RunnerCase kRunners[] = {{.name = "shared threads", .run = RunOnSlimmingThreads},
                               {.name = "refusing", .run = RefusingRunner},
                               {.name = "holding", .run = HoldingRunner}};

TEST(OrderedWorkPool, FinishesInSubmissionOrderWithinTheBudgetWhateverTheRunner)
{
    for (const RunnerCase& c : kRunners) {
        constexpr size_t kTasks = 40;
        constexpr uint64_t kCost = 3;
        // Three tasks of cost 3 fit (9) but four do not (12), so from the fourth task on Submit
        // has to finish an earlier one before it returns.
        constexpr uint64_t kBudget = 10;
        std::vector<size_t> worked(kTasks, 0);
        // There is no lock here: the finish callbacks must run on the submitting thread, which
        // reads the size after each Submit.
        std::vector<size_t> finished;
        size_t submitted = 0;
        {
            OrderedWorkPool pool(4, kBudget, c.run);
            for (size_t i = 0; i < kTasks; ++i) {
                pool.Submit(
                    kCost,
                    [&worked, i] {
                        // Later tasks are quicker, so on threads they would end first.
                        std::this_thread::sleep_for(std::chrono::microseconds(50 * (kTasks - i)));
                        // Adding 1 keeps the result of task 0 apart from the initial 0.
                        worked[i] = i + 1;
                    },
                    [&, i] {
                        EXPECT_EQ(worked[i], i + 1) << c.name;
                        finished.push_back(i);
                    });
                ++submitted;
                EXPECT_LE((submitted - finished.size()) * kCost, kBudget) << c.name;
            }
            pool.FinishAll();
        }
        ASSERT_EQ(finished.size(), kTasks) << c.name;
        for (size_t i = 0; i < kTasks; ++i)
            EXPECT_EQ(finished[i], i) << c.name;
        // Helpers that come after the pool is gone find nothing to do.
        for (std::function<void()>& helper : TakeHeld())
            helper();
    }
}

TEST(OrderedWorkPool, AbandonDropsTheTasksNoHelperStartedAndFinishesNone)
{
    std::atomic<int> worked{0};
    int finished = 0;
    {
        OrderedWorkPool pool(3, 100, HoldingRunner);
        // Five tasks cost 5 of a budget of 100, so the budget gives Submit no reason to run one
        // before Abandon.
        for (int i = 0; i < 5; ++i)
            pool.Submit(
                1, [&] { ++worked; }, [&] { ++finished; });
        pool.Abandon();
        EXPECT_EQ(worked, 0);
        pool.Submit(
            1, [&] { ++worked; }, [&] { ++finished; });
        // The helpers are still held, so this thread runs the sixth task itself; counts of 1 show
        // that the five dropped tasks did not come back.
        pool.FinishAll();  // the pool is usable again
        EXPECT_EQ(worked, 1);
        EXPECT_EQ(finished, 1);
    }
    for (std::function<void()>& helper : TakeHeld())
        helper();
    EXPECT_EQ(worked, 1);
}

TEST(OrderedWorkPool, AbandonWaitsForTheTasksRunning)
{
    std::atomic<bool> started{false};
    std::atomic<bool> ended{false};
    OrderedWorkPool pool(2, 100, RunOnSlimmingThreads);
    pool.Submit(
        1,
        [&] {
            started = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ended = true;
        },
        [] { ADD_FAILURE() << "an abandoned task is finished"; });
    // Without this wait Abandon could drop the task before it starts, and ended would stay false.
    // It needs a runner that really runs the helper, as this thread only spins.
    while (!started)
        std::this_thread::yield();
    pool.Abandon();
    EXPECT_TRUE(ended);
}

TEST(OrderedWorkPool, OneThreadRunsEachTaskAtOnceOnTheCallingThread)
{
    const std::thread::id self = std::this_thread::get_id();
    std::vector<int> order;
    OrderedWorkPool pool(1, 100, HoldingRunner);
    for (int i = 0; i < 3; ++i)
        pool.Submit(
            1,
            [&, i] {
                EXPECT_EQ(std::this_thread::get_id(), self);
                order.push_back(i);
            },
            [&, i] { order.push_back(10 + i); });
    // Each task's work (i) is followed directly by its finish (10 + i), with no FinishAll; a total
    // cost of 3 is far below the budget.
    EXPECT_EQ(order, (std::vector<int>{0, 10, 1, 11, 2, 12}));
    // HoldingRunner would have kept any helper offered, so an empty list means that none was.
    EXPECT_TRUE(TakeHeld().empty());
}

}  // namespace
