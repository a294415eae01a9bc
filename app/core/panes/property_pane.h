// The properties pane without its window: the item it shows, the grid's content, when a
// selection fills it, and what an edit in the grid does.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/core/panes/property_rows.h"
#include "trimora/com_ptr.h"
#include "trimora/item.h"
#include "trimora/queue.h"

namespace trimora_app {

// After filling, the pane is shown, also when it was hidden.
struct PaneShow {
    bool activate = false;  // the pane takes the focus
};

// Whether a newly selected row (negative: none) fills the pane: only while automatic display
// is on or the pane is already shown.
bool SelectionShowsProperties(int32_t row, bool autoProperty, bool paneShown) noexcept;

class PropertyPane {
public:
    // Shows item, replacing whatever the grid held: the properties command activates the pane,
    // a selection does not.
    PaneShow ShowItemProperties(ITrimoraItem& item, bool activate);
    // The lists' selection handler. nullopt: the pane is left as it was.
    std::optional<PaneShow> OnRowSelected(ITrimoraItem* item, int32_t row, bool autoProperty, bool paneShown);

    // Empties the grid when the item shown is no longer in queue (its row was removed).
    bool ForgetUnlisted(ITrimoraQueue& queue);

    // The item shown, kept alive while it is (it may have left the lists); null before the first.
    ITrimoraItem* CurrentItem() const noexcept { return m_item.Get(); }
    const ItemProperties& Content() const noexcept { return m_content; }

    // The grid is a viewer: an edit changes the shown value only and is never written to the
    // item; showing the item again shows its real values. false for a missing or read-only row,
    // a row of another kind, or a number that does not parse.
    bool EditText(std::string_view group, std::string_view name, std::string_view value);
    bool EditCheck(std::string_view group, std::string_view name, bool checked);

private:
    ComPtr<ITrimoraItem> m_item;
    ItemProperties m_content;
};

}  // namespace trimora_app
