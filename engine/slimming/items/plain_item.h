// The plain item: one PDF or image file.
#pragma once

#include "engine/slimming/items/item_template.h"

// Adds only construction and the text factory; the item's behaviour comes from the template.
class CTrimoraItem final : public CTrimoraItemT<CTrimoraItem, ITrimoraItem> {
public:
    CTrimoraItem(ITrimoraQueue* owner, const char16_t* path, INT64 originalSize, const char16_t* outputFileName,
                 ITrimoraParam* param)
        : CTrimoraItemT(owner, path, originalSize, outputFileName, param)
    {}

    // Empty when memory runs out, so test it before use.
    static ComPtr<IUnknown> NewForText();
};
