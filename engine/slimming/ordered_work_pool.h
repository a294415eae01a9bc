// Work that runs on a few threads while its results are taken in the order it was handed in.
//
// Each task has a work part, run on a pool thread (or at once on the calling thread when the
// pool has a single thread), and a finish part, always run on the calling thread in submission
// order. A budget bounds the cost of the tasks handed in and not yet finished: Submit first
// finishes the oldest tasks until the new one fits (a task costlier than the whole budget runs
// alone). Not itself thread-safe: one thread submits and finishes.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class OrderedWorkPool {
public:
    // threads 0 or 1: everything runs on the calling thread. May throw std::bad_alloc or
    // std::system_error; with fewer threads started than asked, the pool uses those it has.
    OrderedWorkPool(unsigned threads, uint64_t budget);
    ~OrderedWorkPool();  // Abandon()

    OrderedWorkPool(const OrderedWorkPool&) = delete;
    OrderedWorkPool& operator=(const OrderedWorkPool&) = delete;

    // work must not throw; it runs on a pool thread. finish runs here, later, in order.
    void Submit(uint64_t cost, std::function<void()> work, std::function<void()> finish);
    // Waits for every task and finishes them all in order.
    void FinishAll();
    // Drops the tasks not yet started, waits for the running ones, and finishes none.
    void Abandon() noexcept;

private:
    struct Task {
        uint64_t cost = 0;
        std::function<void()> work;
        std::function<void()> finish;
        bool done = false;
        bool started = false;
    };

    void Worker();
    // Waits for the oldest task and finishes it.
    void FinishOldest();

    uint64_t m_budget;
    uint64_t m_inFlight = 0;
    std::deque<std::unique_ptr<Task>> m_tasks;  // in submission order; owned and popped here
    std::mutex m_mutex;
    std::condition_variable m_workReady;
    std::condition_variable m_taskDone;
    std::deque<Task*> m_waiting;  // not yet started
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};
