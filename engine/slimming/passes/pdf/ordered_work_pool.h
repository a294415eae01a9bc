// Work that runs on a few threads while its results are taken in the order it was handed in.
//
// Each task has a work part, run on a thread of the runner (or at once on the calling thread when
// the pool has a single thread), and a finish part, always run on the calling thread in submission
// order. A budget bounds the cost of the tasks handed in and not yet finished: Submit first
// finishes the oldest tasks until the new one fits (a task costlier than the whole budget runs
// alone). The threads are not the pool's own: it hands at most `threads` helpers at a time to the
// runner, each working off the pool's tasks. A task that is next to be finished and that no helper
// has started is worked on the calling thread instead of waited for, so a busy or refusing runner
// costs speed, never progress. Not itself thread-safe: one thread submits and finishes.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "engine/slimming/passes/pdf/slimming_threads.h"

class OrderedWorkPool {
public:
    // Runs a helper on another thread and returns true, or drops it and returns false.
    using Runner = bool(std::function<void()>&& helper) noexcept;

    // threads 0 or 1: everything runs on the calling thread. May throw std::bad_alloc.
    OrderedWorkPool(unsigned threads, uint64_t budget, Runner* run = RunOnSlimmingThreads);
    ~OrderedWorkPool();  // Abandon()

    OrderedWorkPool(const OrderedWorkPool&) = delete;
    OrderedWorkPool& operator=(const OrderedWorkPool&) = delete;

    // work must not throw; it runs on a helper's thread. finish runs here, later, in order.
    void Submit(uint64_t cost, std::function<void()> work, std::function<void()> finish);
    // Waits for every task and finishes them all in order.
    void FinishAll();
    // Waits for the oldest task and finishes it; false when there is none.
    bool FinishNext();
    // Drops the tasks not yet started, waits for the running ones, and finishes none.
    void Abandon() noexcept;

private:
    struct Task {
        uint64_t cost = 0;
        std::function<void()> work;
        std::function<void()> finish;
        bool done = false;  // these two under Shared::mutex
        bool started = false;
    };

    // What the helpers use; they may outlive the pool, and then find nothing left to do.
    struct Shared {
        std::mutex mutex;
        std::condition_variable taskDone;
        std::deque<Task*> waiting;  // not yet started, in submission order
        unsigned helpers = 0;  // handed to the runner and not yet ended
    };

    // A helper's life: works off the waiting tasks, then ends.
    static void Help(Shared& shared) noexcept;
    // Waits for the oldest task (working it here if no helper has started it) and finishes it.
    void FinishOldest();

    unsigned m_threads;
    uint64_t m_budget;
    Runner* m_run;
    uint64_t m_inFlight = 0;
    std::deque<std::unique_ptr<Task>> m_tasks;  // in submission order; owned and popped here
    std::shared_ptr<Shared> m_shared;
};
