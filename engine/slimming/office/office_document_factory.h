// Making Office document items, for the queue and the settings loader. The item is handed out
// through its ITrimoraOfficeDocument pointer, whose first operations are those of ITrimoraItem.
#pragma once

#include "trimora/com_ptr.h"
#include "trimora/item.h"

struct ITrimoraQueue;

// A new item for path owned (weakly) by owner; outputFileName NULL lets the rules name the
// output. NULL when memory runs out.
ComPtr<ITrimoraItem> NewOfficeDocumentItem(ITrimoraQueue* owner, const char16_t* path,
                                           const char16_t* outputFileName) noexcept;
// A new empty item for a loader to fill: no owner, no names, status 0, result E_PENDING, data
// type 0, both sizes 0, its own new inner queue. NULL when memory runs out.
ComPtr<ITrimoraItem> NewEmptyOfficeDocumentItem() noexcept;
