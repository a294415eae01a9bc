#include "app/core/main_view/queue_event_router.h"

#include "app/core/display_text.h"
#include "app/core/strings.h"

namespace trimora_app {

namespace {

std::string FileLine(std::string_view format, ITrimoraItem* item)
{
    const std::u16string path = item ? item->GetOriginalFileName() : std::u16string{};
    return ReplaceFirst(format, "%s", DisplayText(FileNamePart(path)));
}

// The reason of a failed item, for the line after its end line; empty for the others.
std::string FailureLine(ITrimoraItem* item)
{
    const std::u16string reason = item ? item->GetFailureReason() : std::u16string{};
    if (reason.empty())
        return {};
    return FileLine(texts::kLogFailureReason, item) + "：" + DisplayText(reason);
}

}  // namespace

void QueueEventRouter::Handle(QueueEventPtr& record)
{
    if (!record)
        return;
    const QueueEventRecord& event = *record;
    const DWORD code = event.code & 0xFFF;
    ITrimoraItem* item = event.item.Get();
    m_lists.shownPaths.Follow(event.queue.Get(), item);
    if (code > 0x80)
        m_runProgress = QueueProgress{event.current, event.total};  // 0/0 once the run ends
    if (ITrimoraQueue* app = m_context.Queue()) {
        const bool listChange = code < EventWorkerStarting;
        m_sink.SetStatus(ComposeStatus({}, code > 0x80 || listChange ? &m_runProgress : nullptr, *app));
    }
    switch (code) {
    case EventItemStatus: m_sink.RedrawItem(item); break;
    case EventItemDone:
        m_sink.WriteLog(FileLine(texts::kLogFileDone, item));
        if (const std::string why = FailureLine(item); !why.empty())
            m_sink.WriteLog(why);
        AppendToReport(item);
        break;
    case EventFolderBegin:
        m_sink.WriteLog(FileLine(texts::kLogFolderBegin, item));
        m_sink.RedrawItem(item);
        break;
    case EventFolderDone:
        m_sink.WriteLog(FileLine(texts::kLogFolderDone, item));
        if (const std::string why = FailureLine(item); !why.empty())
            m_sink.WriteLog(why);
        AppendToReport(item);
        break;
    case EventQueueIdle & 0xFFF:
        if (!m_context.IsAutoQueue())
            m_sink.StopQueue(event.queue.Get());
        m_sink.WriteLog(texts::kLogAllDone);
        if (event.queue && event.queue->GetCount() != 0)
            m_sink.ShowCaption(texts::kCaptionAllDone, texts::kCaptionAllDoneDescription,
                               texts::kCaptionInformationTitle);
        break;
    default: break;
    }
    if (event.code == EventWorkerRunning)
        m_sink.WriteLog(texts::kLogWorkerRunning);
    if (const ComPtr<ITrimoraQueue> queue = event.queue)
        queue->FreeEventRecord(record);
    record.reset();
}

void QueueEventRouter::AppendToReport(ITrimoraItem* item)
{
    ITrimoraQueue* report = m_lists.report.Get();
    if (item && report) {
        int32_t found = -1;
        if (report->Insert(item, -1, InsertIfNotFound, &found) >= 0)
            m_sink.AppendReport(item);
        m_sink.SetRowCount(ListId::Report, report->GetCount());
    }
    m_sink.RedrawItem(item);
}

}  // namespace trimora_app
