// Turns the application queue's events into what the main view shows: status, log lines,
// report entries, row redraws, the completion caption; stops the queue when it runs idle
// unless processing is automatic. Every record is handed back to its queue.
#pragma once

#include "app/core/app_context.h"
#include "app/core/main_view/view_lists.h"
#include "app/core/main_view/view_sink.h"

namespace trimora_app {

inline constexpr UINT GuiQueueNotifyMessage = 0x9231;

class QueueEventRouter {
public:
    QueueEventRouter(const AppContext& context, ViewLists& lists, IViewSink& sink) noexcept
        : m_context(context), m_lists(lists), m_sink(sink)
    {}

    // Handles record and frees it through its queue; record is empty afterwards.
    void Handle(QueueEventPtr& record);

private:
    void AppendToReport(ITrimoraItem* item);

    const AppContext& m_context;
    // The count of the run under way: list changes (a drop while it works, an inner queue
    // filled) carry none and keep it shown.
    QueueProgress m_runProgress{};
    ViewLists& m_lists;
    IViewSink& m_sink;
};

}  // namespace trimora_app
