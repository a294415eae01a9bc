// What a queue and its worker thread share: the wake, idle and exited flags under one mutex,
// the thread object and the worker's id.
#pragma once

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

struct WorkerState {
    using Clock = std::chrono::steady_clock;
    using Flag = bool WorkerState::*;

    WorkerState() : created(createdPromise.get_future().share()) {}
    WorkerState(const WorkerState&) = delete;
    WorkerState& operator=(const WorkerState&) = delete;
    // Joins a thread nobody joined, unless this runs on that thread itself (the worker held the
    // last copy), where it can only let it go.
    ~WorkerState();

    void Set(Flag flag);
    void Reset(Flag flag);
    bool Is(Flag flag);
    // Insert's step: there is work again, so the queue is no longer idle.
    void WakeForWork();
    // Waits until pred holds (called under the mutex) or the deadline passes (none: for ever).
    template <class Pred>
    bool WaitUntil(std::optional<Clock::time_point> deadline, Pred pred)
    {
        std::unique_lock lock(mutex);
        if (!deadline) {
            changed.wait(lock, pred);
            return true;
        }
        return changed.wait_until(lock, *deadline, pred);
    }

    // Set by the worker as its first act; default (no thread) until then.
    void MarkWorkerThread();
    bool IsWorkerThread();

    // Waits for the creation to finish, then joins the thread once it has ended. False on the
    // worker itself.
    bool Join();
    // Lets a worker that is still running go on alone; it keeps what it needs alive.
    void Detach();

    std::mutex mutex;
    std::condition_variable changed;
    bool wake = false;
    bool idle = false;
    bool exited = false;
    std::thread::id id;

    // Written once by Start before it fulfils created; touched by others only after that.
    std::thread thread;
    std::mutex threadMutex;  // Join and Detach from several threads
    std::promise<bool> createdPromise;
    std::shared_future<bool> created;  // true: thread stored; false: creation failed
};
