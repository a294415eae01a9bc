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

// What the engine noted with the end events of items that did not fail (a container whose files
// all lie below the depth slimmed); each item held, so that no other item can take its address.
// Why an item failed is the item's own (GetFailureReason).
class EndNotes {
public:
    void Note(ITrimoraItem* item, std::u16string note);
    // Empty when the engine noted nothing.
    std::u16string Of(ITrimoraItem* item) const;

private:
    struct Noted {
        ComPtr<ITrimoraItem> item;
        std::u16string text;
    };
    std::unordered_map<ITrimoraItem*, Noted> m_notes;
};

RunEnd RunQueue(ITrimoraQueue* queue, const std::vector<InputEntry>& entries, ProgressPrinter& progress,
                EndNotes& notes);

// The item's status text, as UTF-8.
std::string StatusTextOf(ITrimoraItem* item);

}  // namespace trimora_cli
