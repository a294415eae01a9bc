// Making plain items (one PDF or image file), for the queue and the loaders.
#pragma once

#include "trimora/com_ptr.h"
#include "trimora/item.h"

struct ITrimoraQueue;

// A new item for path, owned by owner (weakly), with its own parameter and pair when given
// (NULL: taken from the owner when processed). originalSize -1 reads the file's size;
// outputFileName NULL lets the rules name the output. NULL when memory runs out.
ComPtr<ITrimoraItem> NewPlainItem(ITrimoraQueue* owner, const char16_t* path, ITrimoraFileNameChanges* pair,
                                  INT64 originalSize, const char16_t* outputFileName, ITrimoraParam* param) noexcept;
// A new empty plain item for a loader to fill: no owner, no names, status 0, result 0, data
// type 0, both sizes -1, the three flags true. NULL when memory runs out.
ComPtr<ITrimoraItem> NewEmptyPlainItem() noexcept;
