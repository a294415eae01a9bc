// Worker threads kept for as long as their owner lives, so that work of many files reuses the
// same few threads (and the allocator's per-thread arenas with them) instead of starting new ones.
#pragma once

#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace plat {

class ThreadPool {
public:
    // At most this many workers, whatever is asked.
    static constexpr unsigned kMostWorkers = 64;

    ThreadPool() noexcept = default;
    ~ThreadPool();  // Shutdown()

    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Hands task to a worker, first starting workers until there are `workers` of them (at most
    // kMostWorkers; they are never fewer than before). The task runs once, on a worker, unless
    // Shutdown drops it first. False when no worker can take it (none could be started, or the
    // pool is shut down): the task is dropped, and the caller does the work itself. A task must not
    // wait for another task of the pool that may not have started. Thread-safe.
    bool Post(std::function<void()>&& task, unsigned workers) noexcept;

    // Drops the tasks not started, waits for the running ones and joins the workers (a worker that
    // calls this is left to end on its own). Posts fail from then on. Thread-safe.
    void Shutdown() noexcept;

    unsigned Workers() const noexcept;
    // How many threads the pool has started in all.
    unsigned StartedThreads() const noexcept;

private:
    void Worker() noexcept;

    mutable std::mutex m_mutex;
    std::condition_variable m_taskReady;
    // A list: once emptied it holds no memory, so the never-destroyed process pool leaves none
    // behind when its library is unloaded.
    std::list<std::function<void()>> m_tasks;
    std::vector<std::thread> m_workers;
    unsigned m_started = 0;
    bool m_stopping = false;
};

// The process's pool: started on first use, shut down when the process exits or the library that
// holds it is unloaded. The object itself is never destroyed, so a Post during that exit fails
// instead of touching a destroyed pool.
ThreadPool& ProcessThreadPool() noexcept;

}  // namespace plat
