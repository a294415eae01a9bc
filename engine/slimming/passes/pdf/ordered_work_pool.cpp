/*
 * Runs the work parts on borrowed threads while the submitting thread runs the finish parts in
 * order. That thread alone touches m_tasks, which owns the tasks; Shared, under its mutex, holds
 * raw pointers to those not yet started. A task is freed only once it is done or can no longer be
 * picked up, so helpers never follow a dangling pointer.
 */
#include "engine/slimming/passes/pdf/ordered_work_pool.h"

#include <algorithm>

OrderedWorkPool::OrderedWorkPool(unsigned threads, uint64_t budget, Runner* run)
    : m_threads(threads), m_budget(budget), m_run(run), m_shared(std::make_shared<Shared>())
{}

OrderedWorkPool::~OrderedWorkPool() { Abandon(); }

void OrderedWorkPool::Submit(uint64_t cost, std::function<void()> work, std::function<void()> finish)
{
    // With a budget of 100 and 80 in flight, a cost of 30 finishes the oldest tasks until at most
    // 70 remain.
    while (!m_tasks.empty() && m_inFlight + cost > m_budget)
        FinishOldest();
    auto task = std::make_unique<Task>();
    task->cost = cost;
    task->work = std::move(work);
    task->finish = std::move(finish);
    if (m_threads <= 1 || !m_run) {
        task->work();
        task->finish();
        return;
    }
    // Captures the shared block, not the pool, since a helper may start after the pool is
    // destroyed.
    std::function<void()> helper = [shared = m_shared] { Help(*shared); };
    Task* raw = task.get();
    m_tasks.push_back(std::move(task));
    m_inFlight += cost;
    bool another = false;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->waiting.push_back(raw);
        if (m_shared->helpers < m_threads) {
            ++m_shared->helpers;
            another = true;
        }
    }
    if (another && !m_run(std::move(helper))) {
        std::lock_guard lock(m_shared->mutex);
        --m_shared->helpers;  // the task waits for a helper already there, or for FinishOldest
    }
}

void OrderedWorkPool::FinishAll()
{
    while (!m_tasks.empty())
        FinishOldest();
}

bool OrderedWorkPool::FinishNext()
{
    if (m_tasks.empty())
        return false;
    FinishOldest();
    return true;
}

void OrderedWorkPool::Abandon() noexcept
{
    std::unique_lock lock(m_shared->mutex);
    // Cleared before the wait, so helpers cannot start another task while the running ones end.
    m_shared->waiting.clear();
    m_shared->taskDone.wait(lock, [this] {
        for (const std::unique_ptr<Task>& task : m_tasks)
            if (task->started && !task->done)
                return false;
        return true;
    });
    lock.unlock();
    m_tasks.clear();
    m_inFlight = 0;
}

void OrderedWorkPool::Help(Shared& shared) noexcept
{
    std::unique_lock lock(shared.mutex);
    while (!shared.waiting.empty()) {
        Task* task = shared.waiting.front();
        shared.waiting.pop_front();
        task->started = true;
        lock.unlock();
        task->work();
        lock.lock();
        task->done = true;  // from here on the task may be gone
        shared.taskDone.notify_all();
    }
    // Still under the lock that saw waiting empty, so Submit never counts a helper that would miss
    // its new task.
    --shared.helpers;
}

void OrderedWorkPool::FinishOldest()
{
    Task& oldest = *m_tasks.front();
    {
        std::unique_lock lock(m_shared->mutex);
        if (!oldest.started) {
            // No helper has taken it (all busy, or none could be had): waiting would only idle.
            std::deque<Task*>& waiting = m_shared->waiting;
            // Taken out of waiting under the lock, or a helper would run the same work again.
            if (const auto found = std::find(waiting.begin(), waiting.end(), &oldest); found != waiting.end())
                waiting.erase(found);
            oldest.started = true;
            lock.unlock();
            oldest.work();
            lock.lock();
            oldest.done = true;
        }
        m_shared->taskDone.wait(lock, [&] { return oldest.done; });
    }
    // Popped and its cost returned before finish runs, so the pool stays consistent if finish
    // throws.
    std::unique_ptr<Task> task = std::move(m_tasks.front());
    m_tasks.pop_front();
    m_inFlight -= task->cost;
    task->finish();
}
