/*
 * Flattens a container's tree of items into one list by recursing through the inner queues: each
 * child is appended before its own children, and its shown path becomes the start of theirs. A
 * path that cannot be built ends the walk with std::bad_alloc.
 */
#include "tools/trimora/children.h"

#include <new>

#include "trimora/program_support.h"
#include "trimora/queue.h"

namespace trimora_cli {

namespace {

void Collect(const std::u16string& containerPath, ITrimoraItem* container, std::vector<ChildItem>& out)
{
    ITrimoraQueue* inner = trimora::InnerQueueOf(container);
    if (!inner)
        return;
    const int32_t count = inner->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        ITrimoraItem* child = inner->GetItem(i);
        if (!child)
            continue;
        ChildItem entry{ChildPath(containerPath, container, child), containerPath, ComPtr<ITrimoraItem>(child)};
        // Copied before entry is moved into the list, because the recursion still needs the path
        // afterwards.
        const std::u16string shown = entry.path;
        out.push_back(std::move(entry));
        Collect(shown, child, out);
    }
}

}  // namespace

std::u16string ChildPath(const std::u16string& containerShown, ITrimoraItem* container, ITrimoraItem* child)
{
    std::u16string shown;
    if (!trimora::ShownChildPath(containerShown, container, child, shown))
        throw std::bad_alloc();
    return shown;
}

std::vector<ChildItem> ChildrenOf(const std::u16string& containerPath, ITrimoraItem* container)
{
    std::vector<ChildItem> children;
    Collect(containerPath, container, children);
    return children;
}

}  // namespace trimora_cli
