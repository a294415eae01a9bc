// The queue-event forwarder and the thread's message pump of include/trimora/program_support.h.
#include <mutex>

#include "engine/foundation/guarded_call.h"
#include "engine/slimming/queue/notify_target.h"
#include "platform/messages.h"
#include "trimora/program_support.h"

namespace trimora {

namespace {

// Registered as a message target; hands each queue record to the callback on the posting
// thread. Close waits for a delivery in progress, so none runs after it returns.
class ForwardingTarget final : public plat::MessageTarget {
public:
    explicit ForwardingTarget(std::function<void(QueueEventPtr)> deliver) : m_deliver(std::move(deliver)) {}

    bool Deliver(plat::Message message) override
    {
        if (!message.payload)
            return true;  // only queues post here; a message without a record is passed over
        // Held through the callback, which makes Close wait and lets only one posting thread
        // deliver at a time. The mutex is not recursive, so the callback must not close its own
        // forwarder.
        std::lock_guard lock(m_mutex);
        // Close has emptied the callback: the record is refused.
        if (!m_deliver)
            return false;
        m_deliver(std::static_pointer_cast<const QueueEventRecord>(std::move(message.payload)));
        return true;
    }

    void Close() noexcept
    {
        // Declared before the lock so that it is destroyed after the unlock: destructors of the
        // callback's captures then run without the mutex held.
        std::function<void(QueueEventPtr)> dropped;
        std::lock_guard lock(m_mutex);
        dropped.swap(m_deliver);
    }

private:
    std::mutex m_mutex;
    std::function<void(QueueEventPtr)> m_deliver;
};

class QueueEventForwarder final : public IQueueEventForwarder {
public:
    explicit QueueEventForwarder(std::shared_ptr<ForwardingTarget> target)
        : m_target(std::move(target)), m_handle(plat::RegisterMessageTarget(m_target))
    {}
    QueueEventForwarder(const QueueEventForwarder&) = delete;
    QueueEventForwarder& operator=(const QueueEventForwarder&) = delete;
    ~QueueEventForwarder() override { Close(); }

    HWND Handle() const noexcept override { return WindowOfTarget(m_handle); }

    void Close() noexcept override
    {
        // Makes a second call harmless, such as the destructor's after an explicit Close.
        if (m_handle == plat::TargetHandle::None)
            return;
        // Unregistering comes first, so that new posts stop finding the target. An exception is
        // swallowed because the target must still be closed below, which ends deliveries even when
        // unregistering failed.
        try {
            plat::UnregisterMessageTarget(m_handle);
        } catch (...) {
        }
        m_target->Close();
        m_handle = plat::TargetHandle::None;
    }

private:
    // Must stay declared before m_handle: members are initialised in this order, and the
    // registration reads m_target.
    std::shared_ptr<ForwardingTarget> m_target;
    plat::TargetHandle m_handle;
};

// Lets the platform call a pump that implements the engine's own interface. It keeps a bare
// pointer, so the pump must outlive its binding.
class PumpAdapter final : public plat::MessagePump {
public:
    void Bind(IMessagePump* pump) noexcept { m_pump = pump; }
    void Pump() override
    {
        if (m_pump)
            m_pump->Pump();
    }

private:
    IMessagePump* m_pump = nullptr;
};

}  // namespace

std::unique_ptr<IQueueEventForwarder> CreateQueueEventForwarder(std::function<void(QueueEventPtr)> deliver) noexcept
{
    if (!deliver)
        return nullptr;
    return GuardedCall(nullptr, [&]() -> std::unique_ptr<IQueueEventForwarder> {
        auto target = std::make_shared<ForwardingTarget>(std::move(deliver));
        auto forwarder = std::make_unique<QueueEventForwarder>(std::move(target));
        // Without a window handle queues could not post here. Returning destroys the forwarder,
        // whose destructor closes the target.
        if (forwarder->Handle() == nullptr)
            return nullptr;
        return forwarder;
    });
}

void SetThreadMessagePump(IMessagePump* pump) noexcept
{
    // The platform is handed this object's address, so it must outlast the call; each thread has
    // its own, and a later call rebinds it.
    thread_local PumpAdapter adapter;
    adapter.Bind(pump);
    // A null pump unregisters the adapter instead of leaving one that does nothing.
    plat::SetThreadMessagePump(pump ? &adapter : nullptr);
}

}  // namespace trimora
