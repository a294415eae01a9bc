// What the item property grid shows for one item: its state, its file names and sizes, the
// parameter and the naming rules that apply to it. A snapshot, read through the item's getters.
#pragma once

#include <string>

#include "app/core/panes/property_rows.h"
#include "trimora/item.h"

namespace trimora_app {

// The groups "状態", "ファイル情報", then "処理パラメータ" when a parameter applies and
// "ファイル名詳細" when a rule pair does. An item without an output name of its own shows the
// name its rules give it now.
ItemProperties BuildItemProperties(ITrimoraItem& item);

// Lower-case hexadecimal without a prefix: 0x8000000A is "8000000a".
std::string ResultCodeText(HRESULT result);

}  // namespace trimora_app
