// The children of folder, archive and Office document items: what their last run slimmed, each
// with the path the report and the progress lines show for it — the container's own path, then
// "/" and the file's path inside a folder, or "!/" and the entry's name inside an archive or a
// package.
#pragma once

#include <string>
#include <vector>

#include "trimora/com_ptr.h"
#include "trimora/item.h"
#include "trimora/queue.h"

namespace trimora_cli {

struct ChildItem {
    std::u16string path;  // as shown
    std::u16string parent;  // the shown path of the folder or archive that holds it
    ComPtr<ITrimoraItem> item;
};

// The children of container's last run, depth first: a nested folder or archive comes right
// before its own children. Nothing for an item that is no folder item.
std::vector<ChildItem> ChildrenOf(const std::u16string& containerPath, ITrimoraItem* container);

// The path shown for child, an item of container's inner queue (the engine's own naming).
std::u16string ChildPath(const std::u16string& containerPath, ITrimoraItem* container, ITrimoraItem* child);

}  // namespace trimora_cli
