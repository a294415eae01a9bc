// The queue-event inbox of include/trimora/program_support.h over a platform message inbox.
#include "trimora/program_support.h"

#include "engine/foundation/guarded_call.h"
#include "engine/slimming/queue/notify_target.h"
#include "platform/messages.h"

namespace trimora {

namespace {

class QueueEventInbox final : public IQueueEventInbox {
public:
    explicit QueueEventInbox(std::shared_ptr<plat::MessageInbox> inbox) : m_inbox(std::move(inbox)) {}
    QueueEventInbox(const QueueEventInbox&) = delete;
    QueueEventInbox& operator=(const QueueEventInbox&) = delete;
    ~QueueEventInbox() override { Close(); }

    HWND Handle() const noexcept override { return WindowOfTarget(m_inbox->Handle()); }

    QueueEventPtr WaitNext(Clock::time_point deadline) noexcept override
    {
        return GuardedCall(nullptr, [&]() -> QueueEventPtr {
            // Only queues post to targets the engine registered, and a queue's payload is
            // always its event record; a message without one is passed over.
            while (std::optional<plat::Message> next = m_inbox->WaitNext(deadline)) {
                if (next->payload)
                    return std::static_pointer_cast<const QueueEventRecord>(std::move(next->payload));
            }
            return nullptr;
        });
    }

    void Close() noexcept override
    {
        try {
            m_inbox->Close();
        } catch (...) {
        }
    }

private:
    std::shared_ptr<plat::MessageInbox> m_inbox;
};

}  // namespace

std::unique_ptr<IQueueEventInbox> CreateQueueEventInbox() noexcept
{
    return GuardedCall(nullptr, [&]() -> std::unique_ptr<IQueueEventInbox> {
        std::shared_ptr<plat::MessageInbox> inbox = plat::MessageInbox::Create();
        if (inbox->Handle() == plat::TargetHandle::None)
            return nullptr;
        return std::make_unique<QueueEventInbox>(std::move(inbox));
    });
}

}  // namespace trimora
