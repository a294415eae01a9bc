// The folder pane "フォルダビュー": the file system's folders, listed as they are expanded, each
// with a check box that lists the folder as a folder item or takes it off the lists.
#pragma once

#include <wx/aui/framemanager.h>
#include <wx/panel.h>
#include <wx/treectrl.h>

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/core/panes/folder_tree_logic.h"

namespace trimora_app {

class FolderPane final : public wxPanel, private IFolderTree {
public:
    // The pane is added to panes on the left, hidden; listsChanged runs after a check box
    // changed the lists.
    FolderPane(wxWindow* parent, wxAuiManager& panes, AppContext& context, ViewLists& lists, ItemCommands& commands,
               std::function<void()> listsChanged);

    bool PaneShown();
    void TogglePane();

    // The view's list changes: paths listed or taken off the target list, the lists emptied.
    void PathsChanged(std::span<const std::u16string> paths, bool listed);
    void ListsCleared() { m_logic.SyncShownMarks(); }

    // Expands the tree down to the folder of those file-system bytes; the folder's node, or an
    // invalid id when it is not below a root.
    wxTreeItemId Reveal(const std::string& folderBytes);
    wxTreeCtrl& Tree() noexcept { return *m_tree; }
    bool IsTicked(const wxTreeItemId& item) const { return IsChecked(FolderNode{item.GetID()}); }

private:
    // IFolderTree
    std::vector<FolderNode> Roots() const override;
    std::vector<FolderNode> Children(FolderNode node) const override;
    bool IsExpanded(FolderNode node) const override;
    std::optional<std::u16string> PathOf(FolderNode node) const override;
    bool IsChecked(FolderNode node) const override;
    void SetChecked(FolderNode node, bool checked) override;

    void AddFolder(const wxTreeItemId& parent, std::string bytes, const wxString& label);
    void ListChildren(const wxTreeItemId& item);
    std::vector<FolderNode> ChildrenOf(const wxTreeItemId& item) const;
    const std::string* BytesOf(const wxTreeItemId& item) const;

    wxAuiManager& m_panes;
    wxTreeCtrl* m_tree;
    FolderTreeLogic m_logic;
    std::function<void()> m_listsChanged;
};

}  // namespace trimora_app
