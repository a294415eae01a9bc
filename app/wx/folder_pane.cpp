/*
 * Shows the file system as a tree of folders with check boxes, in a dockable pane that starts
 * hidden. Folders are read from disk when their node is first expanded, and each such node carries
 * its path as bytes. m_logic is given this object and reads and ticks nodes through Roots,
 * Children, PathOf and SetChecked, with FolderNode wrapping a tree item's id. Check-box clicks go
 * to m_logic, and changes made elsewhere come in through PathsChanged.
 */
#include "app/wx/folder_pane.h"

#include <wx/dcmemory.h>
#include <wx/imaglist.h>
#include <wx/renderer.h>
#include <wx/sizer.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

#include "app/core/strings.h"
#include "app/wx/wx_text.h"
#include "trimora/program_support.h"

namespace trimora_app {

namespace {

namespace fs = std::filesystem;

// These are indexes into the state images, so they must match the order in which CheckImages adds
// them.
constexpr int kUnchecked = 0;
constexpr int kChecked = 1;

// A node's file-system path as bytes, so that names that are not UTF-8 keep theirs.
class FolderData final : public wxTreeItemData {
public:
    explicit FolderData(std::string bytes) : m_bytes(std::move(bytes)) {}
    const std::string& Bytes() const noexcept { return m_bytes; }
    bool listed = false;  // its children were read

private:
    std::string m_bytes;
};

wxString LabelOf(std::string_view bytes)
{
    std::u16string text;
    // A name that cannot be converted gets an empty label; its node still holds the bytes and can
    // be expanded.
    if (!trimora::TextFromFsBytes(bytes, text))
        return wxString();
    return WxText(std::u16string_view(text));
}

// The sub-folders of folder (links to folders included), sorted by their bytes; an unreadable
// folder has none.
std::vector<std::string> SubFolders(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator it(fs::path(folder), fs::directory_options::skip_permission_denied, error);
    // The error-code forms do not throw: a failure on opening or advancing ends the loop, and the
    // names found so far are kept.
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        std::string name = it->path().filename().native();
        // Names that begin with a dot are left out, so Reveal cannot reach a folder below one
        // unless a root already lies beneath it.
        if (name.empty() || name.front() == '.')
            continue;
        // Kept apart from error, so that one entry that cannot be examined, such as a broken link,
        // is skipped without ending the loop.
        std::error_code statError;
        if (it->is_directory(statError) && !statError)
            names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    // Avoids a double slash below the root: "/" and "home" give "/home", "/home" and "a" give
    // "/home/a".
    return folder.ends_with('/') ? folder + name : folder + '/' + name;
}

std::unique_ptr<wxImageList> CheckImages(wxWindow& window)
{
    constexpr int kSize = 16;
    auto images = std::make_unique<wxImageList>(kSize, kSize, true, 2);
    for (const int flags : {0, int{wxCONTROL_CHECKED}}) {
        wxBitmap bitmap(kSize, kSize, 32);
        {
            // The inner block ends the drawing context before the bitmap is added, since a bitmap
            // should not be still selected into one when it is used.
            wxMemoryDC dc(bitmap);
            dc.SetBackground(wxBrush(window.GetBackgroundColour()));
            dc.Clear();
            wxRendererNative::Get().DrawCheckBox(&window, dc, wxRect(1, 1, kSize - 2, kSize - 2), flags);
        }
        images->Add(bitmap);
    }
    return images;
}

}  // namespace

FolderPane::FolderPane(wxWindow* parent, wxAuiManager& panes, AppContext& context, ViewLists& lists,
                       ItemCommands& commands, std::function<void()> listsChanged)
    : wxPanel(parent, wxID_ANY),
      m_panes(panes),
      m_tree(new wxTreeCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                            wxTR_DEFAULT_STYLE | wxTR_HIDE_ROOT | wxTR_SINGLE)),
      m_logic(*this, context, lists, commands),
      m_listsChanged(std::move(listsChanged))
{
    // Assign, unlike Set, hands the list to the tree, which deletes it.
    m_tree->AssignStateImageList(CheckImages(*m_tree).release());
    const wxTreeItemId root = m_tree->AddRoot(wxString());
    // The home folder becomes a top node of its own besides "/", so the same folder can appear
    // twice in the tree.
    if (std::string home; trimora::HomeFolder(home) && !home.empty())
        AddFolder(root, home, LabelOf(home));
    AddFolder(root, "/", "/");

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_tree, 1, wxEXPAND);
    SetSizer(sizer);

    // EXPANDING comes before EXPANDED, so the children already exist when m_logic hears of the
    // expansion below.
    m_tree->Bind(wxEVT_TREE_ITEM_EXPANDING, [this](wxTreeEvent& event) { ListChildren(event.GetItem()); });
    m_tree->Bind(wxEVT_TREE_ITEM_EXPANDED,
                 [this](wxTreeEvent& event) { m_logic.OnNodeExpanded(FolderNode{event.GetItem().GetID()}); });
    m_tree->Bind(wxEVT_TREE_STATE_IMAGE_CLICK, [this](wxTreeEvent& event) {
        // The callback runs when m_logic returns true for the click, and it may be left unset.
        if (m_logic.OnCheckBoxClicked(FolderNode{event.GetItem().GetID()}) && m_listsChanged)
            m_listsChanged();
    });
    panes.AddPane(this, wxAuiPaneInfo()
                            .Name("folders")
                            .Caption(WxText(TextOf("pane_folders")))
                            .Left()
                            // Wider than the 100 pixels of the original layout: folder names in
                            // a CJK font need the room.
                            .BestSize(240, 200)
                            .MinSize(100, 200)
                            .Hide());
}

bool FolderPane::PaneShown() { return m_panes.GetPane(this).IsShown(); }

void FolderPane::TogglePane()
{
    wxAuiPaneInfo& pane = m_panes.GetPane(this);
    pane.Show(!pane.IsShown());
    // Show merely changes the pane's record; Update applies it to the layout.
    m_panes.Update();
    if (pane.IsShown())
        m_logic.SyncShownMarks();
}

void FolderPane::PathsChanged(std::span<const std::u16string> paths, bool listed)
{
    // The tree holds folders only, so every path compares as a folder.
    for (const std::u16string& path : paths)
        m_logic.TickFolderNode(path, listed, true);
}

// Opens the tree down to a folder and returns its node, or an invalid id when no root lies above
// it or a level lacks the next folder. For "/home/u/docs" with the roots "/home/u" and "/", both
// match, the longer one wins, and one expansion reaches "docs".
wxTreeItemId FolderPane::Reveal(const std::string& folderBytes)
{
    std::string target = folderBytes;
    // Stored paths have no trailing slash except "/" itself, so the target is brought to the same
    // form and a lone "/" is kept.
    while (target.size() > 1 && target.ends_with('/'))
        target.pop_back();
    // The deepest root above the folder, then one level at a time.
    wxTreeItemId node;
    size_t matched = 0;
    for (const FolderNode root : Roots()) {
        const wxTreeItemId item(root.id);
        // Safe to dereference because the top nodes are made by AddFolder, which attaches the
        // path; the hidden root has none but is not among them.
        const std::string& bytes = *BytesOf(item);
        // The slash test stops "/home/u" from counting as above "/home/user".
        const bool above = bytes == target || bytes == "/" ||
                           (target.starts_with(bytes) && target.size() > bytes.size() && target[bytes.size()] == '/');
        if (above && bytes.size() >= matched) {
            node = item;
            matched = bytes.size();
        }
    }
    while (node.IsOk() && *BytesOf(node) != target) {
        // Expanding fires the handler that reads the children, so this must come before ChildrenOf
        // or a folder not yet opened would seem empty.
        m_tree->Expand(node);
        wxTreeItemId next;
        for (const FolderNode child : ChildrenOf(node)) {
            const std::string& bytes = *BytesOf(wxTreeItemId(child.id));
            // A child that is a prefix but not equal is shorter than the target, so the index is
            // in range. Sibling names differ, so at most one child matches.
            if (bytes == target || (target.starts_with(bytes) && target[bytes.size()] == '/'))
                next = wxTreeItemId(child.id);
        }
        node = next;
    }
    if (node.IsOk())
        m_tree->EnsureVisible(node);
    return node;
}

std::vector<FolderNode> FolderPane::Roots() const { return ChildrenOf(m_tree->GetRootItem()); }

std::vector<FolderNode> FolderPane::Children(FolderNode node) const { return ChildrenOf(wxTreeItemId(node.id)); }

bool FolderPane::IsExpanded(FolderNode node) const { return m_tree->IsExpanded(wxTreeItemId(node.id)); }

// No value for a node without a path, or whose bytes cannot be converted to text.
std::optional<std::u16string> FolderPane::PathOf(FolderNode node) const
{
    const std::string* bytes = BytesOf(wxTreeItemId(node.id));
    std::u16string text;
    if (!bytes || !trimora::TextFromFsBytes(*bytes, text))
        return std::nullopt;
    return text;
}

bool FolderPane::IsChecked(FolderNode node) const { return m_tree->GetItemState(wxTreeItemId(node.id)) == kChecked; }

void FolderPane::SetChecked(FolderNode node, bool checked)
{
    m_tree->SetItemState(wxTreeItemId(node.id), checked ? kChecked : kUnchecked);
}

void FolderPane::AddFolder(const wxTreeItemId& parent, std::string bytes, const wxString& label)
{
    // The tree owns the FolderData and deletes it with the item; -1 stands for no image.
    const wxTreeItemId item = m_tree->AppendItem(parent, label, -1, -1, new FolderData(std::move(bytes)));
    m_tree->SetItemState(item, kUnchecked);
    // Listed when first expanded; until then it may have sub-folders.
    m_tree->SetItemHasChildren(item, true);
}

void FolderPane::ListChildren(const wxTreeItemId& item)
{
    auto* data = dynamic_cast<FolderData*>(m_tree->GetItemData(item));
    if (!data || data->listed)
        return;
    // Set before reading, so an empty or unreadable folder is not read again; folders made on disk
    // later do not appear under this node.
    data->listed = true;
    // A link back up the tree only lists the same folders again, one level per expansion.
    const std::string folder = data->Bytes();
    for (const std::string& name : SubFolders(folder))
        AddFolder(item, JoinPath(folder, name), LabelOf(name));
    // Takes away the expander that AddFolder gave on trust, now that no sub-folder was found.
    if (m_tree->GetChildrenCount(item, false) == 0)
        m_tree->SetItemHasChildren(item, false);
}

std::vector<FolderNode> FolderPane::ChildrenOf(const wxTreeItemId& item) const
{
    std::vector<FolderNode> nodes;
    // An invalid item has no children to ask for, so it yields an empty list.
    if (!item.IsOk())
        return nodes;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = m_tree->GetFirstChild(item, cookie); child.IsOk();
         child = m_tree->GetNextChild(item, cookie))
        nodes.push_back(FolderNode{child.GetID()});
    return nodes;
}

const std::string* FolderPane::BytesOf(const wxTreeItemId& item) const
{
    if (!item.IsOk())
        return nullptr;
    // Null for the hidden root, which has no data; the pointer otherwise belongs to the item and
    // lasts as long as it does.
    const auto* data = dynamic_cast<const FolderData*>(m_tree->GetItemData(item));
    return data ? &data->Bytes() : nullptr;
}

}  // namespace trimora_app
