/*
 * Passes cancellation and the owner's notification settings down to the inner queue.
 */
#include "engine/slimming/items/inner_queue.h"

void CancelInnerRun(ITrimoraQueue& inner)
{
    // Set before the scan: a child that starts processing after the loop has passed it has only
    // this flag to stop it.
    inner.SetCancel(true);
    inner.Lock();
    for (int32_t i = 0; i < inner.GetCount(); ++i) {
        ITrimoraItem* child = inner.GetItem(i);
        if (child && child->GetStatus() == StatusProcessing)
            child->Cancel();
    }
    inner.Unlock();
}

void CopyNotifyTarget(ITrimoraQueue& owner, ITrimoraQueue& inner)
{
    inner.SetNotifyWindow(owner.GetNotifyWindow());
    inner.SetNotifyMessage(owner.GetNotifyMessage());
    inner.SetCallback(owner.GetCallback());
    inner.SetUserValue(owner.GetUserValue());
}
