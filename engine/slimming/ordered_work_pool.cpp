/*
 * Runs tasks on worker threads and finishes them in order on the submitting thread. m_tasks owns
 * the tasks and is used only by that thread; workers reach a task through the raw pointer in
 * m_waiting. m_mutex guards m_waiting, m_stopping and the started and done flags, by which Abandon
 * and FinishOldest know when a task may be destroyed.
 */
#include "engine/slimming/ordered_work_pool.h"

#include <system_error>

OrderedWorkPool::OrderedWorkPool(unsigned threads, uint64_t budget) : m_budget(budget)
{
    if (threads <= 1)
        return;
    m_threads.reserve(threads);
    try {
        for (unsigned i = 0; i < threads; ++i)
            m_threads.emplace_back([this] { Worker(); });
    } catch (const std::system_error&) {
        // Fewer threads than asked (none at all means the calling thread does the work).
    }
}

OrderedWorkPool::~OrderedWorkPool()
{
    // Empties m_waiting, so that workers woken below find nothing to do and return; a thread
    // destroyed unjoined would end the process.
    Abandon();
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_workReady.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

void OrderedWorkPool::Submit(uint64_t cost, std::function<void()> work, std::function<void()> finish)
{
    // With a budget of 100 and tasks of 60 and 30 in flight, a cost of 20 makes 110, so the 60 is
    // finished first and the new total is 50.
    while (!m_tasks.empty() && m_inFlight + cost > m_budget)
        FinishOldest();
    auto task = std::make_unique<Task>();
    task->cost = cost;
    task->work = std::move(work);
    task->finish = std::move(finish);
    if (m_threads.empty()) {
        task->work();
        task->finish();
        return;
    }
    Task* raw = task.get();
    m_tasks.push_back(std::move(task));
    m_inFlight += cost;
    {
        std::lock_guard lock(m_mutex);
        m_waiting.push_back(raw);
    }
    m_workReady.notify_one();
}

void OrderedWorkPool::FinishAll()
{
    while (!m_tasks.empty())
        FinishOldest();
}

void OrderedWorkPool::Abandon() noexcept
{
    std::unique_lock lock(m_mutex);
    m_waiting.clear();
    m_taskDone.wait(lock, [this] {
        for (const std::unique_ptr<Task>& task : m_tasks)
            if (task->started && !task->done)
                return false;
        return true;
    });
    lock.unlock();
    m_tasks.clear();
    m_inFlight = 0;
}

void OrderedWorkPool::FinishOldest()
{
    Task& oldest = *m_tasks.front();
    {
        std::unique_lock lock(m_mutex);
        m_taskDone.wait(lock, [&] { return oldest.done; });
    }
    // Taken off the queue and the budget before finish runs, so that the counts already agree if
    // finish throws or submits more work.
    std::unique_ptr<Task> task = std::move(m_tasks.front());
    m_tasks.pop_front();
    m_inFlight -= task->cost;
    task->finish();
}

void OrderedWorkPool::Worker()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_workReady.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
        if (m_waiting.empty())
            return;
        Task* task = m_waiting.front();
        m_waiting.pop_front();
        task->started = true;
        lock.unlock();
        task->work();
        lock.lock();
        task->done = true;
        m_taskDone.notify_all();
    }
}
