/*
 * Sets and clears the flags under one mutex, waking the waiters when one is set, and settles
 * whether the worker thread is joined or let go. Join and Detach first wait for the creation
 * result, so they touch the thread object only once it is stored.
 */
#include "engine/slimming/queue/queue_worker_state.h"

WorkerState::~WorkerState()
{
    if (!thread.joinable())
        return;
    // A thread that joins itself gets an exception, which would end the program when thrown out of
    // a destructor.
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach();
    else
        thread.join();  // the worker has dropped its copy: it is returning
}

void WorkerState::Set(Flag flag)
{
    {
        std::lock_guard lock(mutex);
        this->*flag = true;
    }
    changed.notify_all();
}

void WorkerState::Reset(Flag flag)
{
    // Nobody is notified, because the waits are for flags that become true.
    std::lock_guard lock(mutex);
    this->*flag = false;
}

bool WorkerState::Is(Flag flag)
{
    std::lock_guard lock(mutex);
    return this->*flag;
}

void WorkerState::WakeForWork()
{
    {
        std::lock_guard lock(mutex);
        idle = false;
        wake = true;
    }
    changed.notify_all();
}

void WorkerState::MarkWorkerThread()
{
    std::lock_guard lock(mutex);
    id = std::this_thread::get_id();
}

bool WorkerState::IsWorkerThread()
{
    std::lock_guard lock(mutex);
    return id == std::this_thread::get_id();
}

bool WorkerState::Join()
{
    if (IsWorkerThread())
        return false;
    if (!created.get())
        return true;
    std::lock_guard lock(threadMutex);
    // The second of two callers finds the thread already joined and also returns true.
    if (thread.joinable())
        thread.join();
    return true;
}

void WorkerState::Detach()
{
    // On the worker itself the destructor lets it go once its last copy is dropped.
    if (IsWorkerThread() || !created.get())
        return;
    std::lock_guard lock(threadMutex);
    if (thread.joinable())
        thread.detach();
}
