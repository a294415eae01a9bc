// The XML form shared by every kind of work item: names, sizes, status, result, flags, and the
// item's own parameter and rule pair as children.
#pragma once

#include "engine/slimming/items/item_state.h"

struct _xmlNode;

// Writes state with "ClassName" className. Fails (and the caller's element is dropped) when a
// text cannot be carried by XML or the own parameter or pair cannot be written.
HRESULT SaveItemToNode(const ItemState& state, _xmlNode* element, const char* className, DWORD flags) noexcept;
// Reads state from element, whose class the caller has accepted. E_FAIL, state unchanged, when
// a text is not UTF-8.
HRESULT LoadItemFromNode(ItemState& state, _xmlNode* element, DWORD flags) noexcept;
