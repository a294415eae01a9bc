/*
 * Creates plain items, either filled for a queue or empty for a loader. Both factories run inside
 * GuardedCall, so a failure while building gives null instead of leaving a noexcept function.
 * NewForText reuses the empty form for the text reader.
 */
#include "engine/slimming/items/plain_item.h"

#include "engine/foundation/guarded_call.h"
#include "engine/slimming/items/plain_item_factory.h"

ComPtr<ITrimoraItem> NewPlainItem(ITrimoraQueue* owner, const char16_t* path, ITrimoraFileNameChanges* pair,
                                  INT64 originalSize, const char16_t* outputFileName, ITrimoraParam* param) noexcept
{
    return GuardedCall(nullptr, [&]() -> ComPtr<ITrimoraItem> {
        // Adopt takes over the reference the new object starts with; adding another would leak the
        // item.
        ComPtr<ITrimoraItem> item =
            ComPtr<ITrimoraItem>::Adopt(NewObject<CTrimoraItem>(owner, path, originalSize, outputFileName, param));
        if (!item)
            return nullptr;
        // Each setting recomputes the names, so a new item already carries those its rules give.
        item->SetParam(param);
        item->SetFileNameChanges(pair);
        return item;
    });
}

ComPtr<ITrimoraItem> NewEmptyPlainItem() noexcept
{
    return GuardedCall(nullptr, [&]() -> ComPtr<ITrimoraItem> {
        ComPtr<ITrimoraItem> item =
            ComPtr<ITrimoraItem>::Adopt(NewObject<CTrimoraItem>(nullptr, nullptr, -1, nullptr, nullptr));
        if (!item)
            return nullptr;
        item->SetStatus(0);
        item->SetResultCode(S_OK);
        return item;
    });
}

// The temporary keeps its reference until the statement ends, so the returned pointer takes its
// own before that one goes.
ComPtr<IUnknown> CTrimoraItem::NewForText() { return ComPtr<IUnknown>(NewEmptyPlainItem().Get()); }
