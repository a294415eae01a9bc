// The rows of the item property grid: groups of named values with descriptions, as the grid
// shows them. Plain copies; nothing here points into the engine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trimora_app {

enum class PropertyKind {
    Text,
    Number,  // `number` holds the value, `value` its decimal text
    Check,  // `checked` holds the value
    SaveFile,  // a file name chosen with `browse`
    Folder,  // a folder name chosen with `browse`
};

// How a row's browse button asks for a path.
struct BrowseDialog {
    bool saveDialog = false;  // a save dialog, not an open dialog
    bool overwritePrompt = false;  // asks before an existing file is chosen
    bool folderEditBox = false;  // the folder browser has an edit box for a typed path
    std::string title;  // empty: the toolkit's own
    std::string defaultExtension;
    std::string filter;
};

struct PropertyRow {
    std::string name;
    std::string value;  // UTF-8; empty for Check rows
    std::string description;
    PropertyKind kind = PropertyKind::Text;
    bool enabled = false;  // a disabled row is read-only
    int64_t number = 0;
    bool checked = false;
    std::optional<BrowseDialog> browse;  // SaveFile and Folder rows
};

struct PropertyGroup {
    std::string name;
    std::vector<PropertyRow> rows;
    std::vector<PropertyGroup> groups;  // sub-groups, shown after the rows
    bool expanded = true;
};

// What the grid shows for one item, top-level groups in order.
struct ItemProperties {
    std::vector<PropertyGroup> groups;
};

// The group of that name at any depth, and the row of that name in it; null when missing.
const PropertyGroup* FindGroup(const ItemProperties& properties, std::string_view group) noexcept;
PropertyGroup* FindGroup(ItemProperties& properties, std::string_view group) noexcept;
const PropertyRow* FindRow(const ItemProperties& properties, std::string_view group, std::string_view name) noexcept;
PropertyRow* FindRow(ItemProperties& properties, std::string_view group, std::string_view name) noexcept;

}  // namespace trimora_app
