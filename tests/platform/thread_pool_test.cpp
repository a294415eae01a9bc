/*
 * Exercises a worker pool as a local object and as the one pool of a process. RunTasks posts tasks
 * that note the thread they run on and then count a Countdown down; it waits for zero before
 * returning, since the tasks refer to its locals. The local tests compare those thread ids with
 * the pool's own counts of workers and started threads. The process pool is tried through a
 * library that is loaded and unloaded, and in child processes that must end with a given exit
 * code.
 */
#include "platform/thread_pool.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

using plat::ThreadPool;

// Counts tasks down and lets the test wait for the last one.
class Countdown {
public:
    explicit Countdown(int count) : m_left(count) {}
    void Done()
    {
        std::lock_guard lock(m_mutex);
        // Notifying under the lock keeps the waiter from returning, and from destroying this
        // object, before notify_all is finished.
        if (--m_left == 0)
            m_zero.notify_all();
    }
    void Wait()
    {
        std::unique_lock lock(m_mutex);
        // The predicate covers both a count that reached zero before the wait and a spurious
        // wake-up.
        m_zero.wait(lock, [this] { return m_left == 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_zero;
    int m_left;
};

// Runs count tasks with `workers` asked and returns the threads they ran on.
std::set<std::thread::id> RunTasks(ThreadPool& pool, int count, unsigned workers)
{
    std::mutex mutex;
    std::set<std::thread::id> threads;
    Countdown countdown(count);
    for (int i = 0; i < count; ++i) {
        EXPECT_TRUE(pool.Post(
            [&] {
                {
                    std::lock_guard lock(mutex);
                    threads.insert(std::this_thread::get_id());
                }
                // Done comes last, outside the lock: after the final one RunTasks may return, and
                // the mutex and the set are gone.
                countdown.Done();
            },
            workers));
    }
    countdown.Wait();
    return threads;
}

TEST(ThreadPool, TasksRunOnWorkersThatAreStartedOnceAndOnlyGrow)
{
    ThreadPool pool;
    EXPECT_EQ(pool.StartedThreads(), 0u);

    const std::set<std::thread::id> first = RunTasks(pool, 200, 3);
    EXPECT_LE(first.size(), 3u);
    EXPECT_EQ(first.count(std::this_thread::get_id()), 0u);
    EXPECT_EQ(pool.Workers(), 3u);

    // Fewer asked: the workers stay, and no other thread takes the work.
    std::set<std::thread::id> both = RunTasks(pool, 200, 2);
    both.insert(first.begin(), first.end());
    // A worker started anew for the second run could bring a fourth id into the union.
    EXPECT_LE(both.size(), 3u);
    EXPECT_EQ(pool.StartedThreads(), 3u);

    RunTasks(pool, 50, 5);
    EXPECT_EQ(pool.Workers(), 5u);
    EXPECT_EQ(pool.StartedThreads(), 5u);

    // A request for 1000 is cut to the pool's upper limit.
    RunTasks(pool, 10, 1000);
    EXPECT_EQ(pool.Workers(), ThreadPool::kMostWorkers);
}

TEST(ThreadPool, ShutdownDropsWaitingTasksWaitsForRunningOnesAndRefusesMore)
{
    ThreadPool pool;
    std::atomic<bool> running{false};
    std::atomic<bool> sawShutdown{false};
    std::atomic<bool> droppedRan{false};
    ASSERT_TRUE(pool.Post(
        [&] {
            running = true;
            // Ends only once the pool refuses work, so Shutdown has to wait for it.
            while (pool.Post([] {}, 1))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            sawShutdown = true;
        },
        1));
    // Without this wait Shutdown could drop the first task before it started, and sawShutdown
    // would stay false.
    while (!running)
        std::this_thread::yield();
    // The only worker is still inside the first task, so this one can do nothing but wait in the
    // queue.
    ASSERT_TRUE(pool.Post([&] { droppedRan = true; }, 1));

    pool.Shutdown();
    EXPECT_TRUE(sawShutdown);
    EXPECT_FALSE(droppedRan);
    EXPECT_EQ(pool.Workers(), 0u);
    EXPECT_FALSE(pool.Post([] {}, 4));
    EXPECT_EQ(pool.Workers(), 0u);
    pool.Shutdown();  // twice is harmless
}

TEST(ThreadPool, AFailingTaskLeavesTheWorkerInService)
{
    ThreadPool pool;
    ASSERT_TRUE(pool.Post([] { throw 1; }, 1));
    // One thread for all three tasks, and one started in total: the worker that met the exception
    // carried on.
    EXPECT_EQ(RunTasks(pool, 3, 1).size(), 1u);
    EXPECT_EQ(pool.StartedThreads(), 1u);
}

TEST(ThreadPool, AnEmptyTaskIsRefused)
{
    ThreadPool pool;
    EXPECT_FALSE(pool.Post(std::function<void()>{}, 2));
    EXPECT_EQ(pool.StartedThreads(), 0u);
}

size_t ProcessThreadCount()
{
    std::error_code error;
    size_t count = 0;
    // Linux lists each thread of the process as an entry here. The error_code forms end the loop
    // on failure instead of throwing.
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++count;
    return count;
}

TEST(ProcessThreadPool, UnloadingTheLibraryThatHoldsItJoinsItsWorkers)
{
    const size_t before = ProcessThreadCount();
    void* library = dlopen(TRIMORA_POOL_PROBE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto run = reinterpret_cast<unsigned (*)(int)>(dlsym(library, "ProbeRunTasks"));
    ASSERT_NE(run, nullptr);
    // The probe asks for three workers with each task and returns the size of the pool inside the
    // library.
    EXPECT_EQ(run(100), 3u);
    EXPECT_EQ(ProcessThreadCount(), before + 3);
    EXPECT_EQ(dlclose(library), 0);
    // No worker is left to run code that is no longer mapped.
    EXPECT_EQ(ProcessThreadCount(), before);
}

TEST(ProcessThreadPoolDeathTest, TheProcessExitsWithWorkRunningAndWaiting)
{
    // The threadsafe style runs the test binary again for the child, so the child does not start
    // as a fork of a process that already has threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A thousand tasks of 2 ms on four workers take about 500 ms, so work is left over when the
    // exit comes, unless posting is as slow.
    EXPECT_EXIT(
        {
            for (int i = 0; i < 1000; ++i)
                plat::ProcessThreadPool().Post([] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }, 4);
            std::exit(7);
        },
        testing::ExitedWithCode(7), "");
}

TEST(ProcessThreadPoolDeathTest, ATaskOfThePoolCanEndTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // std::exit runs static destructors on the calling thread, here a worker, which cannot join
    // itself. The main thread sleeps forever, so only the task can end the child.
    EXPECT_EXIT(
        {
            plat::ProcessThreadPool().Post([] {}, 3);
            plat::ProcessThreadPool().Post([] { std::exit(5); }, 3);
            for (;;)
                std::this_thread::sleep_for(std::chrono::seconds(1));
        },
        testing::ExitedWithCode(5), "");
}

}  // namespace
