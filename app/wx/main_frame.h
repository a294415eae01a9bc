// The program's frame: ribbon, caption bar, the main view with the log pane, and the status
// bar. It handles the queue commands, the quality, the panes and the looks, asks the view first
// for every command and update, and on close stops the worker and saves the settings.
#pragma once

#include <wx/aui/framemanager.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/timer.h>

#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "app/core/app_startup.h"
#include "app/core/main_frame/command_rules.h"
#include "app/core/main_view/linux_shell.h"
#include "app/wx/clipboard.h"
#include "app/wx/ribbon.h"

namespace trimora_app {

class CaptionBar;
class FolderPane;
class ItemList;
class LogPane;
class MainView;
class PropertiesPane;
class StatusBar;

class MainFrame final : public wxFrame {
public:
    // The context is open (settings loaded); the settings file is written to settingsPath at close.
    MainFrame(AppContext& context, AppStartup& startup, std::string settingsPath);
    ~MainFrame() override;

    // The view attached as the queue's event target and the queue started when asked.
    HRESULT Start();

    // The running instance was asked to come forward, with paths to add.
    void RaiseForRequest(std::span<const std::u16string> paths);
    // Paths given on the command line or by a later start.
    void AddRequestedPaths(std::span<const std::u16string> paths);

    // What the command rules say now (the state a button or menu item shows).
    CommandState StateOf(int id);

    MainView& View() noexcept { return *m_view; }
    StatusBar& Status() noexcept { return *m_status; }
    LogPane& Log() noexcept { return *m_log; }
    PropertiesPane& Properties() noexcept { return *m_properties; }
    FolderPane& Folders() noexcept { return *m_folders; }
    CaptionBar& Caption() noexcept { return *m_caption; }
    wxChoice& Quality() noexcept { return *m_ribbon.quality; }
    wxRibbonBar& RibbonBar() noexcept { return *m_ribbon.bar; }
    bool LogPaneShown();
    bool IsClosing() const noexcept { return m_closing; }
    int32_t Look() const noexcept { return m_look; }

private:
    void OnCommand(wxCommandEvent& event);
    void OnEditKey(wxKeyEvent& event);
    void OnUpdateUi(wxUpdateUIEvent& event);
    void OnClose(wxCloseEvent& event);
    // The settings file written; a failure is said in a message box before the window goes.
    void SaveAtClose();
    // Lines for the user ("\n" between them) in the log pane, which is shown for them.
    void ShowInLog(std::string_view notice);
    bool HandleFrameCommand(int id);
    const UiState& Snapshot();
    void ToggleLogPane();
    void ShowSelectedProperties();
    void OnRowSelected(wxListEvent& event);
    void OnSelectionMoved(wxListEvent& event);
    // The properties pane shows the list's marked row once the item it shows is no longer selected.
    void ShowMarkedRowUnlessShownIsSelected(ItemList& list);
    void ChangeLook(int32_t look);

    AppContext& m_context;
    AppStartup& m_startup;
    std::string m_settingsPath;
    wxAuiManager m_panes;
    LinuxShell m_shell;
    ClipboardWatcher m_clipboard;
    Ribbon m_ribbon;
    CaptionBar* m_caption = nullptr;
    StatusBar* m_status = nullptr;
    LogPane* m_log = nullptr;
    MainView* m_view = nullptr;
    PropertiesPane* m_properties = nullptr;
    FolderPane* m_folders = nullptr;
    wxTimer m_clipboardTimer;
    int32_t m_look;
    bool m_closing = false;
    bool m_selectionFollowPending = false;
    std::optional<UiState> m_snapshot;
    std::chrono::steady_clock::time_point m_snapshotTakenAt;
};

}  // namespace trimora_app
