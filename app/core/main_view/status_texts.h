// The status bar: the state text, the progress suffix, and when the progress bar and the stop
// button show.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "trimora/queue.h"

namespace trimora_app {

// "ファイル/フォルダを追加できます" without Ready or Processing items, else "処理中..." while the
// queue runs and "処理を開始できます" when it does not.
std::string StateTextOf(ITrimoraQueue& queue);

struct StatusLine {
    std::string text;
    bool showProgress = false;  // the progress bar and the stop button
    int32_t current = 0;  // progress position, 0..total
    int32_t total = 0;
};

// text (the state text when empty) with " (current+1/total件)" when progress has a total.
StatusLine ComposeStatus(std::string_view text, const QueueProgress* progress, ITrimoraQueue& queue);

}  // namespace trimora_app
