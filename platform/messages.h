// Message targets in place of windows: a receiver registers a target and hands its handle to a
// sender, which posts messages to it from any thread. The engine's interfaces carry the handle
// as an HWND and convert it at their edge.
//
// A post never blocks and fails when the target is gone or closed. A message's payload is
// shared; a message that is never handled is dropped with its payload, so nothing it holds
// leaks. A thread that waits "pumping messages" calls the pump it registered for itself.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/types.h"

namespace plat {

// Names a registered target; None names none. Handles are never reused.
enum class TargetHandle : uintptr_t { None = 0 };

struct Message {
    UINT message = 0;
    uintptr_t wParam = 0;
    std::shared_ptr<const void> payload;
};

// What a receiver implements. Deliver runs on the posting thread, must not block, and answers
// false when it cannot take the message (closed).
class MessageTarget {
public:
    virtual ~MessageTarget() = default;
    virtual bool Deliver(Message message) = 0;
};

// A handle that stays valid until UnregisterMessageTarget or until the target is destroyed;
// handles are never reused.
TargetHandle RegisterMessageTarget(std::weak_ptr<MessageTarget> target);
void UnregisterMessageTarget(TargetHandle handle);
// false for None or an unknown handle, a destroyed target, or a refusal.
bool PostMessage(TargetHandle target, UINT message, uintptr_t wParam, std::shared_ptr<const void> payload);

// What a waiting thread calls to handle the messages meant for it.
class MessagePump {
public:
    virtual ~MessagePump() = default;
    virtual void Pump() = 0;
};

// Per thread; nullptr clears. The pump must outlive its registration.
void SetThreadMessagePump(MessagePump* pump) noexcept;
MessagePump* CurrentThreadMessagePump() noexcept;

// A first-in first-out target: the command-line driver's and the tests' receiver. As a pump
// it hands every waiting message to its handler.
class MessageInbox final : public MessageTarget, public MessagePump, public std::enable_shared_from_this<MessageInbox> {
public:
    using Handler = std::function<void(Message&)>;
    using Clock = std::chrono::steady_clock;

    // Registered at once; Handle() names it until it is closed or destroyed.
    static std::shared_ptr<MessageInbox> Create(Handler handler = {});
    ~MessageInbox() override;

    TargetHandle Handle() const noexcept { return m_handle; }
    bool Deliver(Message message) override;
    // The oldest message, waiting until deadline; none on time-out or once closed and empty.
    std::optional<Message> WaitNext(Clock::time_point deadline);
    // Hands every waiting message to handler in order; returns how many.
    size_t Drain(const Handler& handler);
    void Pump() override;  // Drain into the handler given to Create
    // Refuses further posts, unregisters and drops what is still waiting.
    void Close();
    size_t PendingCount() const;

private:
    explicit MessageInbox(Handler handler) : m_handler(std::move(handler)) {}

    Handler m_handler;
    TargetHandle m_handle = TargetHandle::None;
    mutable std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<Message> m_pending;
    bool m_closed = false;
};

}  // namespace plat
