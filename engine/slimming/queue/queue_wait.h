// The wait of Stop and WaitIdle: on a worker's flags, optionally handling the waiting
// thread's messages meanwhile.
#pragma once

#include <algorithm>
#include <optional>

#include "engine/slimming/queue/queue_worker_state.h"
#include "platform/messages.h"
#include "trimora/queue.h"
#include "trimora/result_codes.h"

// A pumping wait looks at the thread's messages at least this often.
inline constexpr auto kPumpSlice = std::chrono::milliseconds(20);

// S_OK once done() holds (read under ws.mutex), E_PENDING when the time-out passes first.
// A time-out of 0 only tests and never pumps, so no handler runs nested inside a quick check.
// With pump on, the thread's registered pump (if any) runs after every slice and once more
// before the wait returns, so events posted meanwhile are handled by then.
template <class Done>
HRESULT WaitWithMessagePump(WorkerState& ws, Done done, DWORD timeoutMs, bool pump)
{
    using Clock = WorkerState::Clock;
    if (timeoutMs == 0) {
        std::lock_guard lock(ws.mutex);
        return done() ? S_OK : E_PENDING;
    }
    std::optional<Clock::time_point> deadline;
    if (timeoutMs != kWaitForever)
        deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    plat::MessagePump* const messages = pump ? plat::CurrentThreadMessagePump() : nullptr;

    for (;;) {
        std::optional<Clock::time_point> until = deadline;
        if (messages)
            until = deadline ? std::min(*deadline, Clock::now() + kPumpSlice) : Clock::now() + kPumpSlice;
        const bool finished = ws.WaitUntil(until, done);
        if (messages)
            messages->Pump();
        if (finished)
            return S_OK;
        if (deadline && Clock::now() >= *deadline) {
            std::lock_guard lock(ws.mutex);
            return done() ? S_OK : E_PENDING;
        }
    }
}
