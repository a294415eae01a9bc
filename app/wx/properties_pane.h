// The properties pane "プロパティ": the shown item's groups and rows in a property grid with a
// description box. The grid only views: an edit changes the shown value, never the item.
#pragma once

#include <wx/aui/framemanager.h>
#include <wx/panel.h>

#include <map>
#include <string>
#include <utility>

#include "app/core/panes/property_pane.h"

class wxChoice;
class wxPGProperty;
class wxToolBar;
class wxPropertyGrid;
class wxPropertyGridEvent;
class wxPropertyGridManager;

namespace trimora_app {

class PropertiesPane final : public wxPanel {
public:
    // The pane is added to panes on the right, hidden.
    PropertiesPane(wxWindow* parent, wxAuiManager& panes);

    // The properties command: the item shown and the pane shown with the focus.
    void ShowItem(ITrimoraItem& item);
    // A row became selected (negative: none); shown without the focus while automatic display is
    // on or the pane is shown.
    void OnRowSelected(ITrimoraItem* item, int32_t row, bool autoProperty);

    // The grid is emptied when its item has left queue; the pane stays as it is.
    void ForgetUnlisted(ITrimoraQueue& queue);

    bool PaneShown();
    // The toolbar's two working buttons: every group expanded, and names in alphabetical order.
    static constexpr int kExpandAllTool = 154;
    static constexpr int kAlphabeticalTool = 151;
    bool Alphabetical() const noexcept { return m_alphabetical; }
    wxToolBar& Tools() noexcept { return *m_tools; }
    const PropertyPane& Model() const noexcept { return m_model; }
    wxPropertyGrid& Grid();

private:
    void AddTools(wxToolBar& tools);
    void Apply(PaneShow show);
    void Fill();
    void AddGroup(const PropertyGroup& group, wxPGProperty* parent);
    void OnChanged(wxPropertyGridEvent& event);

    wxAuiManager& m_panes;
    PropertyPane m_model;
    wxPropertyGridManager* m_grid;
    wxChoice* m_views = nullptr;
    wxToolBar* m_tools = nullptr;
    bool m_alphabetical = false;
    // Each row's group and name, for the edits the grid reports.
    std::map<wxPGProperty*, std::pair<std::string, std::string>> m_rows;
    size_t m_nextName = 0;  // grid names are unique; labels need not be
};

}  // namespace trimora_app
