#include "platform/messages.h"

#include <unordered_map>

namespace plat {

namespace {

// Handles are numbers counted up from 1 and never handed out twice, so a stale handle can
// only miss, never reach a newer target.
class TargetRegistry {
public:
    TargetHandle Add(std::weak_ptr<MessageTarget> target)
    {
        std::lock_guard lock(m_mutex);
        const uintptr_t number = m_next++;
        m_targets.emplace(number, std::move(target));
        return TargetHandle{number};
    }

    void Remove(TargetHandle handle)
    {
        std::weak_ptr<MessageTarget> dropped;  // released after the lock
        std::lock_guard lock(m_mutex);
        const auto found = m_targets.find(static_cast<uintptr_t>(handle));
        if (found == m_targets.end())
            return;
        dropped = std::move(found->second);
        m_targets.erase(found);
    }

    std::weak_ptr<MessageTarget> Find(TargetHandle handle)
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_targets.find(static_cast<uintptr_t>(handle));
        if (found == m_targets.end())
            return {};
        return found->second;
    }

private:
    std::mutex m_mutex;
    std::unordered_map<uintptr_t, std::weak_ptr<MessageTarget>> m_targets;
    uintptr_t m_next = 1;
};

TargetRegistry& Registry()
{
    static TargetRegistry registry;
    return registry;
}

thread_local MessagePump* t_pump = nullptr;

}  // namespace

TargetHandle RegisterMessageTarget(std::weak_ptr<MessageTarget> target)
{
    try {
        return Registry().Add(std::move(target));
    } catch (...) {
        return TargetHandle::None;
    }
}

void UnregisterMessageTarget(TargetHandle handle)
{
    if (handle != TargetHandle::None)
        Registry().Remove(handle);
}

bool PostMessage(TargetHandle target, UINT message, uintptr_t wParam, std::shared_ptr<const void> payload)
{
    if (target == TargetHandle::None)
        return false;
    std::shared_ptr<MessageTarget> receiver;
    try {
        // Locked outside the registry's lock: Deliver may take the receiver's own locks, and a
        // receiver destroyed meanwhile simply fails to lock.
        receiver = Registry().Find(target).lock();
    } catch (...) {
        return false;
    }
    if (!receiver)
        return false;
    return receiver->Deliver(Message{message, wParam, std::move(payload)});
}

void SetThreadMessagePump(MessagePump* pump) noexcept { t_pump = pump; }

MessagePump* CurrentThreadMessagePump() noexcept { return t_pump; }

std::shared_ptr<MessageInbox> MessageInbox::Create(Handler handler)
{
    // The constructor is private, so make_shared cannot reach it.
    std::shared_ptr<MessageInbox> inbox(new MessageInbox(std::move(handler)));
    inbox->m_handle = RegisterMessageTarget(inbox);
    return inbox;
}

MessageInbox::~MessageInbox() { UnregisterMessageTarget(m_handle); }

bool MessageInbox::Deliver(Message message)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return false;
        try {
            m_pending.push_back(std::move(message));
        } catch (...) {
            return false;
        }
    }
    m_arrived.notify_all();
    return true;
}

std::optional<Message> MessageInbox::WaitNext(Clock::time_point deadline)
{
    std::unique_lock lock(m_mutex);
    m_arrived.wait_until(lock, deadline, [this] { return !m_pending.empty() || m_closed; });
    if (m_pending.empty())
        return std::nullopt;
    Message next = std::move(m_pending.front());
    m_pending.pop_front();
    return next;
}

size_t MessageInbox::Drain(const Handler& handler)
{
    size_t handled = 0;
    for (;;) {
        Message next;
        {
            std::lock_guard lock(m_mutex);
            if (m_pending.empty())
                return handled;
            next = std::move(m_pending.front());
            m_pending.pop_front();
        }
        // Outside the lock: a handler may post to this inbox or close it.
        if (handler)
            handler(next);
        ++handled;
    }
}

void MessageInbox::Pump() { Drain(m_handler); }

void MessageInbox::Close()
{
    std::deque<Message> dropped;  // payloads released after the lock
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        dropped.swap(m_pending);
    }
    // The handle keeps its value (handles are never reused), so Handle() needs no lock.
    UnregisterMessageTarget(m_handle);
    m_arrived.notify_all();
}

size_t MessageInbox::PendingCount() const
{
    std::lock_guard lock(m_mutex);
    return m_pending.size();
}

}  // namespace plat
