#include "app/wx/main_frame.h"

#include <wx/app.h>
#include <wx/aui/auibook.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/textentry.h>
#include <wx/utils.h>

#include "app/core/about/help_file.h"
#include "app/core/about/installed_version.h"
#include "app/core/about/web_links.h"
#include "app/core/main_frame/command_ids.h"
#include "app/core/main_frame/command_table.h"
#include "app/core/main_frame/item_facts.h"
#include "app/core/program_folders.h"
#include "app/core/settings_file.h"
#include "app/core/strings.h"
#include "app/core/unreadable_file.h"
#include "app/wx/about_box.h"
#include "app/wx/caption_bar.h"
#include "app/wx/folder_pane.h"
#include "app/wx/log_pane.h"
#include "app/wx/looks.h"
#include "app/wx/main_view.h"
#include "app/wx/properties_pane.h"
#include "app/wx/settings_sheet_dialog.h"
#include "app/wx/status_bar.h"
#include "app/wx/wx_prompter.h"
#include "app/wx/wx_text.h"
#include "trimora/program_support.h"
#include "wxsupport/queue_event_bridge.h"
#include "wxsupport/wx_pump.h"

namespace trimora_app {

namespace {

constexpr DWORD kCloseWaitMs = 20000;  // as long as the queue's own release waits
constexpr std::chrono::milliseconds kSnapshotLifetime{250};

bool IsLook(int id) { return id >= ID_VIEW_APPLOOK_OFF_2007_BLUE && id <= ID_VIEW_APPLOOK_WINDOWS_7; }

}  // namespace

MainFrame::MainFrame(AppContext& context, AppStartup& startup, std::string settingsPath)
    : wxFrame(nullptr, wxID_ANY, WxText(texts::kProductTitle), wxDefaultPosition, wxSize(1024, 700)),
      m_context(context),
      m_startup(startup),
      m_settingsPath(std::move(settingsPath)),
      m_clipboardTimer(this),
      m_look(LoadApplicationLook())
{
    m_ribbon = CreateRibbon(this);
    ApplyLook(*m_ribbon.bar, m_look);
    m_status = new StatusBar(this);
    SetStatusBar(m_status);
    FillQualityChoice(*m_ribbon.quality, m_context.GetCurrentQuality());

    m_caption = new CaptionBar(this);
    auto* body = new wxPanel(this);
    m_panes.SetManagedWindow(body);
    m_log = new LogPane(body);
    m_view = new MainView(body, m_context, {*m_status, *m_log, *m_caption, m_clipboard});
    m_panes.AddPane(m_view, wxAuiPaneInfo().Name("view").CenterPane());
    m_panes.AddPane(m_log, wxAuiPaneInfo()
                               .Name("log")
                               .Caption(WxText(TextOf("pane_output")))
                               .Bottom()
                               .BestSize(100, 100)
                               .MinSize(100, 100)
                               .Hide());
    m_properties = new PropertiesPane(body, m_panes);
    // Rows removed by a command or the folder pane take their item off the properties pane.
    auto forgetRemoved = [this] {
        if (ITrimoraQueue* queue = m_context.Queue())
            m_properties->ForgetUnlisted(*queue);
    };
    m_folders = new FolderPane(body, m_panes, m_context, m_view->Lists(), m_view->Commands(), [this, forgetRemoved] {
        m_view->SyncLists();
        forgetRemoved();
    });
    m_view->WatchLists({.pathsChanged =
                            [this, forgetRemoved](std::span<const std::u16string> paths, bool listed) {
                                m_folders->PathsChanged(paths, listed);
                                if (!listed)
                                    forgetRemoved();
                            },
                        .cleared =
                            [this, forgetRemoved] {
                                m_folders->ListsCleared();
                                forgetRemoved();
                            }});
    m_panes.Update();

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_ribbon.bar, 0, wxEXPAND);
    sizer->Add(m_caption, 0, wxEXPAND);
    sizer->Add(body, 1, wxEXPAND);
    SetSizer(sizer);

    Bind(wxEVT_MENU, &MainFrame::OnCommand, this);
    Bind(wxEVT_UPDATE_UI, &MainFrame::OnUpdateUi, this);
    Bind(EVT_RIBBON_PROMPT, [this](wxCommandEvent& event) { m_status->ShowPrompt(event.GetString()); });
    Bind(wxEVT_CLOSE_WINDOW, &MainFrame::OnClose, this);
    // What the rules see changes with the selection and the tab at once; the queue's own
    // changes reach the buttons with the next snapshot.
    auto forget = [this](wxEvent& event) {
        m_snapshot.reset();
        event.Skip();
    };
    Bind(wxEVT_LIST_ITEM_SELECTED, forget);
    Bind(wxEVT_LIST_ITEM_DESELECTED, forget);
    Bind(wxEVT_LIST_ITEM_SELECTED, &MainFrame::OnRowSelected, this);
    // A click on a row that is already selected, or a key that moves the focus, leaves a row
    // selected without a selection event of its own: the properties pane looks again.
    Bind(wxEVT_LIST_ITEM_DESELECTED, &MainFrame::OnSelectionMoved, this);
    Bind(wxEVT_LIST_ITEM_FOCUSED, &MainFrame::OnSelectionMoved, this);
    Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, forget);
    // A queue event may end the run: the idle time that follows it reads the queue afresh,
    // since the next one may be a second away.
    m_view->Bind(wxsupport::EVT_QUEUE_RECORD, forget);
    // The quality selector is a control, not a command: its choice is the quality command.
    m_ribbon.quality->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        wxCommandEvent command(wxEVT_MENU, ToolkitIdOf(ID_COMMON_QUALITY));
        ProcessWindowEvent(command);
    });
    m_caption->Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            wxCommandEvent command(wxEVT_MENU, ToolkitIdOf(ID_CAPTION_HIDE));
            ProcessWindowEvent(command);
        },
        ToolkitIdOf(ID_CAPTION_HIDE));
    // The paste command's state: the clipboard is asked in the background, never on an update.
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { m_clipboard.Refresh(); });
    Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& event) {
        if (event.GetActive())
            m_clipboard.Refresh();
        event.Skip();
    });
    m_clipboard.Refresh();
    m_clipboardTimer.Start(1000);
    // A restored window is laid out and painted as after a resize: the ribbon's tab row and
    // background are otherwise left unpainted by some window managers.
    Bind(wxEVT_ICONIZE, [this](wxIconizeEvent& event) {
        event.Skip();
        if (!event.IsIconized())
            CallAfter([this] {
                SendSizeEvent();
                m_ribbon.bar->Refresh();
            });
    });

    wxAcceleratorEntry keys[] = {{wxACCEL_NORMAL, WXK_F1, ToolkitIdOf(ID_HELP)}};
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(std::size(keys)), keys));
    // The item commands' editing keys come before the focused window sees them, but for a text
    // (the log, a property's editor), whose own editing keys act on it.
    Bind(wxEVT_CHAR_HOOK, &MainFrame::OnEditKey, this);
}

void MainFrame::OnEditKey(wxKeyEvent& event)
{
    event.Skip();
    if (event.GetModifiers() != wxMOD_CONTROL || dynamic_cast<wxTextEntry*>(FindFocus()))
        return;
    const std::optional<CommandId> command = [&]() -> std::optional<CommandId> {
        switch (event.GetKeyCode()) {
        case 'V': return ID_EDIT_PASTE;
        case 'C': return ID_EDIT_COPY;
        case 'A': return ID_EDIT_SELECT_ALL;
        default: return std::nullopt;
        }
    }();
    if (!command)
        return;
    event.Skip(false);
    wxCommandEvent menu(wxEVT_MENU, ToolkitIdOf(*command));
    menu.SetEventObject(this);
    ProcessWindowEvent(menu);
}

MainFrame::~MainFrame()
{
    m_clipboardTimer.Stop();
    m_view->Detach();
    m_panes.UnInit();
}

HRESULT MainFrame::Start()
{
    const HRESULT attached = m_view->Attach(m_startup);
    if (FAILED(attached))
        return attached;
    m_startup.StartQueueIfRequested();
    ShowInLog(m_startup.StartNotice());
    return S_OK;
}

void MainFrame::ShowInLog(std::string_view notice)
{
    if (notice.empty())
        return;
    for (size_t start = 0; start <= notice.size();) {
        const size_t end = std::min(notice.find('\n', start), notice.size());
        m_log->AppendLine(notice.substr(start, end - start));
        start = end + 1;
    }
    if (!LogPaneShown())
        ToggleLogPane();
}

void MainFrame::RaiseForRequest(std::span<const std::u16string> paths)
{
    if (IsIconized())
        Iconize(false);
    Raise();
    // Window managers that refuse to hand focus to another program's request mark the window.
    if (!IsActive())
        RequestUserAttention();
    AddRequestedPaths(paths);
}

void MainFrame::AddRequestedPaths(std::span<const std::u16string> paths)
{
    if (paths.empty())
        return;
    m_view->AddPaths(paths);
    m_caption->ShowCaption({}, {}, {});
    Layout();
}

bool MainFrame::LogPaneShown() { return m_panes.GetPane(m_log).IsShown(); }

const UiState& MainFrame::Snapshot()
{
    // Every button asks at every idle time; reading the queue and the selected files once for
    // all of them, and at most every few tenths of a second, keeps a long list responsive.
    const auto now = std::chrono::steady_clock::now();
    if (m_snapshot && now - m_snapshotTakenAt < kSnapshotLifetime)
        return *m_snapshot;
    m_snapshotTakenAt = now;
    UiState state;
    if (ITrimoraQueue* queue = m_context.Queue()) {
        state.queueRunning = queue->IsRunning();
        state.workerBusy = IsWorkerBusy(*queue);
        state.counts = CountStatuses(*queue);
    }
    state.autoQueue = m_context.IsAutoQueue();
    state.autoProperty = m_context.IsAutoProperty();
    m_view->DescribeSelection(state);
    state.clipboardHasPaths = m_clipboard.HasPaths();
    state.logPaneShown = LogPaneShown();
    state.folderPaneShown = m_folders->PaneShown();
    state.applicationLook = m_look;
    m_snapshot = std::move(state);
    return *m_snapshot;
}

CommandState MainFrame::StateOf(int id)
{
    m_snapshot.reset();
    CommandState state = EvaluateCommand(id, Snapshot());
    if (id == ID_VIEW_STATUS_BAR)
        state.checked = m_status->IsShown();
    return state;
}

void MainFrame::OnUpdateUi(wxUpdateUIEvent& event)
{
    const CommandRow* command = CommandOfToolkitId(event.GetId());
    if (!command) {
        event.Skip();
        return;
    }
    CommandState state = EvaluateCommand(command->id, Snapshot());
    if (command->id == ID_VIEW_STATUS_BAR)
        state.checked = m_status->IsShown();
    event.Enable(state.enabled && !m_closing);
    if (command->checkable)
        event.Check(state.checked);
}

void MainFrame::OnCommand(wxCommandEvent& event)
{
    const CommandRow* command = CommandOfToolkitId(event.GetId());
    if (!command) {
        event.Skip();
        return;
    }
    // A command reaches its handler only while its rule enables it, whichever way it came.
    m_snapshot.reset();
    if (m_closing || !EvaluateCommand(command->id, Snapshot()).enabled)
        return;
    if (command->owner == CommandOwner::View)
        m_view->HandleCommand(command->id);
    else
        HandleFrameCommand(command->id);
    m_snapshot.reset();
}

bool MainFrame::HandleFrameCommand(int id)
{
    ITrimoraQueue* queue = m_context.Queue();
    if (IsLook(id)) {
        ChangeLook(id);
        return true;
    }
    switch (id) {
    case ID_QUEUE_START: {
        // Failed items get another try.
        ComPtr<ITrimoraQueue> failed;
        int32_t count = 0;
        if (SUCCEEDED(queue->SelectByStatus(StatusFailed, failed.Put(), &count)) && failed)
            for (int32_t i = 0; i < failed->GetCount(); ++i)
                failed->GetItem(i)->SetStatus(StatusReady);
        queue->Start();
        return true;
    }
    case ID_QUEUE_STOP: queue->Stop(0, true); return true;
    case ID_QUEUE_AUTO:
        m_context.SetAutoQueue(!m_context.IsAutoQueue());
        if (m_context.IsAutoQueue())
            queue->Start();
        else
            queue->Stop(0, true);
        return true;
    case ID_PROPERTY_AUTOSHOW: m_context.SetAutoProperty(!m_context.IsAutoProperty()); return true;
    case ID_COMMON_QUALITY:
        if (const int32_t quality = SelectedQuality(*m_ribbon.quality); quality >= 0)
            m_context.ApplyQuality(quality);
        return true;
    case ID_VIEW_LOG: ToggleLogPane(); return true;
    case ID_VIEW_FOLDERTREE: m_folders->TogglePane(); return true;
    case ID_ITEM_PROPERTIES: ShowSelectedProperties(); return true;
    case ID_VIEW_STATUS_BAR:
        m_status->Show(!m_status->IsShown());
        SendSizeEvent();
        return true;
    case ID_CAPTION_HIDE:
        m_caption->ShowCaption({}, {}, {});
        Layout();
        return true;
    case ID_APP_EXIT: Close(); return true;
    case ID_APP_ABOUT: {
        AboutBox about(this, InstalledVersionOfThisProgram());
        about.ShowModal();
        return true;
    }
    case ID_HELP:
        // Without a help page there is nothing to open; the command does nothing.
        if (const std::optional<std::string> page = FindHelpFile(ThisProgramFolders())) {
            std::u16string path;
            if (trimora::TextFromFsBytes(*page, path))
                m_shell.OpenFile(path);
        }
        return true;
    case ID_PRODUCT_WEB: m_shell.OpenAddress(ProductPageAddress()); return true;
    case ID_PRODUCT_UPDATE: m_shell.OpenAddress(UpdatePageAddress(InstalledVersionOfThisProgram())); return true;
    case ID_COMMON_SETTINGS:
        if (SheetUse use; SUCCEEDED(SheetUse::ForSystem(m_context, use)))
            ShowSettingsSheet(this, std::move(use));
        return true;
    case ID_OUTLOOKADDIN_SETTINGS:
        if (SheetUse use; SUCCEEDED(SheetUse::ForMail(use))) {
            std::string notice;
            ShowSettingsSheet(this, std::move(use), &notice);
            ShowInLog(notice);
        }
        return true;
    default: return false;
    }
}

void MainFrame::ToggleLogPane()
{
    wxAuiPaneInfo& pane = m_panes.GetPane(m_log);
    pane.Show(!pane.IsShown());
    m_panes.Update();
}

void MainFrame::ShowSelectedProperties()
{
    ItemList& list = m_view->ActiveList();
    const std::vector<int32_t> rows = list.SelectedRows();
    if (rows.empty())
        return;
    if (ComPtr<ITrimoraItem> item = list.ItemAt(rows.front()))
        m_properties->ShowItem(*item.Get());
}

void MainFrame::OnRowSelected(wxListEvent& event)
{
    event.Skip();
    auto* list = dynamic_cast<ItemList*>(event.GetEventObject());
    if (!list || m_closing)
        return;
    const auto row = static_cast<int32_t>(event.GetIndex());
    const ComPtr<ITrimoraItem> item = list->ItemAt(row);
    m_properties->OnRowSelected(item.Get(), row, m_context.IsAutoProperty());
}

void MainFrame::OnSelectionMoved(wxListEvent& event)
{
    event.Skip();
    auto* list = dynamic_cast<ItemList*>(event.GetEventObject());
    if (!list || m_closing || m_selectionFollowPending)
        return;
    // Once the list has settled: the events of one click come one after another.
    m_selectionFollowPending = true;
    CallAfter([this, list] {
        m_selectionFollowPending = false;
        ShowMarkedRowUnlessShownIsSelected(*list);
    });
}

void MainFrame::ShowMarkedRowUnlessShownIsSelected(ItemList& list)
{
    const long marked = list.MarkedRow();
    if (m_closing || marked < 0)
        return;  // nothing selected: the pane keeps what it shows
    const ITrimoraItem* shown = m_properties->Model().CurrentItem();
    for (const int32_t row : list.SelectedRows())
        if (list.ItemAt(row).Get() == shown)
            return;
    const ComPtr<ITrimoraItem> item = list.ItemAt(marked);
    m_properties->OnRowSelected(item.Get(), static_cast<int32_t>(marked), m_context.IsAutoProperty());
}

void MainFrame::ChangeLook(int32_t look)
{
    wxBusyCursor busy;
    m_look = KnownLook(look);
    ApplyLook(*m_ribbon.bar, m_look);
    SaveApplicationLook(m_look);
    Layout();
}

void MainFrame::SaveAtClose()
{
    if (m_settingsPath.empty())
        return;
    // A settings file that could not be read nor put aside stays as it is.
    if (!m_startup.MaySaveSettings()) {
        WxPrompter(*this).Warn(SaveSkippedNotice(m_settingsPath));
        return;
    }
    int error = 0;
    if (const HRESULT hr = SaveSettings(m_context, m_settingsPath, &error); FAILED(hr))
        WxPrompter(*this).Warn(SaveFailureNotice(m_settingsPath, hr, error));
}

void MainFrame::OnClose(wxCloseEvent& event)
{
    if (m_closing) {
        // A second request while the worker is being stopped.
        if (event.CanVeto())
            event.Veto();
        return;
    }
    m_closing = true;
    m_clipboardTimer.Stop();
    if (ITrimoraQueue* queue = m_context.Queue()) {
        m_status->ShowLine({std::string(TextOf("state_closing")), false, 0, 0});
        wxBusyCursor busy;
        wxsupport::ScopedMessagePump pump;
        queue->Stop(kCloseWaitMs, true);
    }
    SaveAtClose();
    m_view->Detach();
    Destroy();
    // The frame is deleted in idle time; the pumped stop may have used up the idle request that
    // the close would otherwise leave, and a close without input brings no new one.
    wxWakeUpIdle();
}

}  // namespace trimora_app
