/*
 * Holds a copied snapshot of one item's properties together with a counted reference to that item.
 * A selection that passes SelectionShowsProperties takes the same path as the properties command,
 * but without activation. Edits find their row in the snapshot by group and row name and change it
 * there. Item and snapshot are replaced and emptied together, so the grid does not show one item's
 * values under another.
 */
#include "app/core/panes/property_pane.h"

#include <charconv>

#include "app/core/panes/property_model.h"

namespace trimora_app {

bool SelectionShowsProperties(int32_t row, bool autoProperty, bool paneShown) noexcept
{
    return row >= 0 && (autoProperty || paneShown);
}

PaneShow PropertyPane::ShowItemProperties(ITrimoraItem& item, bool activate)
{
    // The snapshot comes first: if building it throws, the former item and its content both stay
    // in place.
    m_content = BuildItemProperties(item);
    m_item = &item;
    return PaneShow{.activate = activate};
}

bool PropertyPane::ForgetUnlisted(ITrimoraQueue& queue)
{
    if (!m_item || queue.Find(m_item.Get(), 0) >= 0)
        return false;
    m_item.Reset();
    m_content = {};
    return true;
}

std::optional<PaneShow> PropertyPane::OnRowSelected(ITrimoraItem* item, int32_t row, bool autoProperty, bool paneShown)
{
    if (!item || !SelectionShowsProperties(row, autoProperty, paneShown))
        return std::nullopt;
    return ShowItemProperties(*item, false);
}

bool PropertyPane::EditText(std::string_view group, std::string_view name, std::string_view value)
{
    PropertyRow* row = FindRow(m_content, group, name);
    if (!row || !row->enabled || row->kind == PropertyKind::Check)
        return false;
    if (row->kind == PropertyKind::Number) {
        int64_t number = 0;
        // The whole text must be used up: "12" and "-3" pass, while "12a", " 5", "+5" and an empty
        // value are refused and leave the row as it was.
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
        if (error != std::errc{} || end != value.data() + value.size())
            return false;
        row->number = number;
    }
    row->value = std::string(value);
    return true;
}

bool PropertyPane::EditCheck(std::string_view group, std::string_view name, bool checked)
{
    PropertyRow* row = FindRow(m_content, group, name);
    if (!row || !row->enabled || row->kind != PropertyKind::Check)
        return false;
    row->checked = checked;
    return true;
}

}  // namespace trimora_app
