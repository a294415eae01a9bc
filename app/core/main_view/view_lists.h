// The two lists of the main view: queues over the application queue's items (the target list
// mirrors it; the report list holds the finished ones). Neither is ever started.
#pragma once

#include "app/core/main_view/shown_paths.h"
#include "trimora/com_ptr.h"
#include "trimora/queue.h"

namespace trimora_app {

struct ViewLists {
    ComPtr<ITrimoraQueue> targets;
    ComPtr<ITrimoraQueue> report;
    // The paths the report shows for items inside folders, archives and documents.
    ShownPaths shownPaths;

    // targets: a snapshot of appQueue; report: its finished items.
    HRESULT Build(ITrimoraQueue& appQueue);
    ITrimoraQueue* Of(bool reportTab) const noexcept { return reportTab ? report.Get() : targets.Get(); }
};

}  // namespace trimora_app
