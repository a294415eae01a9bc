/*
 * Builds a three-page ribbon and turns what the user does on it into events for the frame.
 * CreateRibbon adds the pages, whose panels get their buttons from small tables passed to
 * AddButtons, which gives each button its toolkit id, images and texts. Clicks travel up from a
 * button bar to the ribbon bar and are sent on to the parent as menu events, while hovering sends
 * EVT_RIBBON_PROMPT to the top-level window. The quality list is returned empty: FillQualityChoice
 * must run before SelectedQuality has an entry to report.
 */
#include "app/wx/ribbon.h"

#include <wx/artprov.h>
#include <wx/dcmemory.h>
#include <wx/menu.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/ribbon/page.h>
#include <wx/ribbon/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <map>
#include <memory>

#include "app/core/app_context.h"
#include "app/core/display_text.h"
#include "app/core/main_frame/command_table.h"
#include "app/core/strings.h"
#include "app/wx/command_menu.h"
#include "app/wx/wx_text.h"

namespace trimora_app {

wxDEFINE_EVENT(EVT_RIBBON_PROMPT, wxCommandEvent);

namespace {

constexpr int kLargeImage = 32;
constexpr int kSmallImage = 16;
// The dropdown button that holds the five looks: no command, and no toolkit id of one.
constexpr auto kStylesButton = static_cast<CommandId>(0);
constexpr int kStylesButtonId = 0x7F00;

// Both bracketed and plain markers go: "Open (&O)" becomes "Open (O)" and "&Open" becomes "Open".
wxString Label(std::string_view key)
{
    wxString label = WxText(TextOf(key));
    label.Replace("(&", "(");  // mnemonic markers of the menu texts
    label.Replace("&", "");
    return label;
}

// The halves of a "prompt\ntooltip" text; the tooltip is the label when there is none.
wxString Prompt(std::string_view promptKey)
{
    const std::string_view prompt = TextOf(promptKey);
    return WxText(prompt.substr(0, prompt.find('\n')));
}

wxString Tooltip(std::string_view promptKey, std::string_view labelKey)
{
    const std::string_view prompt = TextOf(promptKey);
    const size_t split = prompt.find('\n');
    // A text without a line break is a prompt only, so the label stands in; "Adds files\nAdd"
    // would give "Add".
    if (split == std::string_view::npos)
        return Label(labelKey);
    return WxText(prompt.substr(split + 1));
}

// The event is processed before this returns, so the frame's handler has run by then. A bar
// without a top-level window sends nothing.
void SendPrompt(wxWindow& bar, const wxString& prompt)
{
    wxWindow* frame = wxGetTopLevelParent(&bar);
    if (!frame)
        return;
    wxCommandEvent event(EVT_RIBBON_PROMPT);
    event.SetString(prompt);
    event.SetEventObject(&bar);
    frame->GetEventHandler()->ProcessEvent(event);
}

// A theme image; a plain drawn square when the theme has none.
wxBitmap Image(const wxArtID& art, int size)
{
    wxBitmap bitmap = wxArtProvider::GetBitmap(art, wxART_TOOLBAR, wxSize(size, size));
    // A provider may hand back another size than the one asked for; such a bitmap is passed over,
    // so that the images of a bar share one width.
    if (bitmap.IsOk() && bitmap.GetWidth() == size)
        return bitmap;
    wxBitmap drawn(size, size, 32);
    wxMemoryDC dc(drawn);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetPen(wxPen(wxColour(60, 90, 150)));
    dc.SetBrush(wxBrush(wxColour(150, 180, 230)));
    // A margin of 2 on each side: a 32 pixel image gets a 28 by 28 square, a 16 pixel one 12 by
    // 12.
    dc.DrawRoundedRectangle(2, 2, size - 4, size - 4, 3);
    // The bitmap must leave the device context before it is handed out and used elsewhere.
    dc.SelectObject(wxNullBitmap);
    return drawn;
}

// One entry of a panel's button table. AddButtons turns the id into a toolkit id, and an entry
// that leaves out kind becomes an ordinary push button.
struct Button {
    CommandId id;
    std::string_view labelKey;
    std::string_view promptKey;
    wxArtID art;
    wxRibbonButtonKind kind = wxRIBBON_BUTTON_NORMAL;
};

// The new bar is a child window of panel, which owns it. Each button's prompt is kept under its
// toolkit id in a map shared with the motion handler, so the map outlives this function for as
// long as the handler needs it.
wxRibbonButtonBar* AddButtons(wxRibbonPanel* panel, std::initializer_list<Button> buttons, int imageSize)
{
    auto* bar = new wxRibbonButtonBar(panel);
    auto prompts = std::make_shared<std::map<int, wxString>>();
    for (const Button& b : buttons) {
        const wxBitmap image = Image(b.art, imageSize);
        // At imageSize 16 the image is already the small one; at 32 the art is fetched a second
        // time at 16.
        const wxBitmap small = imageSize == kSmallImage ? image : Image(b.art, kSmallImage);
        // Disabled images made lighter: the bar's own grey copy leaves a black icon black.
        const int id = b.id == kStylesButton ? kStylesButtonId : ToolkitIdOf(b.id);
        bar->AddButton(id, Label(b.labelKey), image, small, image.ConvertToDisabled(), small.ConvertToDisabled(),
                       b.kind, Tooltip(b.promptKey, b.labelKey));
        (*prompts)[id] = Prompt(b.promptKey);
    }
    // The hovered button's prompt in the status bar, as long as the pointer stays on it.
    auto shown = std::make_shared<int>(wxID_NONE);
    // Skipped first so that the bar's own hover handling still runs. A prompt is sent only when
    // the button under the pointer changes, not for each move; between buttons id stays wxID_NONE
    // and an empty prompt clears the last one.
    bar->Bind(wxEVT_MOTION, [bar, prompts, shown](wxMouseEvent& event) {
        event.Skip();
        // Hit-tested here: the bar notes its hovered button only after this handler.
        int id = wxID_NONE;
        for (const auto& [button, prompt] : *prompts)
            if (bar->GetItemRect(button).Contains(event.GetPosition()))
                id = button;
        if (id == *shown)
            return;
        *shown = id;
        SendPrompt(*bar, id == wxID_NONE ? wxString() : prompts->at(id));
    });
    // Leaving resets shown as well, or coming back to the same button would count as no change and
    // send no prompt.
    bar->Bind(wxEVT_LEAVE_WINDOW, [bar, shown](wxMouseEvent& event) {
        event.Skip();
        *shown = wxID_NONE;
        SendPrompt(*bar, wxString());
    });
    return bar;
}

wxRibbonPanel* Panel(wxRibbonPage* page, std::string_view key)
{
    return new wxRibbonPanel(page, wxID_ANY, WxText(TextOf(key)), wxNullBitmap, wxDefaultPosition, wxDefaultSize,
                             wxRIBBON_PANEL_NO_AUTO_MINIMISE);
}

// ID_ITEM_FILE_ADD is also on the home page and ID_COMMON_SETTINGS on the settings page. Both
// buttons of such a pair have the same toolkit id, so the frame gets the same command from either.
void AddFilePage(wxRibbonBar* bar)
{
    auto* page = new wxRibbonPage(bar, wxID_ANY, WxText(TextOf("category_file")));
    AddButtons(Panel(page, "category_file"),
               {{ID_ALLITEM_CLEAR, "app_clear_all", "prompt_clear_all", wxART_DELETE},
                {ID_ITEM_FILE_ADD, "app_file_add", "prompt_file_add", wxART_FILE_OPEN},
                {ID_COMMON_SETTINGS, "common_settings", "prompt_common_settings", wxART_EXECUTABLE_FILE},
                {ID_OUTLOOKADDIN_SETTINGS, "addin_settings", "prompt_addin_settings", wxART_NEW_DIR},
                {ID_PRODUCT_WEB, "product_web", "", wxART_GO_HOME},
                {ID_PRODUCT_UPDATE, "product_update", "", wxART_GO_DOWN},
                {ID_APP_ABOUT, "about", "", wxART_INFORMATION},
                {ID_HELP, "help", "", wxART_HELP},
                {ID_APP_EXIT, "exit", "", wxART_QUIT}},
               kLargeImage);
}

void AddHomePage(wxRibbonBar* bar)
{
    auto* page = new wxRibbonPage(bar, wxID_ANY, WxText(TextOf("category_home")));
    AddButtons(Panel(page, "panel_clipboard"),
               {{ID_EDIT_PASTE, "paste", "prompt_paste", wxART_PASTE},
                {ID_EDIT_CUT, "cut", "", wxART_CUT},
                {ID_EDIT_COPY, "copy", "prompt_copy", wxART_COPY},
                {ID_EDIT_SELECT_ALL, "select_all", "prompt_select_all", wxART_LIST_VIEW}},
               kLargeImage);
    AddButtons(Panel(page, "panel_tasks"),
               {{ID_QUEUE_START, "queue_start", "prompt_queue_start", wxART_GO_FORWARD},
                {ID_QUEUE_STOP, "queue_stop", "prompt_queue_stop", wxART_CROSS_MARK},
                {ID_QUEUE_AUTO, "queue_auto", "prompt_queue_auto", wxART_REDO, wxRIBBON_BUTTON_TOGGLE}},
               kLargeImage);
    AddButtons(Panel(page, "panel_targets"),
               {{ID_ITEM_FILE_ADD, "file_add", "prompt_file_add", wxART_NORMAL_FILE},
                {ID_ITEM_FOLDER_ADD, "folder_add", "prompt_folder_add", wxART_FOLDER},
                {ID_ITEM_DELETE, "item_delete", "prompt_item_delete", wxART_DELETE}},
               kLargeImage);
    AddButtons(Panel(page, "panel_panes"),
               {{ID_VIEW_FOLDERTREE, "folder_pane", "prompt_folder_pane", wxART_FOLDER_OPEN, wxRIBBON_BUTTON_TOGGLE}},
               kLargeImage);
}

wxChoice* AddSettingsPage(wxRibbonBar* bar)
{
    auto* page = new wxRibbonPage(bar, wxID_ANY, WxText(TextOf("category_settings")));
    AddButtons(Panel(page, "panel_view"),
               {{ID_VIEW_STATUS_BAR, "status_bar", "", wxART_TIP, wxRIBBON_BUTTON_TOGGLE},
                {ID_VIEW_LOG, "log_window", "prompt_log_window", wxART_REPORT_VIEW, wxRIBBON_BUTTON_TOGGLE},
                {ID_PROPERTY_AUTOSHOW, "property_autoshow", "prompt_property_autoshow", wxART_INFORMATION,
                 wxRIBBON_BUTTON_TOGGLE},
                {kStylesButton, "menu_styles", "", wxART_HELP_SETTINGS, wxRIBBON_BUTTON_DROPDOWN}},
               kSmallImage);

    wxRibbonPanel* environment = Panel(page, "panel_environment");
    auto* label = new wxStaticText(environment, wxID_ANY, WxText(TextOf("quality")));
    auto* quality = new wxChoice(environment, wxID_ANY, wxDefaultPosition, wxSize(120, -1));
    quality->SetToolTip(Tooltip("prompt_quality", "quality"));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(label, 0, wxALL, 4);
    sizer->Add(quality, 0, wxLEFT | wxRIGHT | wxBOTTOM, 4);
    wxRibbonButtonBar* settings = AddButtons(
        environment, {{ID_COMMON_SETTINGS, "common_settings", "prompt_common_settings", wxART_EXECUTABLE_FILE}},
        kLargeImage);
    // The quality list is no ribbon control, so the panel needs a sizer of its own: the button bar
    // on the left, the label above the list on the right.
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(settings, 0, wxALIGN_CENTER_VERTICAL);
    row->Add(sizer);
    environment->SetSizer(row);
    return quality;
}

}  // namespace

Ribbon CreateRibbon(wxWindow* parent)
{
    Ribbon ribbon;
    ribbon.bar = new wxRibbonBar(
        parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
        wxRIBBON_BAR_FLOW_HORIZONTAL | wxRIBBON_BAR_SHOW_PAGE_LABELS | wxRIBBON_BAR_SHOW_PANEL_EXT_BUTTONS);
    AddFilePage(ribbon.bar);
    AddHomePage(ribbon.bar);
    ribbon.quality = AddSettingsPage(ribbon.bar);

    // Every click becomes the menu command of its toolkit id; the looks' dropdown opens their menu.
    ribbon.bar->Bind(wxEVT_RIBBONBUTTONBAR_CLICKED, [parent](wxRibbonButtonBarEvent& event) {
        // The command runs to its end inside ProcessEvent, so a modal dialog it opened is closed
        // again when the pointer is checked below.
        wxCommandEvent command(wxEVT_MENU, event.GetId());
        command.SetEventObject(event.GetEventObject());
        parent->GetEventHandler()->ProcessEvent(command);
        // A dialog the command opened took the pointer away without a leave event: the hover
        // and its prompt end as if it had left.
        wxRibbonButtonBar* buttons = event.GetBar();
        if (buttons && !buttons->GetScreenRect().Contains(wxGetMousePosition())) {
            wxMouseEvent leave(wxEVT_LEAVE_WINDOW);
            leave.SetEventObject(buttons);
            buttons->GetEventHandler()->ProcessEvent(leave);
        }
    });
    ribbon.bar->Bind(
        wxEVT_RIBBONBUTTONBAR_DROPDOWN_CLICKED,
        [](wxRibbonButtonBarEvent& event) {
            // The loop counts through the ids, so the looks must keep contiguous values between
            // the first and the last. The menu can live on the stack because PopupMenu returns
            // only once it is closed.
            wxMenu menu;
            for (int id = ID_VIEW_APPLOOK_OFF_2007_BLUE; id <= ID_VIEW_APPLOOK_WINDOWS_7; ++id)
                AppendCommand(menu, static_cast<CommandId>(id), true);
            event.PopupMenu(&menu);
        },
        kStylesButtonId);
    // Pages count from 0 in the order added: file 0, home 1, settings 2. Reordering the calls
    // above changes which page opens first.
    ribbon.bar->SetActivePage(1);
    // Realize computes the layout, so it comes after the pages, panels and buttons are in.
    ribbon.bar->Realize();
    return ribbon;
}

// Clearing first drops a custom entry left from an earlier call. A current value that matches none
// of the four gets a fifth entry, at index 4.
void FillQualityChoice(wxChoice& choice, int32_t current)
{
    struct Entry {
        std::string_view key;
        int32_t quality;
    };
    constexpr std::array<Entry, 4> kEntries{{{"quality_ultra_high", QualityUltraHigh},
                                             {"quality_high", QualityHigh},
                                             {"quality_standard", QualityStandard},
                                             {"quality_low", QualityLow}}};
    choice.Clear();
    int selected = -1;
    for (const Entry& entry : kEntries) {
        // The number itself is stored in the client data pointer; it points to nothing and must
        // not be dereferenced or freed.
        const int index = choice.Append(WxText(TextOf(entry.key)), reinterpret_cast<void*>(intptr_t{entry.quality}));
        if (entry.quality == current)
            selected = index;
    }
    if (selected < 0)
        selected = choice.Append(WxText(WithNumber(TextOf("quality_custom"), current)),
                                 reinterpret_cast<void*>(intptr_t{current}));
    // Setting the selection from code sends no choice event, so filling the list does not pass for
    // a choice of the user's.
    choice.SetSelection(selected);
}

int32_t SelectedQuality(const wxChoice& choice)
{
    const int selected = choice.GetSelection();
    if (selected == wxNOT_FOUND)
        return -1;
    // Undoes the cast made when filling; going through intptr_t keeps the sign of a negative
    // custom number.
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(choice.GetClientData(static_cast<unsigned>(selected))));
}

}  // namespace trimora_app
