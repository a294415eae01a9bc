// The event loop of the dialog without a toolkit: a registered inbox is the queue's notify
// target, and the thread's message pump hands the records waiting in it to the dialog's logic,
// also while the queue's Stop and WaitIdle wait.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "mailaddin/dialog/mail_trimora_dlg.h"
#include "trimora/program_support.h"

namespace trimora_mail {

class HeadlessEventLoop final : private trimora::IMessagePump {
public:
    // Called after each record the logic handled: a script's moment to press or uncheck.
    using RecordHook = std::function<void(CMailTrimoraDlg& dialog, const QueueEventRecord& record)>;

    // Registers the inbox and the pump of the calling thread; Valid() tells whether the inbox exists.
    HeadlessEventLoop();
    HeadlessEventLoop(const HeadlessEventLoop&) = delete;
    HeadlessEventLoop& operator=(const HeadlessEventLoop&) = delete;
    ~HeadlessEventLoop() override;

    bool Valid() const noexcept { return m_inbox != nullptr; }
    HWND Handle() const noexcept;
    // Refuses further records and drops the waiting ones.
    void Close() noexcept;
    bool Closed() const noexcept { return m_closed; }

    void Attach(CMailTrimoraDlg& dialog, RecordHook hook = {});
    // Hands records to the dialog until it ends. Without a record for the look interval it looks
    // at the dialog's queue: while items are still being slimmed it waits on, without a bound;
    // once none is (and no record came during one more interval) it gives up: false.
    bool RunUntilEnded(std::chrono::milliseconds look = std::chrono::seconds(1));
    // The same until done() holds after a record.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds look = std::chrono::seconds(1));

private:
    void Pump() override;
    // Waits for one record until deadline; false on time-out or once closed.
    bool DeliverOne(trimora::IQueueEventInbox::Clock::time_point deadline);

    std::unique_ptr<trimora::IQueueEventInbox> m_inbox;
    CMailTrimoraDlg* m_dialog = nullptr;
    RecordHook m_hook;
    bool m_closed = false;
};

}  // namespace trimora_mail
