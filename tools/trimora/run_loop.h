// Runs the queue's worker over the queued inputs and follows its events until every item is
// final, or until Ctrl-C asks it to stop.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "tools/trimora/inputs.h"
#include "tools/trimora/progress.h"

namespace trimora_cli {

enum class RunEnd {
    Finished,  // the worker went idle (or ended) with every item final
    Interrupted,  // Ctrl-C: the queue was cancelled and stopped
    StartFailed,
};

// Why items failed, as the engine gave it with their end events (or what it noted of a container
// that did not fail); each item held, so that no other item can take its address.
class FailureReasons {
public:
    void Note(ITrimoraItem* item, std::u16string reason);
    // Empty when the engine gave none.
    std::u16string Of(ITrimoraItem* item) const;

private:
    struct Reason {
        ComPtr<ITrimoraItem> item;
        std::u16string text;
    };
    std::unordered_map<ITrimoraItem*, Reason> m_reasons;
};

RunEnd RunQueue(ITrimoraQueue* queue, const std::vector<InputEntry>& entries, ProgressPrinter& progress,
                FailureReasons& reasons);

// The item's status text, as UTF-8.
std::string StatusTextOf(ITrimoraItem* item);

}  // namespace trimora_cli
