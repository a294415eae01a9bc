// The folder tree as the folder pane's logic sees it: nodes with a path, children in display
// order, an expanded state and a check mark. The toolkit's tree implements it; the logic alone
// sets the marks, so the tree does not toggle a mark on a click itself.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace trimora_app {

// A node as the tree knows it (a toolkit item id's value); null for none.
struct FolderNode {
    void* id = nullptr;

    explicit operator bool() const noexcept { return id != nullptr; }
    friend bool operator==(FolderNode, FolderNode) = default;
};

class IFolderTree {
public:
    // The top-level nodes (a hidden root's children), in display order.
    virtual std::vector<FolderNode> Roots() const = 0;
    // The children the tree holds now, in display order (none yet for a node never expanded).
    virtual std::vector<FolderNode> Children(FolderNode node) const = 0;
    virtual bool IsExpanded(FolderNode node) const = 0;
    // Engine text of the node's file-system path, made from its bytes by TextFromFsBytes so that a
    // name that is not UTF-8 survives; nothing for a node without one.
    virtual std::optional<std::u16string> PathOf(FolderNode node) const = 0;
    virtual bool IsChecked(FolderNode node) const = 0;
    virtual void SetChecked(FolderNode node, bool checked) = 0;

protected:
    ~IFolderTree() = default;
};

}  // namespace trimora_app
