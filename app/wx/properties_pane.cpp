/*
 * Shows one item's properties in a grid beneath a chooser and a small toolbar, inside a docked
 * pane. The model decides what is shown: ShowItem and OnRowSelected hand it an item, then Fill
 * rebuilds the whole grid from its content and Apply reveals the pane. Edits go the other way,
 * from the grid's change event through m_rows to the model, which is addressed by group and row
 * name. m_rows is keyed by the grid's own property objects, so its entries hold good only until
 * the next Fill.
 */
#include "app/wx/properties_pane.h"

#include <wx/artprov.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/propgrid/manager.h>
#include <wx/propgrid/props.h>
#include <wx/sizer.h>
#include <wx/toolbar.h>

#include "app/core/strings.h"
#include "app/wx/wx_text.h"

namespace trimora_app {

namespace {

// Made at the pane's own size: the description box is laid out at creation.
const wxSize kPaneSize(200, 200);

// The caller must append the result to the grid, which then owns and deletes it.
wxPGProperty* MakeProperty(const PropertyRow& row, const wxString& name)
{
    const wxString label = WxText(row.name);
    switch (row.kind) {
    case PropertyKind::Number: return new wxIntProperty(label, name, wxLongLong(row.number));
    case PropertyKind::Check: {
        auto* check = new wxBoolProperty(label, name, row.checked);
        check->SetAttribute(wxPG_BOOL_USE_CHECKBOX, true);
        return check;
    }
    case PropertyKind::SaveFile: {
        auto* file = new wxFileProperty(label, name, WxText(row.value));
        // A row without browse data gets a plain open dialog with no overwrite question.
        const long style = (row.browse && row.browse->saveDialog ? wxFD_SAVE : wxFD_OPEN) |
                           (row.browse && row.browse->overwritePrompt ? wxFD_OVERWRITE_PROMPT : 0);
        file->SetAttribute(wxPG_FILE_DIALOG_STYLE, style);
        file->SetAttribute(wxPG_FILE_SHOW_FULL_PATH, true);
        if (row.browse && !row.browse->title.empty())
            file->SetAttribute(wxPG_DIALOG_TITLE, WxText(row.browse->title));
        if (row.browse && !row.browse->filter.empty())
            file->SetAttribute(wxPG_FILE_WILDCARD, WxText(row.browse->filter));
        return file;
    }
    case PropertyKind::Folder: {
        auto* folder = new wxDirProperty(label, name, WxText(row.value));
        if (row.browse && !row.browse->title.empty())
            folder->SetAttribute(wxPG_DIALOG_TITLE, WxText(row.browse->title));
        return folder;
    }
    // Leaves the switch for the string property below, which also serves a kind that no case
    // names.
    case PropertyKind::Text: break;
    }
    return new wxStringProperty(label, name, WxText(row.value));
}

}  // namespace

PropertiesPane::PropertiesPane(wxWindow* parent, wxAuiManager& panes)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, kPaneSize),
      m_panes(panes),
      m_grid(new wxPropertyGridManager(this, wxID_ANY, wxDefaultPosition, kPaneSize,
                                       wxPG_DESCRIPTION | wxPG_SPLITTER_AUTO_CENTER | wxPG_BOLD_MODIFIED))
{
    m_grid->AddPage();
    // The view chooser above the grid offers its two entries and changes nothing.
    m_views = new wxChoice(this, 1);
    m_views->Append(WxText(TextOf("prop_combo_application")));
    m_views->Append(WxText(TextOf("prop_combo_properties_window")));
    m_views->SetSelection(0);
    m_tools = new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTB_HORIZONTAL | wxTB_FLAT);
    AddTools(*m_tools);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_views, 0, wxEXPAND);
    sizer->Add(m_tools, 0, wxEXPAND);
    sizer->Add(m_grid, 1, wxEXPAND);
    SetSizer(sizer);
    m_grid->Bind(wxEVT_PG_CHANGED, &PropertiesPane::OnChanged, this);
    panes.AddPane(this, wxAuiPaneInfo()
                            .Name("properties")
                            .Caption(WxText(TextOf("pane_properties")))
                            .Right()
                            .BestSize(wxSize(300, 200))  // room for the names and the values
                            .MinSize(kPaneSize)
                            .Hide());
}

void PropertiesPane::AddTools(wxToolBar& tools)
{
    const wxSize size(16, 16);
    // Takes what follows the line break: "Expand\nExpand all" gives "Expand all". Without a break
    // find returns npos, and npos + 1 wraps to 0, so the whole text is used.
    auto tooltip = [](std::string_view key) {
        const std::string_view text = TextOf(key);
        return WxText(text.substr(text.find('\n') + 1));
    };
    tools.SetToolBitmapSize(size);
    tools.AddTool(kExpandAllTool, wxString(), wxArtProvider::GetBitmap(wxART_PLUS, wxART_TOOLBAR, size),
                  tooltip("prompt_prop_expand_all"));
    tools.AddCheckTool(kAlphabeticalTool, wxString(), wxArtProvider::GetBitmap(wxART_LIST_VIEW, wxART_TOOLBAR, size),
                       wxNullBitmap, tooltip("prompt_prop_alphabetical"));
    // Two buttons of the original toolbar that do nothing: left out.
    tools.Realize();
    tools.Bind(wxEVT_TOOL, [this](wxCommandEvent& event) {
        if (event.GetId() == kExpandAllTool) {
            m_grid->ExpandAll();
            return;
        }
        if (event.GetId() == kAlphabeticalTool) {
            m_alphabetical = !m_alphabetical;
            // The button is set from the flag, so that both agree even when the event was sent by
            // code and no click toggled the button.
            m_tools->ToggleTool(kAlphabeticalTool, m_alphabetical);
            Fill();  // the grouped order is the model's; the sorted one is made from it
        }
    });
}

wxPropertyGrid& PropertiesPane::Grid() { return *m_grid->GetGrid(); }

bool PropertiesPane::PaneShown() { return m_panes.GetPane(this).IsShown(); }

void PropertiesPane::ShowItem(ITrimoraItem& item)
{
    // Fill comes before Apply, so a pane that was hidden appears with the new item's rows already
    // in it.
    const PaneShow show = m_model.ShowItemProperties(item, true);
    Fill();
    Apply(show);
}

void PropertiesPane::OnRowSelected(ITrimoraItem* item, int32_t row, bool autoProperty)
{
    const std::optional<PaneShow> show = m_model.OnRowSelected(item, row, autoProperty, PaneShown());
    if (!show)
        return;
    Fill();
    Apply(*show);
}

void PropertiesPane::ForgetUnlisted(ITrimoraQueue& queue)
{
    if (m_model.ForgetUnlisted(queue))
        Fill();
}

void PropertiesPane::Apply(PaneShow show)
{
    wxAuiPaneInfo& pane = m_panes.GetPane(this);
    // Update lays out the docked panes anew, so it runs only when the pane really was hidden.
    if (!pane.IsShown()) {
        pane.Show();
        m_panes.Update();
    }
    if (show.activate)
        m_grid->GetGrid()->SetFocus();
}

void PropertiesPane::Fill()
{
    m_grid->Freeze();
    m_grid->Clear();
    // Clear on the manager removes the pages along with their properties, so a page must be added
    // before anything is appended.
    m_grid->AddPage();
    // The old keys point to properties that Clear has deleted, and a new property could even reuse
    // such an address.
    m_rows.clear();
    m_nextName = 0;
    for (const PropertyGroup& group : m_model.Content().groups)
        AddGroup(group, nullptr);
    // Without categories the names are sorted across all groups, so the switch comes before the
    // sort. A later Fill in grouped mode has the model's order back, since everything is appended
    // anew.
    m_grid->GetGrid()->EnableCategories(!m_alphabetical);
    if (m_alphabetical)
        m_grid->GetGrid()->Sort();
    m_grid->Thaw();
}

// Works depth first: the category, its rows, then its inner groups. All draw on one counter, so a
// first group with two rows is p0 with p1 and p2, and its inner group is p3.
void PropertiesPane::AddGroup(const PropertyGroup& group, wxPGProperty* parent)
{
    const wxString groupName = wxString::Format("p%zu", m_nextName++);
    auto* category = new wxPropertyCategory(WxText(group.name), groupName);
    wxPGProperty* added = parent ? m_grid->AppendIn(parent, category) : m_grid->Append(category);
    for (const PropertyRow& row : group.rows) {
        wxPGProperty* property = m_grid->AppendIn(added, MakeProperty(row, wxString::Format("p%zu", m_nextName++)));
        m_rows[property] = {group.name, row.name};
        if (!row.description.empty())
            m_grid->SetPropertyHelpString(property, WxText(row.description));
        if (!row.enabled)
            m_grid->EnableProperty(property, false);
    }
    for (const PropertyGroup& inner : group.groups)
        AddGroup(inner, added);
    if (!group.expanded)
        m_grid->Collapse(added);
}

void PropertiesPane::OnChanged(wxPropertyGridEvent& event)
{
    wxPGProperty* property = event.GetProperty();
    const auto found = m_rows.find(property);
    // Properties without an entry, such as the categories, have no value in the model to change.
    if (found == m_rows.end())
        return;
    const auto& [group, name] = found->second;
    // Only check rows hold a bool; numbers, files, folders and plain text reach the model as UTF-8
    // text, the number 12 as "12".
    if (property->GetValue().GetType() == "bool")
        m_model.EditCheck(group, name, property->GetValue().GetBool());
    else
        m_model.EditText(group, name, property->GetValueAsString().utf8_string());
}

}  // namespace trimora_app
