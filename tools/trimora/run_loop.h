// Runs the queue's worker over the queued inputs and follows its events until every item is
// final, or until Ctrl-C asks it to stop.
#pragma once

#include <string>
#include <vector>

#include "tools/trimora/inputs.h"
#include "tools/trimora/progress.h"

namespace trimora_cli {

enum class RunEnd {
    Finished,  // the worker went idle (or ended) with every item final
    Interrupted,  // Ctrl-C: the queue was cancelled and stopped
    StartFailed,
};

RunEnd RunQueue(ITrimoraQueue* queue, const std::vector<InputEntry>& entries, ProgressPrinter& progress);

// The item's status text, as UTF-8.
std::string StatusTextOf(ITrimoraItem* item);

}  // namespace trimora_cli
