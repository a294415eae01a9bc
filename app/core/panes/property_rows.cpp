/*
 * Finds groups by walking the tree depth first, and rows by a linear search in the one group
 * found. The const overloads forward to the mutable ones. The pointers returned lead into the
 * vectors, so adding or removing entries can invalidate them.
 */
#include "app/core/panes/property_rows.h"

#include <algorithm>

namespace trimora_app {

namespace {

PropertyGroup* FindIn(std::vector<PropertyGroup>& groups, std::string_view name) noexcept
{
    // A group is tested before its sub-groups, and those before its next sibling; with duplicate
    // names the first in that order wins.
    for (PropertyGroup& group : groups) {
        if (group.name == name)
            return &group;
        if (PropertyGroup* inner = FindIn(group.groups, name))
            return inner;
    }
    return nullptr;
}

}  // namespace

PropertyGroup* FindGroup(ItemProperties& properties, std::string_view group) noexcept
{
    return FindIn(properties.groups, group);
}

const PropertyGroup* FindGroup(const ItemProperties& properties, std::string_view group) noexcept
{
    // Casting const away is sound here because the search writes nothing and the result turns
    // const again on return.
    return FindGroup(const_cast<ItemProperties&>(properties), group);
}

PropertyRow* FindRow(ItemProperties& properties, std::string_view group, std::string_view name) noexcept
{
    PropertyGroup* found = FindGroup(properties, group);
    if (!found)
        return nullptr;
    const auto row =
        std::find_if(found->rows.begin(), found->rows.end(), [name](const PropertyRow& r) { return r.name == name; });
    return row == found->rows.end() ? nullptr : &*row;
}

const PropertyRow* FindRow(const ItemProperties& properties, std::string_view group, std::string_view name) noexcept
{
    return FindRow(const_cast<ItemProperties&>(properties), group, name);
}

}  // namespace trimora_app
