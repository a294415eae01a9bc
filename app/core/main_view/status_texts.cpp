#include "app/core/main_view/status_texts.h"

#include "app/core/display_text.h"
#include "app/core/strings.h"

namespace trimora_app {

std::string StateTextOf(ITrimoraQueue& queue)
{
    int32_t waiting = 0;
    queue.SelectByStatus(StatusReady | StatusProcessing, nullptr, &waiting);
    if (waiting == 0)
        return std::string(texts::kStateEmpty);
    return std::string(queue.IsRunning() ? texts::kStateRunning : texts::kStateCanStart);
}

StatusLine ComposeStatus(std::string_view text, const QueueProgress* progress, ITrimoraQueue& queue)
{
    StatusLine line;
    line.text = text.empty() ? StateTextOf(queue) : std::string(text);
    if (!progress || progress->total == 0)
        return line;
    std::string suffix = WithNumber(texts::kProgressFormat, int64_t{progress->current} + 1);
    suffix = WithNumber(suffix, progress->total);
    line.text += suffix;
    line.showProgress = true;
    line.current = progress->current;
    line.total = progress->total;
    return line;
}

}  // namespace trimora_app
