// Message targets in place of windows: a receiver registers a target and hands its HWND to a
// sender, which posts messages to it from any thread.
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

// The engine library exports the message targets, so that a program linking it registers its
// receivers in the same table the engine posts to.
#define PLAT_MESSAGES_API __attribute__((visibility("default")))

namespace plat {

struct Message {
    UINT message = 0;
    uintptr_t wParam = 0;
    std::shared_ptr<const void> payload;
};

// What a receiver implements. Deliver runs on the posting thread, must not block, and answers
// false when it cannot take the message (closed).
class PLAT_MESSAGES_API MessageTarget {
public:
    virtual ~MessageTarget() = default;
    virtual bool Deliver(Message message) = 0;
};

// A handle that stays valid until UnregisterMessageTarget or until the target is destroyed;
// handles are never reused.
PLAT_MESSAGES_API HWND RegisterMessageTarget(std::weak_ptr<MessageTarget> target);
PLAT_MESSAGES_API void UnregisterMessageTarget(HWND handle);
// false for a NULL or unknown handle, a destroyed target, or a refusal.
PLAT_MESSAGES_API bool PostMessage(HWND target, UINT message, uintptr_t wParam, std::shared_ptr<const void> payload);

// What a waiting thread calls to handle the messages meant for it.
class PLAT_MESSAGES_API MessagePump {
public:
    virtual ~MessagePump() = default;
    virtual void Pump() = 0;
};

// Per thread; NULL clears. The pump must outlive its registration.
PLAT_MESSAGES_API void SetThreadMessagePump(MessagePump* pump) noexcept;
PLAT_MESSAGES_API MessagePump* CurrentThreadMessagePump() noexcept;

// A first-in first-out target: the command-line driver's and the tests' receiver. As a pump
// it hands every waiting message to its handler.
class PLAT_MESSAGES_API MessageInbox final : public MessageTarget, public MessagePump, public std::enable_shared_from_this<MessageInbox> {
public:
    using Handler = std::function<void(Message&)>;
    using Clock = std::chrono::steady_clock;

    // Registered at once; Handle() names it until it is closed or destroyed.
    static std::shared_ptr<MessageInbox> Create(Handler handler = {});
    ~MessageInbox() override;

    HWND Handle() const noexcept { return m_handle; }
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
    HWND m_handle = nullptr;
    mutable std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<Message> m_pending;
    bool m_closed = false;
};

}  // namespace plat
