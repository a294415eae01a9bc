// What the items that run children in an inner queue of their own (folders, archives, Office
// documents) do to that queue alike, and how such an item is made.
#pragma once

#include "engine/foundation/unknown_impl.h"
#include "engine/slimming/queue/queue.h"
#include "trimora/queue.h"

// Stops the children's run, and the child running now (the inner queue is never started, so the
// only item processing in it is that child; a folder inside stops its own children in turn).
void CancelInnerRun(ITrimoraQueue& inner);

// The inner queue reports to whoever the owner reports to.
void CopyNotifyTarget(ITrimoraQueue& owner, ITrimoraQueue& inner);

// A new Item (constructed from owner, path, output name and its inner queue) with an inner queue
// of its own, held; nullptr when either cannot be made.
template <class Item>
ComPtr<ITrimoraItem> NewWithInnerQueue(Item*& made, ITrimoraQueue* owner, const char16_t* path,
                                       const char16_t* outputFileName)
{
    made = nullptr;
    ComPtr<ITrimoraQueue> inner = CTrimoraQueue::New();
    if (!inner)
        return nullptr;
    made = NewObject<Item>(owner, path, outputFileName, std::move(inner));
    return made ? ComPtr<ITrimoraItem>::Adopt(made) : nullptr;
}

// The empty item a settings file's reader fills: not processed, no sizes.
template <class Item>
void MarkEmptyContainer(Item& item)
{
    item.SetStatus(0);
    item.SetResultCode(ItemNotProcessedResult);
    item.State().SetOriginalFileSize(0);
    item.SetOutputFileSize(0);
}
