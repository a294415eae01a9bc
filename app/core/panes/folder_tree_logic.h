// The folder pane without the toolkit: ticking a folder lists it as a folder item, unticking
// takes it off the application queue and the target list (the report keeps it), and the marks
// show which folders the target list holds. A folder counts as listed when a listed item's path
// names it, trailing separators aside.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

#include "app/core/app_context.h"
#include "app/core/main_view/item_commands.h"
#include "app/core/main_view/view_lists.h"
#include "app/core/panes/folder_tree.h"

namespace trimora_app {

class FolderTreeLogic {
public:
    FolderTreeLogic(IFolderTree& tree, AppContext& context, ViewLists& lists, ItemCommands& commands) noexcept
        : m_tree(tree), m_context(context), m_lists(lists), m_commands(commands)
    {}

    // A click on node's check box: a ticked node's folder is taken off the lists, an unticked one
    // is listed unless it already is. Afterwards every shown node of the folder is ticked exactly
    // when it is listed. True when the lists changed (the view then refreshes their row counts).
    bool OnCheckBoxClicked(FolderNode node);

    // After node was expanded (or collapsed): each child is ticked exactly when it is listed.
    void OnNodeExpanded(FolderNode node);

    // Called after an item was added (check on) or removed (check off): every shown node whose
    // path equals path gets the mark, which stays on while another listed item still names the
    // folder. A folder item compares as a folder, any other path plainly. Nodes under a collapsed
    // parent are left to OnNodeExpanded. True when a node was found.
    bool TickFolderNode(std::u16string_view path, bool check, bool folderItem);

    // Every listed item naming the folder leaves the application queue and the target list,
    // except one being processed. 0, or -1 when nothing was removed.
    int32_t RemoveFolderPath(std::u16string_view path);

    // Every shown node ticked exactly when it is listed (after the lists were cleared or loaded).
    void SyncShownMarks();

private:
    bool IsListed(std::u16string_view path) const;
    std::unordered_set<std::u16string> ListedFolderKeys() const;

    IFolderTree& m_tree;
    AppContext& m_context;
    ViewLists& m_lists;
    ItemCommands& m_commands;
};

}  // namespace trimora_app
