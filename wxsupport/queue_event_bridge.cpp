#include "wxsupport/queue_event_bridge.h"

#include <wx/app.h>

namespace wxsupport {

wxDEFINE_EVENT(EVT_QUEUE_RECORD, QueueRecordEvent);

QueueRecordEvent::QueueRecordEvent(QueueEventPtr record) : wxEvent(0, EVT_QUEUE_RECORD), m_record(std::move(record)) {}

QueueEventBridge::QueueEventBridge(wxEvtHandler& target) : m_target(target)
{
    wxEvtHandler* handler = &target;
    m_forwarder = trimora::CreateQueueEventForwarder(
        [handler](QueueEventPtr record) { handler->QueueEvent(new QueueRecordEvent(std::move(record))); });
}

void QueueEventBridge::Detach() noexcept
{
    if (!m_forwarder)
        return;
    m_forwarder->Close();
    m_forwarder.reset();
    // Only record events are queued on the target from other threads; the rest of its queue
    // belongs to the UI thread and is dropped with the window anyway.
    m_target.DeletePendingEvents();
    // Dropping the events leaves the handler listed as having some.
    if (wxTheApp)
        wxTheApp->RemovePendingEventHandler(&m_target);
}

}  // namespace wxsupport
