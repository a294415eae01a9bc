/*
 * Takes records from the queue event inbox and hands them one at a time to the attached dialog,
 * then to an optional hook. The run loops and Pump all go through DeliverOne, which delivers
 * nothing once the loop is closed or while no dialog is attached. Attach therefore has to come
 * before a run.
 */
#include "mailaddin/dialog/headless_event_loop.h"

namespace trimora_mail {

using Clock = trimora::IQueueEventInbox::Clock;

HeadlessEventLoop::HeadlessEventLoop() : m_inbox(trimora::CreateQueueEventInbox())
{
    trimora::SetThreadMessagePump(this);
}

HeadlessEventLoop::~HeadlessEventLoop()
{
    // The thread lets go of the pump before the inbox closes, so it keeps no pointer to a
    // destroyed object.
    trimora::SetThreadMessagePump(nullptr);
    Close();
}

HWND HeadlessEventLoop::Handle() const noexcept { return m_inbox && !m_closed ? m_inbox->Handle() : nullptr; }

void HeadlessEventLoop::Close() noexcept
{
    if (m_inbox)
        m_inbox->Close();
    m_closed = true;
}

void HeadlessEventLoop::Attach(CMailTrimoraDlg& dialog, RecordHook hook)
{
    m_dialog = &dialog;
    m_hook = std::move(hook);
}

bool HeadlessEventLoop::RunUntilEnded(std::chrono::milliseconds look)
{
    return RunUntil([this] { return m_dialog && m_dialog->Ended(); }, look);
}

bool HeadlessEventLoop::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds look)
{
    while (!done()) {
        if (DeliverOne(Clock::now() + look))
            continue;
        // No further record can arrive here, so done() has the last word.
        if (m_closed || !m_dialog)
            return done();
        if (m_dialog->QueueWorking())
            continue;
        // The worker marks itself idle just before it posts that: one more interval for it.
        if (!DeliverOne(Clock::now() + look))
            return done();
    }
    return true;
}

void HeadlessEventLoop::Pump()
{
    // A deadline of now drains the waiting records instead of waiting for new ones.
    while (DeliverOne(Clock::now())) {
    }
}

bool HeadlessEventLoop::DeliverOne(Clock::time_point deadline)
{
    if (!m_inbox || m_closed || !m_dialog)
        return false;
    QueueEventPtr record = m_inbox->WaitNext(deadline);
    if (!record)
        return false;
    // The hook sees the record after the logic handed its copy back.
    const QueueEventPtr seen = record;
    m_dialog->OnQueueEvent(std::move(record));
    if (m_hook)
        m_hook(*m_dialog, *seen);
    return true;
}

}  // namespace trimora_mail
