// What the items that run children in an inner queue of their own (folders, archives, Office
// documents) do to that queue alike.
#pragma once

#include "trimora/queue.h"

// Stops the children's run, and the child running now (the inner queue is never started, so the
// only item processing in it is that child; a folder inside stops its own children in turn).
void CancelInnerRun(ITrimoraQueue& inner);

// The inner queue reports to whoever the owner reports to.
void CopyNotifyTarget(ITrimoraQueue& owner, ITrimoraQueue& inner);
