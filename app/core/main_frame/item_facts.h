// Reading the engine into the facts the command rules take.
#pragma once

#include <string>

#include "app/core/main_frame/command_rules.h"
#include "trimora/folder.h"
#include "trimora/queue.h"

namespace trimora_app {

bool PathExists(const std::u16string& path);
// The output names the original itself: the same path, or the same file by device and inode.
bool OutputIsOriginal(ITrimoraItem& item);
// The output names the original or a folder that holds it: deleting it would lose the original.
bool OutputHoldsOriginal(ITrimoraItem& item);
bool HasOwnSettings(ITrimoraItem& item);
SelectedItemFacts FactsOf(ITrimoraItem& item, ITrimoraQueue& appQueue);
StatusCounts CountStatuses(ITrimoraQueue& queue);
// A worker is alive and not idle: clearing the lists now would race its events.
bool IsWorkerBusy(ITrimoraQueue& queue);

}  // namespace trimora_app
