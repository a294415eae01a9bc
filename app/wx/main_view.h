// The main view: the target and report lists on two tabs, the receiver of the application
// queue's events, and the handler of the item commands (add, paste, copy, remove, open, ...).
#pragma once

#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include <functional>
#include <memory>
#include <span>
#include <string>

#include "app/core/app_startup.h"
#include "app/core/main_frame/command_rules.h"
#include "app/core/main_view/item_commands.h"
#include "app/core/main_view/linux_shell.h"
#include "app/core/main_view/queue_event_router.h"
#include "app/core/main_view/view_lists.h"
#include "app/core/main_view/view_sink.h"
#include "app/wx/item_list.h"
#include "app/wx/wx_prompter.h"
#include "wxsupport/queue_event_bridge.h"

namespace trimora_app {

class CaptionBar;
class ClipboardWatcher;
class LogPane;
class StatusBar;
class ViewDropTarget;

// Where the view's output goes: the frame's status bar, log pane and caption bar.
struct ViewOutputs {
    StatusBar& status;
    LogPane& log;
    CaptionBar& caption;
    ClipboardWatcher& clipboard;
};

// Who hears of the target list's changes: paths listed or taken off it, the lists emptied.
struct ListWatcher {
    std::function<void(std::span<const std::u16string> paths, bool listed)> pathsChanged;
    std::function<void()> cleared;
};

class MainView final : public wxPanel, private IViewSink {
public:
    MainView(wxWindow* parent, AppContext& context, ViewOutputs outputs);
    ~MainView() override;

    // The lists over the queue's items; the view is then the queue's event target. Fails when
    // the lists cannot be built or no event target can be registered.
    HRESULT Attach(AppStartup& startup);
    // No event reaches the view afterwards; records still waiting are dropped.
    void Detach() noexcept;

    // A command the table gives to the view, once its rule enabled it.
    void HandleCommand(int id);
    // The active tab, its rows and selection, for the command rules.
    void DescribeSelection(UiState& state) const;

    // Paths as a drop or paste adds them; how many were added.
    int32_t AddPaths(std::span<const std::u16string> paths);
    ViewDropTarget& DropTarget() noexcept { return *m_dropTarget; }

    ActiveTab ActiveTabNow() const;
    void SelectTab(ActiveTab tab);
    ItemList& Targets() noexcept { return *m_targets; }
    ItemList& Report() noexcept { return *m_report; }
    ItemList& ActiveList() noexcept { return ActiveTabNow() == ActiveTab::Report ? *m_report : *m_targets; }
    const ViewLists& Lists() const noexcept { return m_lists; }
    ViewLists& Lists() noexcept { return m_lists; }
    ItemCommands& Commands() noexcept { return m_commands; }
    void WatchLists(ListWatcher watcher) { m_watcher = std::move(watcher); }
    // Row counts after the lists changed elsewhere (the folder pane); the drop hint goes with
    // the first row.
    void SyncLists();
    bool HintShown() const { return m_hint->IsShown(); }

private:
    // IViewSink
    void SetStatus(const StatusLine& line) override;
    void WriteLog(std::string_view line) override;
    void AppendReport(ITrimoraItem* item) override;
    void SetRowCount(ListId list, int32_t count) override;
    void RedrawItem(ITrimoraItem* item) override;
    void ShowCaption(std::string_view text, std::string_view description, std::string_view title) override;
    void StopQueue(ITrimoraQueue* queue) override;

    void OnQueueRecord(wxsupport::QueueRecordEvent& event);
    void OnContextMenu(wxListEvent& event);
    void OnMenuKey(ItemList& list, wxContextMenuEvent& event);
    // The rows' context menu over list, its corner at a point of the list.
    void ShowRowMenu(ItemList& list, wxPoint at);
    void OnListKey(wxListEvent& event);
    void AddFromFileDialog();
    void AddFromFolderDialog();
    void HideCaption();
    bool PointIsOverTargets(wxPoint viewPoint) const;

    AppContext& m_context;
    ViewOutputs m_outputs;
    ViewLists m_lists;
    WxPrompter m_prompter;
    LinuxShell m_shell;
    ItemCommands m_commands;
    QueueEventRouter m_router;
    std::unique_ptr<wxsupport::QueueEventBridge> m_bridge;

    wxNotebook* m_tabs;
    wxPanel* m_targetPage;
    wxStaticText* m_hint;
    ItemList* m_targets;
    ItemList* m_report;
    ViewDropTarget* m_dropTarget;  // owned by the view's window
    ListWatcher m_watcher;
};

}  // namespace trimora_app
