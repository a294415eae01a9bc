// What the core asks of the program's main view; the toolkit layer implements it.
#pragma once

#include <string>
#include <string_view>

#include "app/core/main_view/status_texts.h"
#include "trimora/queue.h"

namespace trimora_app {

enum class ListId { Targets, Report };

class IViewSink {
public:
    virtual void SetStatus(const StatusLine& line) = 0;
    virtual void WriteLog(std::string_view line) = 0;
    // item was appended to the report list (which now has count rows).
    virtual void AppendReport(ITrimoraItem* item) = 0;
    virtual void SetRowCount(ListId list, int32_t count) = 0;
    virtual void RedrawItem(ITrimoraItem* item) = 0;
    // An empty text hides the caption bar.
    virtual void ShowCaption(std::string_view text, std::string_view description, std::string_view title) = 0;
    // The queue is to stop (the view stops it with its own pumped wait).
    virtual void StopQueue(ITrimoraQueue* queue) = 0;

protected:
    ~IViewSink() = default;
};

}  // namespace trimora_app
