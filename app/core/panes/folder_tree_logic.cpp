#include "app/core/panes/folder_tree_logic.h"

#include <vector>

#include "app/core/main_frame/command_rules.h"
#include "app/core/panes/path_compare.h"

namespace trimora_app {

namespace {

bool IsAbsolute(std::u16string_view path) noexcept { return !path.empty() && path.front() == u'/'; }

// In display order, the nodes one can scroll to: the roots and the children of expanded nodes.
// Iterative, so a deeply expanded tree cannot exhaust the stack.
template <typename Visit>
void ForEachShownNode(const IFolderTree& tree, Visit&& visit)
{
    const std::vector<FolderNode> roots = tree.Roots();
    std::vector<FolderNode> pending(roots.rbegin(), roots.rend());
    while (!pending.empty()) {
        const FolderNode node = pending.back();
        pending.pop_back();
        visit(node);
        if (!tree.IsExpanded(node))
            continue;
        const std::vector<FolderNode> children = tree.Children(node);
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
}

// The items of list whose paths name the folder path.
std::vector<ComPtr<ITrimoraItem>> ItemsNaming(ITrimoraQueue& list, std::u16string_view path)
{
    std::vector<ComPtr<ITrimoraItem>> items;
    const int32_t count = list.GetCount();
    for (int32_t i = 0; i < count; ++i)
        if (ITrimoraItem* item = list.GetItem(i); item && ComparePaths(item->GetOriginalFileName(), path, true) == 0)
            items.emplace_back(item);
    return items;
}

}  // namespace

bool FolderTreeLogic::IsListed(std::u16string_view path) const
{
    ITrimoraQueue* targets = m_lists.targets.Get();
    return targets && !ItemsNaming(*targets, path).empty();
}

std::unordered_set<std::u16string> FolderTreeLogic::ListedFolderKeys() const
{
    std::unordered_set<std::u16string> keys;
    ITrimoraQueue* targets = m_lists.targets.Get();
    const int32_t count = targets ? targets->GetCount() : 0;
    for (int32_t i = 0; i < count; ++i)
        if (ITrimoraItem* item = targets->GetItem(i))
            keys.insert(FolderKey(item->GetOriginalFileName()));
    return keys;
}

bool FolderTreeLogic::OnCheckBoxClicked(FolderNode node)
{
    const std::optional<std::u16string> path = node ? m_tree.PathOf(node) : std::nullopt;
    if (!path || !IsAbsolute(*path))
        return false;
    bool changed = false;
    if (m_tree.IsChecked(node))
        changed = RemoveFolderPath(*path) == 0;
    else if (!IsListed(*path))
        changed = m_commands.AddPath(*path);
    // The mark follows the lists: a refused add leaves no tick, a stale tick goes.
    const bool listed = IsListed(*path);
    m_tree.SetChecked(node, listed);
    TickFolderNode(*path, listed, true);
    return changed;
}

void FolderTreeLogic::OnNodeExpanded(FolderNode node)
{
    if (!node)
        return;
    const std::unordered_set<std::u16string> listed = ListedFolderKeys();
    for (const FolderNode child : m_tree.Children(node))
        if (const std::optional<std::u16string> path = m_tree.PathOf(child))
            m_tree.SetChecked(child, listed.contains(FolderKey(*path)));
}

bool FolderTreeLogic::TickFolderNode(std::u16string_view path, bool check, bool folderItem)
{
    if (path.empty())
        return false;
    const bool mark = check || IsListed(path);
    bool found = false;
    ForEachShownNode(m_tree, [&](FolderNode node) {
        const std::optional<std::u16string> own = m_tree.PathOf(node);
        if (!own || ComparePaths(*own, path, folderItem) != 0)
            return;
        m_tree.SetChecked(node, mark);
        found = true;
    });
    return found;
}

int32_t FolderTreeLogic::RemoveFolderPath(std::u16string_view path)
{
    ITrimoraQueue* app = m_context.Queue();
    ITrimoraQueue* targets = m_lists.targets.Get();
    if (!app || !targets || !IsAbsolute(path))
        return -1;
    int32_t removed = 0;
    for (const ComPtr<ITrimoraItem>& item : ItemsNaming(*targets, path)) {
        if (IsBusyStatus(item->GetStatus()))
            continue;  // the worker's until it ends; the folder stays listed
        app->Remove(item.Get(), 0);
        targets->Remove(item.Get(), 0);
        ++removed;
    }
    return removed > 0 ? 0 : -1;
}

void FolderTreeLogic::SyncShownMarks()
{
    const std::unordered_set<std::u16string> listed = ListedFolderKeys();
    ForEachShownNode(m_tree, [&](FolderNode node) {
        if (const std::optional<std::u16string> path = m_tree.PathOf(node))
            m_tree.SetChecked(node, listed.contains(FolderKey(*path)));
    });
}

}  // namespace trimora_app
