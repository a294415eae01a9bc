// The rows and groups of the item property grid: the parameter group, the naming-rule groups,
// and the row builders they share with the item's own groups.
#pragma once

#include <string>
#include <string_view>

#include "app/core/panes/property_rows.h"
#include "trimora/file_name_change.h"
#include "trimora/param.h"

namespace trimora_app {

// A row named by the string-table key, described by key + "_description".
PropertyRow TextRow(std::string_view key, std::string value, bool enabled);
PropertyRow NumberRow(std::string_view key, int64_t number, bool enabled);
PropertyRow CheckRow(std::string_view key, bool checked, bool enabled);
// An empty group named by the string-table key.
PropertyGroup NamedGroup(std::string_view key);

// UTF-8 of an engine text that may be null.
std::string TextOrEmpty(const char16_t* text);

// "処理パラメータ": the output format, the minimum size and rate, the quality.
PropertyGroup MakeParamGroup(const TrimoraParam& record);
// One rule's switches, path, prefix and suffix under the group name given.
PropertyGroup MakeNameChangeGroup(ITrimoraFileNameChange& rule, std::string_view groupName);
// "ファイル名詳細": the original's and the output's rule, each collapsed, when the pair has them.
PropertyGroup MakeNameChangesGroup(ITrimoraFileNameChanges& pair);

}  // namespace trimora_app
