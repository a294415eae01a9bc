/*
 * Checks how folder paths are ordered and how the ticks on a folder tree stay in step with the
 * targets list and the queue. The fixture creates real directories in a private home, mirrors them
 * in an in-memory tree, and joins that tree to the logic under test, the item commands and the
 * lists. A test either clicks a node, which changes lists and marks together, or changes the lists
 * through the commands and then asks the logic to bring the marks in line. Marks are plain flags
 * in the tree, so a test can also set one by hand to make tree and lists disagree.
 */
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <optional>

#include "app/core/display_text.h"
#include "app/core/main_view/linux_shell.h"
#include "app/core/panes/folder_tree_logic.h"
#include "app/core/panes/path_compare.h"
#include "app_fixture.h"

using namespace trimora_app;

namespace {

// One comparison with its exact result, -1, 0 or 1. The views point at string literals, so they
// stay valid for the whole run.
struct PathOrderCase {
    std::u16string_view a, b;
    // When set, trailing separators do not count: "/a/b//" equals "/a/b", while the plain
    // comparison sorts "/a/b/" after "/a/b".
    bool asFolders = false;
    int expected = 0;
};

TEST(ComparePaths, OrdersAndMatchesPathsCaseSensitively)
{
    // The plain order puts the shorter path first: "/zz" sorts before "/aaa" although z is above
    // a. The folder order does not go by length: "/ab" sorts after the longer "/a/b" because b is
    // above the separator. An empty path stays different from the root in both modes, even though
    // "/" and "///" are the same folder.
    const PathOrderCase cases[] = {
        {.a = u"/a/b", .b = u"/a/b", .expected = 0},
        {.a = u"/a/b/", .b = u"/a/b", .expected = 1},
        {.a = u"/a/b/", .b = u"/a/b", .asFolders = true, .expected = 0},
        {.a = u"/a/b//", .b = u"/a/b", .asFolders = true, .expected = 0},
        {.a = u"/A/b", .b = u"/a/b", .expected = -1},
        {.a = u"/A/b/", .b = u"/a/b", .asFolders = true, .expected = -1},
        {.a = u"/zz", .b = u"/aaa", .expected = -1},
        {.a = u"/a-b", .b = u"/a/b", .expected = -1},
        {.a = u"/a", .b = u"/a/b", .asFolders = true, .expected = -1},
        {.a = u"/ab", .b = u"/a/b", .asFolders = true, .expected = 1},
        {.a = u"/", .b = u"///", .asFolders = true, .expected = 0},
        {.a = u"", .b = u"", .expected = 0},
        {.a = u"", .b = u"", .asFolders = true, .expected = 0},
        {.a = u"", .b = u"/", .asFolders = true, .expected = -1},
        {.a = u"", .b = u"/", .expected = -1},
        {.a = u"/\xFF21", .b = u"/a", .expected = 1},
        {.a = u"/\xDCFF", .b = u"/\x00FF", .asFolders = true, .expected = 1},
    };
    for (const PathOrderCase& row : cases) {
        const std::string label = DisplayText(row.a) + " vs " + DisplayText(row.b);
        EXPECT_EQ(ComparePaths(row.a, row.b, row.asFolders), row.expected) << label << " asFolders " << row.asFolders;
        // Swapping the sides must flip the sign, which a sort or a binary search depends on; equal
        // pairs stay at 0.
        EXPECT_EQ(ComparePaths(row.b, row.a, row.asFolders), -row.expected) << label << " swapped";
    }
}

// A tree held in memory: nodes live in a deque, so their addresses serve as ids.
class FakeTree final : public IFolderTree {
public:
    struct Node {
        // No value marks a node that has no file-system path, which is different from an empty
        // path.
        std::optional<std::u16string> path;
        std::vector<FolderNode> children{};
        bool expanded = false;
        bool checked = false;
    };

    // Links the new node under the parent, or makes it a root when the parent is the empty node.
    // Nodes start expanded, so a test has to ask for a collapsed one.
    FolderNode Add(FolderNode parent, std::optional<std::u16string> path, bool expanded = true)
    {
        Node& node = m_nodes.emplace_back(Node{.path = std::move(path), .expanded = expanded});
        const FolderNode id{&node};
        (parent ? At(parent).children : m_roots).push_back(id);
        return id;
    }
    // The id must come from Add on this tree, as it is dereferenced without a check. The node
    // comes back mutable even from a const tree, because constness does not reach through the id's
    // pointer.
    Node& At(FolderNode node) const { return *static_cast<Node*>(node.id); }

    std::vector<FolderNode> Roots() const override { return m_roots; }
    // Gives the children of a collapsed node too, so the logic has to ask IsExpanded itself to
    // know which nodes are shown.
    std::vector<FolderNode> Children(FolderNode node) const override { return At(node).children; }
    bool IsExpanded(FolderNode node) const override { return At(node).expanded; }
    std::optional<std::u16string> PathOf(FolderNode node) const override { return At(node).path; }
    bool IsChecked(FolderNode node) const override { return At(node).checked; }
    // Sets the flag and raises no event, so a mark written by the logic does not come back to it
    // as a click.
    void SetChecked(FolderNode node, bool checked) override { At(node).checked = checked; }

private:
    // Appending to a deque leaves references to its elements valid. A vector would move the nodes
    // as it grows and leave the ids handed out before dangling.
    std::deque<Node> m_nodes;
    std::vector<FolderNode> m_roots;
};

// Says yes to each question, so commands that ask first, such as clearing the lists, go straight
// through. Notices are dropped.
class YesPrompter final : public IPrompter {
public:
    bool AskYesNo(std::string_view, bool) override { return true; }
    void Inform(std::string_view) override {}
};

// Folders on disk under files/: docs with a, b (holding inner) and c; the tree shows docs
// expanded and b collapsed.
class FolderTreeTest : public PrivateHomeTest {
protected:
    void SetUp() override
    {
        PrivateHomeTest::SetUp();
        // The lists are built on the context's queue, so the context has to be initialized first.
        // A failed assertion here also keeps the test body from running.
        ASSERT_EQ(context.Initialize(), S_OK);
        ASSERT_EQ(lists.Build(*context.Queue()), S_OK);
        // The folders must exist on disk, because ticking a node whose folder is missing lists
        // nothing.
        for (const char* sub : {"docs/a", "docs/b/inner", "docs/c"})
            std::filesystem::create_directories(root / "files" / sub);
        docs = tree.Add({}, Folder("docs"));
        a = tree.Add(docs, Folder("docs/a"));
        // Collapsed, so inner is in the tree but not shown, and a request to tick it finds no node
        // until b is expanded.
        b = tree.Add(docs, Folder("docs/b"), false);
        inner = tree.Add(b, Folder("docs/b/inner"));
        c = tree.Add(docs, Folder("docs/c"));
    }
    std::u16string Folder(const std::string& name) const { return Text(root / "files" / name); }
    bool Checked(FolderNode node) const { return tree.At(node).checked; }
    int32_t Listed() const { return lists.targets->GetCount(); }

    // Members are built in this order and destroyed in reverse. The commands and the logic are
    // constructed from the members above them, so those have to stay declared first.
    AppContext context;
    ViewLists lists;
    YesPrompter prompter;
    LinuxShell shell;
    ItemCommands commands{context, lists, prompter, shell};
    FakeTree tree;
    FolderTreeLogic logic{tree, context, lists, commands};
    FolderNode docs, a, b, inner, c;
};

}  // namespace

TEST_F(FolderTreeTest, TickListsOneFolderItemAndUntickTakesItOffQueueAndTargetsButNotTheReport)
{
    EXPECT_TRUE(logic.OnCheckBoxClicked(a));
    ASSERT_EQ(Listed(), 1);
    ASSERT_EQ(context.Queue()->GetCount(), 1);
    ITrimoraItem* item = lists.targets->GetItem(0);
    EXPECT_EQ(item->GetDataType(), DataTypeFolder);
    EXPECT_EQ(item->GetOriginalFileName(), Folder("docs/a"));
    // The same pointer, not just the same path: one tick makes one item that the queue and the
    // targets share.
    EXPECT_EQ(context.Queue()->GetItem(0), item);
    EXPECT_TRUE(Checked(a));

    // Inserted by hand, because a tick fills only the queue and the targets.
    lists.report->Insert(item, -1, 0, nullptr);
    // The mark is now set, so the same call takes the other direction and removes the item.
    EXPECT_TRUE(logic.OnCheckBoxClicked(a));
    EXPECT_EQ(Listed(), 0);
    EXPECT_EQ(context.Queue()->GetCount(), 0);
    ASSERT_EQ(lists.report->GetCount(), 1);
    // Read through the report's own entry after the queue and the targets have dropped the item,
    // so the report alone has to keep it usable.
    EXPECT_EQ(lists.report->GetItem(0)->GetOriginalFileName(), Folder("docs/a"));
    EXPECT_FALSE(Checked(a));
}

TEST_F(FolderTreeTest, TickingAListedFolderAddsNothingAndLeavesItTicked)
{
    // Listed by its exact path, and with a trailing separator (a dropped folder may carry one).
    for (const std::u16string& listed : {Folder("docs/a"), Folder("docs/a") + u"/"}) {
        // Both are emptied so that the second round lists only the spelling with the separator.
        lists.targets->Clear();
        context.Queue()->Clear();
        ASSERT_TRUE(commands.AddPath(listed));
        // The first round leaves the mark set. Without this reset the second click would count as
        // an untick and remove the item.
        tree.At(a).checked = false;
        // The result tells whether the lists changed, not whether the mark did: here it is false
        // although the click leaves the folder ticked.
        EXPECT_FALSE(logic.OnCheckBoxClicked(a));
        EXPECT_EQ(Listed(), 1);
        EXPECT_EQ(context.Queue()->GetCount(), 1);
        EXPECT_TRUE(Checked(a));
    }
}

TEST_F(FolderTreeTest, UntickRemovesEveryItemNamingTheFolderButNotOneBeingProcessed)
{
    ASSERT_TRUE(commands.AddPath(Folder("docs/a")));
    // Accepted as a second item, because the commands compare the two spellings plainly. One
    // folder can therefore have several items.
    ASSERT_TRUE(commands.AddPath(Folder("docs/a") + u"/"));
    ASSERT_TRUE(commands.AddPath(Folder("docs/c")));
    // The commands do not know the tree, so adding a path sets no mark. It is set by hand to make
    // the next click an untick.
    tree.At(a).checked = true;
    EXPECT_TRUE(logic.OnCheckBoxClicked(a));
    // One click took both spellings of docs/a and left docs/c.
    ASSERT_EQ(Listed(), 1);
    EXPECT_EQ(lists.targets->GetItem(0)->GetOriginalFileName(), Folder("docs/c"));
    EXPECT_EQ(context.Queue()->GetCount(), 1);

    ITrimoraItem* busy = lists.targets->GetItem(0);
    // Only the status is changed and nothing really runs; the status alone is enough to block the
    // removal.
    busy->SetStatus(StatusProcessing);
    tree.At(c).checked = true;
    EXPECT_FALSE(logic.OnCheckBoxClicked(c));
    EXPECT_EQ(Listed(), 1);
    EXPECT_TRUE(Checked(c)) << "the folder is still listed";
    busy->SetStatus(StatusReady);
}

TEST_F(FolderTreeTest, RemoveFolderPathRefusesWhatItCannotRemove)
{
    ASSERT_TRUE(commands.AddPath(Folder("docs/a")));
    // An empty path, a relative path that ends like the listed folder, and an existing folder that
    // is not listed.
    for (const std::u16string& path : {std::u16string(), std::u16string(u"files/docs/a"), Folder("docs/c")})
        EXPECT_EQ(logic.RemoveFolderPath(path), -1) << DisplayText(path);
    EXPECT_EQ(Listed(), 1);
    // The result is a code, not a truth value: 0 means removed and -1 refused.
    EXPECT_EQ(logic.RemoveFolderPath(Folder("docs/a")), 0);
    EXPECT_EQ(Listed(), 0);
}

TEST_F(FolderTreeTest, AMarkShowsWhetherTheFolderIsListed)
{
    // A node without a file-system path does nothing.
    const FolderNode virtualNode = tree.Add({}, std::nullopt);
    EXPECT_FALSE(logic.OnCheckBoxClicked(virtualNode));
    EXPECT_FALSE(Checked(virtualNode));

    // A folder gone since the tree showed it cannot be listed: no tick without an item.
    const FolderNode gone = tree.Add(docs, Folder("docs/gone"));
    EXPECT_FALSE(logic.OnCheckBoxClicked(gone));
    EXPECT_FALSE(Checked(gone));
    EXPECT_EQ(Listed(), 0);

    // Ticks left after the lists were cleared go with one sync, or with one click each.
    EXPECT_TRUE(logic.OnCheckBoxClicked(a));
    EXPECT_TRUE(logic.OnCheckBoxClicked(c));
    // Clearing goes through the commands, which leave the tree alone, so both ticks are stale
    // until the sync.
    ASSERT_TRUE(commands.ClearLists());
    logic.SyncShownMarks();
    EXPECT_FALSE(Checked(a));
    EXPECT_FALSE(Checked(c));
    // A stale tick again. The first click finds no item to remove, so it returns false and just
    // clears the mark; the second is then an ordinary tick that lists the folder.
    tree.At(c).checked = true;
    EXPECT_FALSE(logic.OnCheckBoxClicked(c));
    EXPECT_FALSE(Checked(c));
    EXPECT_TRUE(logic.OnCheckBoxClicked(c));
    EXPECT_TRUE(Checked(c));
}

TEST_F(FolderTreeTest, AFolderNamedByBytesThatAreNotUtf8IsListedUnderTheSameBytes)
{
    const std::filesystem::path odd = root / "files" / "docs" / "badÿþname";
    std::filesystem::create_directories(odd);
    const FolderNode node = tree.Add(docs, Text(odd));
    EXPECT_TRUE(logic.OnCheckBoxClicked(node));
    ASSERT_EQ(Listed(), 1);
    std::string bytes;
    // Compares file-system bytes rather than display text: going from path to text to item and
    // back must lose nothing.
    ASSERT_TRUE(trimora::TextToFsBytes(lists.targets->GetItem(0)->GetOriginalFileName(), bytes));
    EXPECT_EQ(bytes, odd.string());
    EXPECT_EQ(lists.targets->GetItem(0)->GetDataType(), DataTypeFolder);
    EXPECT_TRUE(Checked(node));
}

TEST_F(FolderTreeTest, DropTicksAShownNodeAndExpandingTheParentLaterTicksACollapsedOne)
{
    ASSERT_TRUE(commands.AddPath(Folder("docs/a")));
    ASSERT_TRUE(commands.AddPath(Folder("docs/b/inner")));
    // The second argument is the wanted mark and the third says that the path is a folder item.
    // The result tells whether a shown node was found for it.
    EXPECT_TRUE(logic.TickFolderNode(Folder("docs/a"), true, true));
    EXPECT_TRUE(Checked(a));
    EXPECT_FALSE(logic.TickFolderNode(Folder("docs/b/inner"), true, true)) << "under a collapsed parent";
    EXPECT_FALSE(Checked(inner));

    // Changing the flag raises no event in this tree, so the expansion is reported to the logic by
    // hand.
    tree.At(b).expanded = true;
    logic.OnNodeExpanded(b);
    EXPECT_TRUE(Checked(inner));
}

TEST_F(FolderTreeTest, TickFolderNodeMarksEveryShownNodeOfTheFolder)
{
    // The same folder shown twice (a second root for it), and a folder item given with a
    // trailing separator: a folder item compares as a folder, another path plainly.
    const FolderNode second = tree.Add({}, Folder("docs/a"));
    const std::u16string listed = Folder("docs/a") + u"/";
    ASSERT_TRUE(commands.AddPath(listed));
    // Compared plainly, the trailing separator makes the path differ from both nodes, so none is
    // found.
    EXPECT_FALSE(logic.TickFolderNode(listed, true, false));
    EXPECT_FALSE(Checked(a));
    EXPECT_TRUE(logic.TickFolderNode(listed, true, true));
    EXPECT_TRUE(Checked(a));
    // The search must not stop at the first match, or this second root would stay unticked.
    EXPECT_TRUE(Checked(second));
}

TEST_F(FolderTreeTest, RemovingAnItemUnticksItsNodeUnlessAnotherItemStillNamesTheFolder)
{
    ASSERT_TRUE(commands.AddPath(Folder("docs/a")));
    ASSERT_TRUE(commands.AddPath(Folder("docs/a") + u"/"));
    ASSERT_TRUE(logic.TickFolderNode(Folder("docs/a"), true, true));
    // The first round removes the spelling without a separator. The other one still names the
    // folder, so the mark survives the request to clear it. The second round removes the last item
    // and the mark goes.
    for (const bool stillListed : {true, false}) {
        const int32_t first[] = {0};
        // Read before the removal, after which row 0 holds another item or none.
        const std::u16string path = lists.targets->GetItem(0)->GetOriginalFileName();
        ASSERT_EQ(commands.Remove(ActiveTab::Targets, first), 1);
        // True in both rounds, because the node was found even when its mark has to stay.
        EXPECT_TRUE(logic.TickFolderNode(path, false, true));
        EXPECT_EQ(Checked(a), stillListed);
    }
}

TEST_F(FolderTreeTest, ExpandingANodeTicksEveryListedChildAndOnlyThem)
{
    tree.At(docs).expanded = false;
    const FolderNode virtualChild = tree.Add(docs, std::nullopt);
    ASSERT_TRUE(commands.AddPath(Folder("docs/a")));
    ASSERT_TRUE(commands.AddPath(Folder("docs/c") + u"/"));
    tree.At(b).checked = true;  // left from a removal while docs was collapsed

    tree.At(docs).expanded = true;
    // Expanding rewrites the children's marks in both directions: a and c gain a tick from the
    // lists, and b loses its stale one. The entry for c has a trailing separator, so children have
    // to be matched as folders.
    logic.OnNodeExpanded(docs);
    EXPECT_TRUE(Checked(a));
    EXPECT_FALSE(Checked(b));
    EXPECT_TRUE(Checked(c));
    EXPECT_FALSE(Checked(virtualChild));
    EXPECT_FALSE(Checked(inner)) << "grandchildren wait for their own parent";
}
