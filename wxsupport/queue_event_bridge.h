// The message target of a window for queue events: records posted by the worker become events
// in the window's own event queue, handled on the UI thread in the order they were posted.
// Records still waiting when the bridge is detached are dropped with the references they hold.
#pragma once

#include <wx/event.h>

#include <memory>

#include "trimora/program_support.h"

namespace wxsupport {

class QueueRecordEvent final : public wxEvent {
public:
    explicit QueueRecordEvent(QueueEventPtr record);
    wxEvent* Clone() const override { return new QueueRecordEvent(*this); }
    wxEventCategory GetEventCategory() const override { return wxEVT_CATEGORY_THREAD; }

    // Hands the record over; the event holds none afterwards.
    QueueEventPtr TakeRecord() noexcept { return std::move(m_record); }

private:
    QueueEventPtr m_record;
};

wxDECLARE_EVENT(EVT_QUEUE_RECORD, QueueRecordEvent);

class QueueEventBridge {
public:
    // Posts to target until Detach; null Handle() when no target could be registered.
    explicit QueueEventBridge(wxEvtHandler& target);
    QueueEventBridge(const QueueEventBridge&) = delete;
    QueueEventBridge& operator=(const QueueEventBridge&) = delete;
    ~QueueEventBridge() { Detach(); }

    HWND Handle() const noexcept { return m_forwarder ? m_forwarder->Handle() : nullptr; }
    // No record reaches the target afterwards; those still waiting in its queue are dropped.
    void Detach() noexcept;

private:
    wxEvtHandler& m_target;
    std::unique_ptr<trimora::IQueueEventForwarder> m_forwarder;
};

}  // namespace wxsupport
