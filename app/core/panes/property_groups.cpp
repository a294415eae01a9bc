/*
 * Builds the grid's rows and groups by copying values out of the engine's objects. Each row
 * builder starts from NamedRow, which sets name, description, kind and access, and then adds the
 * value its kind uses. The group builders list these rows in display order, and
 * MakeNameChangesGroup nests one MakeNameChangeGroup result for each rule present.
 */
#include "app/core/panes/property_groups.h"

#include <utility>

#include "app/core/display_text.h"
#include "app/core/strings.h"
#include "trimora/util.h"

namespace trimora_app {

namespace {

// The description comes from a second lookup: "prop_quality" also reads
// "prop_quality_description", so a new row key needs both entries in the string table.
PropertyRow NamedRow(std::string_view key, PropertyKind kind, bool enabled)
{
    PropertyRow row;
    row.name = std::string(TextOf(key));
    row.description = std::string(TextOf(std::string(key) + "_description"));
    row.kind = kind;
    row.enabled = enabled;
    return row;
}

}  // namespace

PropertyGroup NamedGroup(std::string_view key)
{
    PropertyGroup group;
    group.name = std::string(TextOf(key));
    return group;
}

PropertyRow TextRow(std::string_view key, std::string value, bool enabled)
{
    PropertyRow row = NamedRow(key, PropertyKind::Text, enabled);
    row.value = std::move(value);
    return row;
}

// The number and its text are set together, so 85 is held as 85 and as "85".
PropertyRow NumberRow(std::string_view key, int64_t number, bool enabled)
{
    PropertyRow row = NamedRow(key, PropertyKind::Number, enabled);
    row.number = number;
    row.value = std::to_string(number);
    return row;
}

PropertyRow CheckRow(std::string_view key, bool checked, bool enabled)
{
    PropertyRow row = NamedRow(key, PropertyKind::Check, enabled);
    row.checked = checked;
    return row;
}

std::string TextOrEmpty(const char16_t* text) { return text ? DisplayText(text) : std::string{}; }

PropertyGroup MakeParamGroup(const TrimoraParam& record)
{
    PropertyGroup group = NamedGroup("prop_group_param");
    group.rows = {
        TextRow("prop_new_format", TextOrEmpty(GetTrimoraUtil()->GetTypeDescription(record.NewDataType)), true),
        NumberRow("prop_min_size", record.TargetMinSize, true),
        NumberRow("prop_min_rate", record.TrimoraMinRate, true),
        NumberRow("prop_quality", record.NewQuality, true),
    };
    return group;
}

// Unlike in NamedGroup, groupName is the text to show and not a key; the caller looks it up first.
PropertyGroup MakeNameChangeGroup(ITrimoraFileNameChange& rule, std::string_view groupName)
{
    PropertyGroup group;
    group.name = std::string(groupName);
    group.rows = {
        CheckRow("prop_has_change", rule.HasChange(), true),
        CheckRow("prop_always_change", rule.IsAlwaysChange(), true),
        CheckRow("prop_overwrite", rule.IsOverwrite(), true),
        TextRow("prop_path", TextOrEmpty(rule.GetPath()), true),
        CheckRow("prop_path_absolute", rule.IsPathAbsolute(), false),
        TextRow("prop_prefix", TextOrEmpty(rule.GetPrefix()), true),
        TextRow("prop_suffix", TextOrEmpty(rule.GetSuffix()), true),
    };
    return group;
}

PropertyGroup MakeNameChangesGroup(ITrimoraFileNameChanges& pair)
{
    PropertyGroup group = NamedGroup("prop_group_names");
    const std::pair<ITrimoraFileNameChange*, std::string_view> rules[] = {
        {pair.GetOriginalNameChange(), "prop_group_original_names"},
        {pair.GetOutputNameChange(), "prop_group_output_names"},
    };
    // A rule that is null leaves no empty group behind: with just the output rule present, the
    // result holds one sub-group.
    for (const auto& [rule, key] : rules) {
        if (!rule)
            continue;
        PropertyGroup inner = MakeNameChangeGroup(*rule, TextOf(key));
        // Groups start out expanded, so the collapsed state has to be set before the group is
        // moved into its parent.
        inner.expanded = false;
        group.groups.push_back(std::move(inner));
    }
    return group;
}

}  // namespace trimora_app
