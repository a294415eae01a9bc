// Making folder and archive items, for the queue and the settings loader. The item is handed
// out through its ITrimoraFolder pointer, whose first operations are those of ITrimoraItem.
#pragma once

#include "trimora/com_ptr.h"
#include "trimora/item.h"

struct ITrimoraQueue;

// A new folder item for path owned (weakly) by owner, with its own list and pair when given
// (NULL: taken from the owner when processed); outputFileName NULL lets the rules name the
// output. NULL when memory runs out.
ComPtr<ITrimoraItem> NewFolderItem(ITrimoraQueue* owner, const char16_t* path, const char16_t* outputFileName,
                                   ITrimoraParams* params, ITrimoraFileNameChanges* pair) noexcept;
// A new empty folder item for a loader to fill: no owner, no names, status 0, result
// E_PENDING, data type 0, both sizes 0, its own new inner queue. NULL when memory runs out.
ComPtr<ITrimoraItem> NewEmptyFolderItem() noexcept;
