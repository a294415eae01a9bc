#include "platform/thread_pool.h"

#include <algorithm>
#include <system_error>

namespace plat {

ThreadPool::~ThreadPool() { Shutdown(); }

bool ThreadPool::Post(std::function<void()>&& task, unsigned workers) noexcept
{
    if (!task)
        return false;
    try {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return false;
        const size_t wanted = std::clamp(workers, 1u, kMostWorkers);
        while (m_workers.size() < wanted) {
            try {
                m_workers.emplace_back([this] { Worker(); });
                ++m_started;
            } catch (const std::system_error&) {
                break;  // the ones there are take the work
            }
        }
        if (m_workers.empty())
            return false;
        m_tasks.push_back(std::move(task));
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_taskReady.notify_one();
    return true;
}

void ThreadPool::Shutdown() noexcept
{
    std::vector<std::thread> workers;
    std::list<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        workers.swap(m_workers);
        dropped.swap(m_tasks);
    }
    m_taskReady.notify_all();
    dropped.clear();  // outside the lock: a task's captures may post again, and are refused
    const std::thread::id self = std::this_thread::get_id();
    for (std::thread& worker : workers) {
        if (worker.get_id() == self)
            worker.detach();  // the process is ending from inside a task of this pool
        else
            worker.join();
    }
}

unsigned ThreadPool::Workers() const noexcept
{
    std::lock_guard lock(m_mutex);
    return static_cast<unsigned>(m_workers.size());
}

unsigned ThreadPool::StartedThreads() const noexcept
{
    std::lock_guard lock(m_mutex);
    return m_started;
}

void ThreadPool::Worker() noexcept
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_taskReady.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
        if (m_stopping)
            return;
        std::function<void()> task = std::move(m_tasks.front());
        m_tasks.pop_front();
        lock.unlock();
        try {
            task();
        } catch (...) {
            // A task's failure is its own; the worker stays.
        }
        task = nullptr;  // its captures go before the lock is taken again
        lock.lock();
    }
}

namespace {

// Holds the pool without ever destroying it.
union ImmortalPool {
    ImmortalPool() noexcept : pool() {}
    ~ImmortalPool() {}
    ThreadPool pool;
};

struct ShutdownAtExit {
    ThreadPool& pool;
    ~ShutdownAtExit() { pool.Shutdown(); }
};

}  // namespace

ThreadPool& ProcessThreadPool() noexcept
{
    static ImmortalPool holder;
    // Made after the pool, so it runs first at exit (or when the library is unloaded): the workers
    // are joined while their code is still mapped.
    static ShutdownAtExit shutdown{holder.pool};
    return holder.pool;
}

}  // namespace plat
