// A recording receiver of queue events: a message inbox whose posted records the test thread
// collects in order.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "engine/slimming/queue/notify_target.h"
#include "platform/messages.h"
#include "support/hang_deadline.h"
#include "trimora/queue.h"

namespace testsupport {

// The cast is unchecked, so the message must carry a queue event record. The result shares
// ownership with the payload and outlives the message.
inline QueueEventPtr RecordOf(const plat::Message& message)
{
    return std::static_pointer_cast<const QueueEventRecord>(message.payload);
}

class EventRecorder {
public:
    using Events = std::vector<QueueEventPtr>;

    EventRecorder() : m_inbox(plat::MessageInbox::Create()) {}

    HWND Handle() const { return WindowOfTarget(m_inbox->Handle()); }
    plat::MessageInbox& Inbox() { return *m_inbox; }

    // Collects posted records until done(events) holds; false when the time-out passes first.
    bool WaitFor(const std::function<bool(const Events&)>& done,
                 std::chrono::seconds timeout = testsupport::kHangDeadline)
    {
        // One fixed deadline covers the whole wait, so a stream of unrelated events cannot extend
        // it.
        const auto deadline = plat::MessageInbox::Clock::now() + timeout;
        // Events already collected are tested first, so an old one can satisfy the wait at once.
        // Call Forget() before waiting for a repeat.
        while (!done(m_events)) {
            std::optional<plat::Message> next = m_inbox->WaitNext(deadline);
            if (!next)
                return false;
            // The record stays in m_events even if the wait later times out.
            m_events.push_back(RecordOf(*next));
        }
        return true;
    }
    bool WaitForCode(DWORD code)
    {
        return WaitFor([code](const Events& events) {
            for (const QueueEventPtr& e : events)
                if (e->code == code)
                    return true;
            return false;
        });
    }

    Events& Recorded() { return m_events; }
    // Covers only what a wait has taken from the inbox; records still queued there are missing.
    std::vector<DWORD> Codes() const
    {
        std::vector<DWORD> codes;
        for (const QueueEventPtr& e : m_events)
            codes.push_back(e->code);
        return codes;
    }
    // Drops collected records only. Those still in the inbox turn up in the next wait that has to
    // read it.
    void Forget() { m_events.clear(); }

private:
    std::shared_ptr<plat::MessageInbox> m_inbox;
    Events m_events;
};

}  // namespace testsupport
