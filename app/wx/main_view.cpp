/*
 * Joins the two list tabs to the application queue. Menu picks and the Delete key end in
 * HandleCommand, which reads the tab and the selected rows once, passes them to m_commands and
 * then syncs both row counts; drops and pasted paths go through AddPaths. In the other direction,
 * queue records arrive through the bridge as wx events and go to the router, which has this view
 * as its sink for status, log, caption and list updates. Attach has to run before commands take
 * effect, because it fills the m_lists that commands and router share; Detach cuts the link to the
 * queue.
 */
#include "app/wx/main_view.h"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/sizer.h>

#include <algorithm>

#include "app/core/main_frame/command_ids.h"
#include "app/core/main_frame/command_table.h"
#include "app/core/main_frame/item_facts.h"
#include "app/core/strings.h"
#include "app/wx/caption_bar.h"
#include "app/wx/clipboard.h"
#include "app/wx/command_menu.h"
#include "app/wx/drop_target.h"
#include "app/wx/log_pane.h"
#include "app/wx/settings_sheet_dialog.h"
#include "app/wx/status_bar.h"
#include "app/wx/wx_text.h"
#include "wxsupport/list_images.h"

namespace trimora_app {

namespace {

wxString Text(std::string_view key) { return WxText(TextOf(key)); }

// Where a menu opened from the keyboard stands from the left of its row.
constexpr int kMenuIndent = 16;

}  // namespace

// The windows are built in the order the class declares them, and each needs its parent first:
// m_tabs, then m_targetPage on it, then the hint and the target list on that page. Reordering the
// members in the header would pass an unset parent pointer.
MainView::MainView(wxWindow* parent, AppContext& context, ViewOutputs outputs)
    : wxPanel(parent, 312),
      m_context(context),
      m_outputs(outputs),
      m_prompter(*this),
      m_commands(context, m_lists, m_prompter, m_shell),
      m_router(context, m_lists, *this),
      m_tabs(new wxNotebook(this, 1)),
      m_targetPage(new wxPanel(m_tabs)),
      m_hint(new wxStaticText(m_targetPage, 1025, Text("drop_hint"))),
      m_targets(new ItemList(m_targetPage, 1011, ListId::Targets)),
      m_report(new ItemList(m_tabs, 1012, ListId::Report)),
      m_dropTarget(nullptr)
{
    auto* pageSizer = new wxBoxSizer(wxVERTICAL);
    pageSizer->Add(m_hint, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 8);
    pageSizer->Add(m_targets, 1, wxEXPAND);
    m_targetPage->SetSizer(pageSizer);
    // Hidden until Attach knows whether the target list is empty.
    m_hint->Hide();
    // The page order is fixed: ActiveTabNow and SelectTab take index 0 as the targets and 1 as the
    // report.
    m_tabs->AddPage(m_targetPage, Text("tab_targets"), true);
    m_tabs->AddPage(m_report, Text("tab_report"));

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_tabs, 1, wxEXPAND);
    SetSizer(sizer);

    // One image list for both lists; the target list owns it.
    std::unique_ptr<wxImageList> images = wxsupport::CreateListImages();
    // SetImageList only borrows the images while AssignImageList takes them over, so the report
    // comes first: after release() the pointer would be null.
    m_report->SetImageList(images.get(), wxIMAGE_LIST_SMALL);
    m_targets->AssignImageList(images.release(), wxIMAGE_LIST_SMALL);

    // All three drop targets below share this handler, so a drop ends the same way wherever it
    // lands.
    auto addDropped = [this](std::vector<std::u16string> paths) {
        AddPaths(paths);
        HideCaption();
    };
    // Entering the view brings the targets forward, since PointIsOverTargets refuses every point
    // while the report is in front.
    m_dropTarget = new ViewDropTarget({
        .onEnter = [this] { SelectTab(ActiveTab::Targets); },
        .overTargets = [this](wxPoint point) { return PointIsOverTargets(point); },
        .onPaths = addDropped,
    });
    SetDropTarget(m_dropTarget);
    // The notebook between the view and the lists refuses every position over its pages before
    // the view's target is asked, and a source that sends one position takes that answer; a
    // target on each list itself answers first. Over the report, the target list comes forward.
    m_targets->SetDropTarget(new ViewDropTarget({
        .onEnter = {},
        .overTargets = [this](wxPoint) { return ActiveTabNow() == ActiveTab::Targets; },
        .onPaths = addDropped,
    }));
    // Every point counts here: a drop on the report is added to the targets, so its position says
    // nothing.
    m_report->SetDropTarget(new ViewDropTarget({
        .onEnter = [this] { SelectTab(ActiveTab::Targets); },
        .overTargets = [](wxPoint) { return true; },
        .onPaths = addDropped,
    }));

    Bind(wxsupport::EVT_QUEUE_RECORD, &MainView::OnQueueRecord, this);
    // The first two handlers find the list through the event or don't need it; the menu key
    // handler is given its list by the lambda.
    for (ItemList* list : {m_targets, m_report}) {
        list->Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, &MainView::OnContextMenu, this);
        list->Bind(wxEVT_LIST_KEY_DOWN, &MainView::OnListKey, this);
        list->Bind(wxEVT_CONTEXT_MENU, [this, list](wxContextMenuEvent& event) { OnMenuKey(*list, event); });
    }
}

MainView::~MainView() { Detach(); }

// The bridge comes first because its handle is what the startup registers with the queue. The
// lists are shown only after AttachView has succeeded, as they read the m_lists passed to it.
// After a failure the bridge stays until Detach or the destructor drops it.
HRESULT MainView::Attach(AppStartup& startup)
{
    m_bridge = std::make_unique<wxsupport::QueueEventBridge>(*this);
    if (!m_bridge->Handle())
        return E_FAIL;
    const HRESULT attached = startup.AttachView(m_lists, m_bridge->Handle());
    if (FAILED(attached))
        return attached;
    m_targets->ShowQueue(m_lists.targets.Get());
    m_report->ShowQueue(m_lists.report.Get(), &m_lists.shownPaths);
    if (m_targets->GetItemCount() == 0) {
        m_hint->Show();
        m_targetPage->Layout();
    }
    SetStatus(ComposeStatus({}, nullptr, *m_context.Queue()));
    return S_OK;
}

// Works in the reverse order of Attach: the queue forgets the handle before the bridge behind it
// goes, so nothing is sent to a dead target. Without a bridge it returns at once, which makes a
// second call, such as the destructor's, harmless.
void MainView::Detach() noexcept
{
    if (!m_bridge)
        return;
    if (ITrimoraQueue* queue = m_context.Queue(); queue && m_bridge->Handle())
        queue->SetNotifyWindow(nullptr);
    m_bridge->Detach();
    m_bridge.reset();
}

void MainView::HandleCommand(int id)
{
    // Before Attach there are no lists to act on, so a command does nothing.
    if (!m_lists.targets)
        return;
    // List, tab and rows are read once, so a case keeps working on what was selected when the
    // command came, even if it switches tabs.
    ItemList& active = ActiveList();
    const ActiveTab tab = ActiveTabNow();
    const std::vector<int32_t> rows = active.SelectedRows();
    switch (id) {
    case ID_ITEM_FILE_ADD: AddFromFileDialog(); break;
    case ID_ITEM_FOLDER_ADD: AddFromFolderDialog(); break;
    case ID_EDIT_PASTE: {
        const std::vector<std::u16string> paths = PastePathsFromClipboard();
        AddPaths(paths);
        HideCaption();
        break;
    }
    case ID_EDIT_COPY:
        if (!rows.empty() && CopyPathsToClipboard(m_commands.OriginalPaths(tab, rows)))
            m_outputs.clipboard.Refresh();
        break;
    case ID_EDIT_SELECT_ALL: active.SelectAll(); break;
    case ID_ITEM_DELETE:
        if (rows.empty())
            break;
        // The paths are read before Remove, because afterwards the same row numbers stand for
        // other items. With rows 2 and 3 of six removed, the former rows 4 and 5 take their
        // places.
        if (const std::vector<std::u16string> paths = m_commands.OriginalPaths(tab, rows);
            m_commands.Remove(tab, rows) > 0) {
            // Index -1 means every row: without this the selection could stay on the row numbers
            // and mark the items that moved up.
            active.SetItemState(-1, 0, wxLIST_STATE_SELECTED);
            HideCaption();
            if (tab == ActiveTab::Targets && m_watcher.pathsChanged)
                m_watcher.pathsChanged(paths, false);
        }
        break;
    case ID_ITEM_OPEN_ORIGINAL: m_commands.OpenOriginals(tab, rows); break;
    case ID_ITEM_OPEN_OUTPUT: m_commands.OpenOutputs(tab, rows); break;
    case ID_ITEM_SETTINGS:
        // The sheet is for one item, the marked row's, however many rows are selected. Its row is
        // redrawn only when the sheet reports success.
        if (ComPtr<ITrimoraItem> item = m_commands.ItemForSettings(tab, static_cast<int32_t>(active.MarkedRow()))) {
            if (SheetUse use;
                SUCCEEDED(SheetUse::ForItem(m_context, item.Get(), use)) && ShowSettingsSheet(this, std::move(use)))
                active.RedrawRowOf(item.Get());
        }
        break;
    case ID_ITEM_CLEAR_SETTINGS: m_commands.ClearSettings(tab, rows); break;
    case ID_ITEM_REPROCESS:
        m_commands.Reprocess(tab, rows);
        HideCaption();
        break;
    case ID_ALLITEM_CLEAR:
        // The caption and the watcher are left alone unless the lists were really cleared.
        if (m_commands.ClearLists()) {
            HideCaption();
            if (m_watcher.cleared)
                m_watcher.cleared();
        }
        break;
    case ID_ITEM_RECYCLE_ORIGINAL: m_commands.RecycleOriginals(tab, rows); break;
    case ID_ITEM_DELETE_OUTPUT: m_commands.DeleteOutputs(tab, rows); break;
    default: break;
    }
    // Runs after every case, so a command that changes the lists needs no sync of its own.
    SyncLists();
}

// Appends to state.selected without clearing it, so the caller passes a fresh state. Without a
// queue only the tab and the row count are filled in; rows that yield no item are left out, and
// focusedItem keeps its value when no row is marked.
void MainView::DescribeSelection(UiState& state) const
{
    state.activeTab = ActiveTabNow();
    const ItemList& active = state.activeTab == ActiveTab::Report ? *m_report : *m_targets;
    state.activeRowCount = static_cast<int32_t>(active.GetItemCount());
    ITrimoraQueue* app = m_context.Queue();
    if (!app)
        return;
    for (const int32_t row : active.SelectedRows())
        if (ComPtr<ITrimoraItem> item = active.ItemAt(row))
            state.selected.push_back(FactsOf(*item.Get(), *app));
    if (ComPtr<ITrimoraItem> marked = active.ItemAt(active.MarkedRow()))
        state.focusedItem = FactsOf(*marked.Get(), *app);
}

int32_t MainView::AddPaths(std::span<const std::u16string> paths)
{
    SelectTab(ActiveTab::Targets);
    const int32_t added = m_commands.AddPaths(paths);
    // The counts must be synced before the scroll below, which takes the last row from the
    // control: five rows and two added give a count of 7 and row 6.
    SyncLists();
    // New rows go at the end of the list, where the person is brought to see them.
    if (added > 0)
        m_targets->EnsureVisible(m_targets->GetItemCount() - 1);
    if (added > 0 && m_watcher.pathsChanged)
        m_watcher.pathsChanged(paths, true);
    return added;
}

ActiveTab MainView::ActiveTabNow() const
{
    // Anything but index 1, including no selection at all, counts as the targets.
    return m_tabs->GetSelection() == 1 ? ActiveTab::Report : ActiveTab::Targets;
}

void MainView::SelectTab(ActiveTab tab) { m_tabs->SetSelection(tab == ActiveTab::Report ? 1 : 0); }

void MainView::SetStatus(const StatusLine& line) { m_outputs.status.ShowLine(line); }

void MainView::WriteLog(std::string_view line) { m_outputs.log.AppendLine(line); }

// The item is not used: the list only has to bring its row count up to date. SetRowCount ignores
// its count in the same way.
void MainView::AppendReport(ITrimoraItem*) { m_report->SyncRowCount(); }

void MainView::SetRowCount(ListId list, int32_t) { (list == ListId::Targets ? m_targets : m_report)->SyncRowCount(); }

void MainView::RedrawItem(ITrimoraItem* item) { ActiveList().RedrawRowOf(item); }

void MainView::ShowCaption(std::string_view text, std::string_view description, std::string_view title)
{
    m_outputs.caption.ShowCaption(text, description, title);
    // The caption lies outside this panel, so the parent has to share out the room again when it
    // appears or goes. HideCaption comes through here too, with empty texts.
    GetParent()->Layout();
}

// Only asks the worker to stop: the idle event that calls this comes from the worker itself.
void MainView::StopQueue(ITrimoraQueue* queue)
{
    if (queue)
        queue->Stop(0, true);
}

void MainView::OnQueueRecord(wxsupport::QueueRecordEvent& event)
{
    // The record is taken out of the event and held here until the router is done with it.
    QueueEventPtr record = event.TakeRecord();
    if (record)
        m_router.Handle(record);
}

void MainView::OnContextMenu(wxListEvent& event)
{
    // A right click below the last row has no index and opens no menu.
    if (event.GetIndex() < 0)
        return;
    // The cast holds because this handler is bound to the two item lists alone.
    ShowRowMenu(*static_cast<ItemList*>(event.GetEventObject()), event.GetPoint());
}

// Shift+F10 and the menu key: the focused row's menu (else the first selected row's), at the
// row. A row that is not selected becomes the selection, as a right click on it does.
void MainView::OnMenuKey(ItemList& list, wxContextMenuEvent& event)
{
    if (event.GetPosition() != wxDefaultPosition) {  // a click: its own event opens the menu
        event.Skip();
        return;
    }
    long row = list.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    if (row < 0)
        row = list.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row < 0 || row >= list.GetItemCount())
        return;
    // The menu's commands act on the selection, so the other rows are deselected first. A row that
    // is already selected keeps the whole selection, and the menu then applies to all of it.
    if (list.GetItemState(row, wxLIST_STATE_SELECTED) == 0) {
        list.SetItemState(-1, 0, wxLIST_STATE_SELECTED);
        list.SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                          wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    }
    // Scrolled into view first, so that the rectangle read next lies inside the list.
    list.EnsureVisible(row);
    wxRect rect;
    if (!list.GetItemRect(row, rect))
        return;
    // A list scrolled sideways gives a negative x: -40 becomes 0, and the menu opens at 16.
    ShowRowMenu(list, wxPoint(std::max(rect.x, 0) + kMenuIndent, rect.GetBottom()));
}

void MainView::ShowRowMenu(ItemList& list, wxPoint at)
{
    // The menu can live on the stack because PopupMenu returns only once it is closed. The submenu
    // is allocated because the menu owns it after AppendSubMenu.
    wxMenu menu;
    AppendCommand(menu, ID_ITEM_OPEN_ORIGINAL);
    AppendCommand(menu, ID_ITEM_OPEN_OUTPUT);
    menu.AppendSeparator();
    AppendCommand(menu, ID_ITEM_SETTINGS);
    AppendCommand(menu, ID_ITEM_CLEAR_SETTINGS);
    AppendCommand(menu, ID_ITEM_REPROCESS);
    AppendCommand(menu, ID_ITEM_DELETE);
    menu.AppendSeparator();
    auto* files = new wxMenu;
    AppendCommand(*files, ID_ITEM_RECYCLE_ORIGINAL);
    AppendCommand(*files, ID_ITEM_DELETE_OUTPUT);
    menu.AppendSubMenu(files, Text("menu_delete_files"));
    menu.AppendSeparator();
    AppendCommand(menu, ID_ITEM_PROPERTIES);
    // The menu's commands and updates travel up to the frame, which asks the view first.
    list.PopupMenu(&menu, at);
}

void MainView::OnListKey(wxListEvent& event)
{
    // Other keys are skipped on, so the list still handles them itself.
    if (event.GetKeyCode() != WXK_DELETE) {
        event.Skip();
        return;
    }
    // Sent as a menu command instead of calling HandleCommand, so the key takes the same way up to
    // the frame as a menu pick.
    wxCommandEvent command(wxEVT_MENU, ToolkitIdOf(ID_ITEM_DELETE));
    command.SetEventObject(this);
    ProcessWindowEvent(command);
}

void MainView::AddFromFileDialog()
{
    SelectTab(ActiveTab::Targets);
    wxFileDialog dialog(this, Text("file_browse_title"), wxString(), wxString(), wxFileSelectorDefaultWildcardStr,
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK)
        return;
    // GTK's chooser reports no path that was set before it was mapped; the dialog keeps it.
    wxString chosen = dialog.GetPath();
    // The qualified call goes past the platform's override to the path stored in the base class.
    if (chosen.empty())
        chosen = dialog.wxFileDialogBase::GetPath();
    // A path that cannot be converted adds nothing, yet the caption is still hidden. The span
    // covers the single string inside the optional.
    if (std::optional<std::u16string> path = EnginePathOf(chosen))
        AddPaths(std::span(&*path, 1));
    HideCaption();
}

void MainView::AddFromFolderDialog()
{
    SelectTab(ActiveTab::Targets);
    wxDirDialog dialog(this, Text("folder_browse_title"), wxString(), wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK)
        return;
    if (std::optional<std::u16string> path = EnginePathOf(dialog.GetPath()))
        AddPaths(std::span(&*path, 1));
    HideCaption();
}

void MainView::SyncLists()
{
    m_targets->SyncRowCount();
    m_report->SyncRowCount();
    // The hint is only ever hidden here. The layout then gives its room to the list.
    if (m_hint->IsShown() && m_targets->GetItemCount() > 0) {
        m_hint->Hide();
        m_targetPage->Layout();
    }
}

void MainView::HideCaption() { ShowCaption({}, {}, {}); }

bool MainView::PointIsOverTargets(wxPoint viewPoint) const
{
    if (ActiveTabNow() != ActiveTab::Targets)
        return false;
    // The point is relative to the view but the list sits deeper, inside a notebook page, so both
    // are compared in screen coordinates.
    const wxPoint screen = ClientToScreen(viewPoint);
    return m_targets->GetScreenRect().Contains(screen);
}

}  // namespace trimora_app
