// The properties pane and the folder pane as a person uses them: an item's properties shown by
// the command and by a selection, the grid's edits kept off the item, folders listed by their
// check boxes and the marks following the target list.
#include <sys/stat.h>

#include <functional>

#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/propgrid/propgrid.h>
#include <wx/propgrid/props.h>
#include <wx/testing.h>
#include <wx/toolbar.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>

#include "app/core/main_frame/command_ids.h"
#include "app/core/panes/property_model.h"
#include "app/wx/drop_target.h"
#include "app/wx/folder_pane.h"
#include "app/wx/main_view.h"
#include "app/wx/payload_formats.h"
#include "app/wx/properties_pane.h"
#include "gui/desktop_tools.h"
#include "gui/gui_harness.h"
#include "trimora/program_support.h"

namespace {

using namespace guitest;
using namespace trimora_app;
namespace fs = std::filesystem;

// The single path is wrapped in a span of one element, so each call is a drop of its own and the
// frame gets a URI list with one entry.
void Drop(RunningProgram& program, const fs::path& path)
{
    DropUriList(program.Frame(), UriListOf(std::span(&path, 1)));
}

// Photos of these names made in the files folder and dropped on the target list one by one.
std::vector<fs::path> DropPhotos(RunningProgram& program, std::initializer_list<const char*> names)
{
    // The paths come back in the order of the names. Each photo is dropped by itself, so the tests
    // expect photos[0] at row 0, photos[1] at row 1 and so on.
    std::vector<fs::path> photos;
    for (const char* name : names) {
        photos.push_back(FilesFolder() / name);
        // The file has to exist before its path is dropped on the program.
        MakeJpeg(photos.back());
        Drop(program, photos.back());
    }
    return photos;
}

// Selects one row; the list reports it with its own selection event.
void SelectRow(ItemList& list, long row)
{
    // Index -1 stands for every row. The list can hold several selected rows, so without this step
    // an earlier selection would stay beside the new one.
    list.SetItemState(-1, 0, wxLIST_STATE_SELECTED);
    list.SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
}

// The grid's property labelled name in the category labelled group.
wxPGProperty* FindProperty(wxPropertyGrid& grid, const std::string& group, const std::string& name)
{
    // The iteration takes in hidden properties and the category rows, so a lookup does not depend
    // on what is scrolled into view or collapsed.
    for (wxPropertyGridIterator it = grid.GetIterator(wxPG_ITERATE_ALL); !it.AtEnd(); ++it) {
        wxPGProperty* property = *it;
        // Both labels have to match, since a property name alone does not tell which category it
        // stands in. The parent is tested before its label is read, and the first match wins.
        if (Utf8(property->GetLabel()) == name && property->GetParent() &&
            Utf8(property->GetParent()->GetLabel()) == group)
            return property;
    }
    return nullptr;
}

// Sends the event that a click on an item's state image causes, without moving the mouse.
// ProcessEvent runs the handlers before it returns, so a caller can check the target list and the
// mark on the next line.
void ClickCheckBox(wxTreeCtrl& tree, const wxTreeItemId& item)
{
    wxTreeEvent event(wxEVT_TREE_STATE_IMAGE_CLICK, &tree, item);
    tree.GetEventHandler()->ProcessEvent(event);
}

// Each case starts with empty lists, whatever an earlier case in this process left saved.
class Panes : public testing::Test {
protected:
    // This runs before the test body creates its RunningProgram, so the program finds no saved
    // settings. A file that does not exist is no error for fs::remove.
    void SetUp() override { fs::remove(SettingsPath()); }
};

// Turns the item's text name back into file system bytes, so that it can be compared with a path
// whose name is not valid UTF-8. A failed conversion is recorded with EXPECT_TRUE, because the
// ASSERT macros cannot be used in a function that returns a value.
std::string PathBytesOf(ITrimoraItem& item)
{
    std::string bytes;
    EXPECT_TRUE(trimora::TextToFsBytes(item.GetOriginalFileName(), bytes));
    return bytes;
}

TEST_F(Panes, ThePropertiesCommandShowsTheItemAndGridEditsNeverReachIt)
{
    // The name has Japanese letters and a space, so the path found in the grid further down also
    // shows that it came through the URI list unchanged.
    const fs::path photo = FilesFolder() / "写真 プロパティ.jpg";
    MakeJpeg(photo);
    RunningProgram program;
    MainFrame& frame = program.Frame();
    MainView& view = frame.View();
    Drop(program, photo);
    ASSERT_EQ(view.Targets().GetItemCount(), 1);
    PropertiesPane& pane = frame.Properties();
    EXPECT_FALSE(pane.PaneShown());

    SelectRow(view.Targets(), 0);
    EXPECT_FALSE(pane.PaneShown()) << "a selection shows nothing while automatic display is off";
    program.Command(ID_ITEM_PROPERTIES);
    ASSERT_TRUE(PumpUntil([&] { return pane.PaneShown() && pane.IsShownOnScreen(); }, 10s));
    wxPropertyGrid& grid = pane.Grid();
    wxPGProperty* name = FindProperty(grid, "ファイル情報", "ファイル名");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(Utf8(name->GetValueAsString()), photo.string());
    // The source file's name is for reading only, while the output name below can be edited.
    EXPECT_FALSE(name->IsEnabled());
    wxPGProperty* output = FindProperty(grid, "ファイル情報", "出力ファイル名");
    ASSERT_NE(output, nullptr);
    EXPECT_TRUE(output->IsEnabled());
    EXPECT_EQ(output->GetAttribute(wxPG_FILE_DIALOG_STYLE).GetLong(), long{wxFD_SAVE | wxFD_OVERWRITE_PROMPT});
    EXPECT_NE(FindProperty(grid, "状態", "ステータス"), nullptr);
    PumpFor(300ms);
    Screenshot(frame, "properties-pane");

    // The reference keeps the item alive, so the same object can be read again after the grid's
    // edit.
    ComPtr<ITrimoraItem> item = view.Targets().ItemAt(0);
    // The output name is kept from before the edit. It must not be empty, or the later comparisons
    // with it would prove nothing.
    const std::string real = Utf8(output->GetValueAsString());
    ASSERT_FALSE(real.empty());
    const std::string edited = (FilesFolder() / "他の名前.jpg").string();
    // ChangePropertyValue validates the value and sends the change event as an edit by hand does,
    // which SetPropertyValue would not do. The edit is then looked for in three places: the grid
    // and the pane's model hold it, while rows built afresh from the item still hold the real
    // name.
    ASSERT_TRUE(grid.ChangePropertyValue(output, wxString::FromUTF8(edited)));
    EXPECT_EQ(Utf8(output->GetValueAsString()), edited);
    const PropertyRow* shown = FindRow(pane.Model().Content(), "ファイル情報", "出力ファイル名");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->value, edited);
    EXPECT_EQ(FindRow(BuildItemProperties(*item.Get()), "ファイル情報", "出力ファイル名")->value, real)
        << "the item keeps its own output";

    program.Command(ID_ITEM_PROPERTIES);
    // The property is looked up again, because showing the item anew may replace the grid's
    // properties and leave the earlier pointer dangling.
    output = FindProperty(pane.Grid(), "ファイル情報", "出力ファイル名");
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(Utf8(output->GetValueAsString()), real);

    // The toolbar's order button: names without their groups, and back.
    wxCommandEvent order(wxEVT_TOOL, PropertiesPane::kAlphabeticalTool);
    pane.Tools().GetEventHandler()->ProcessEvent(order);
    EXPECT_TRUE(pane.Alphabetical());
    EXPECT_TRUE(pane.Grid().HasFlag(wxPG_HIDE_CATEGORIES));
    Screenshot(frame, "properties-alphabetical");
    // The same event a second time switches back, as the button toggles between the two orders.
    pane.Tools().GetEventHandler()->ProcessEvent(order);
    EXPECT_FALSE(pane.Grid().HasFlag(wxPG_HIDE_CATEGORIES));
}

// A click on a row, as a person selects it.
void ClickRow(ItemList& list, long row)
{
    wxRect rect;
    // A failed assertion leaves this helper only; the test that called it goes on.
    ASSERT_TRUE(list.GetItemRect(row, rect));
    wxUIActionSimulator person;
    // The rectangle is in the list's client coordinates and the simulator wants screen
    // coordinates. The point lies 40 pixels in from the row's left edge at half its height, so 10
    // pixels down for a row 20 high.
    person.MouseMove(list.ClientToScreen(rect.GetPosition() + wxPoint(40, rect.height / 2)));
    person.MouseClick();
    PumpFor(200ms);
}

TEST_F(Panes, ThePropertiesPaneLetsGoOfAnItemWhoseRowIsRemoved)
{
    RunningProgram program;
    MainFrame& frame = program.Frame();
    MainView& view = frame.View();
    const std::vector<fs::path> photos = DropPhotos(program, {"消す 写真.jpg", "残す 写真.jpg"});
    ASSERT_EQ(view.Targets().GetItemCount(), 2);
    PropertiesPane& pane = frame.Properties();
    // A missing property reads as an empty string, so an emptied grid can be checked without a
    // null test.
    auto shownName = [&] {
        wxPGProperty* name = FindProperty(pane.Grid(), "ファイル情報", "ファイル名");
        return name ? Utf8(name->GetValueAsString()) : std::string();
    };

    // The row is clicked first because the command works on the selection. The helper serves
    // twice: once the first photo is deleted, the second one has moved up to row 0.
    auto showFirstRow = [&] {
        ClickRow(view.Targets(), 0);
        program.Command(ID_ITEM_PROPERTIES);
        return PumpUntil([&] { return pane.PaneShown() && pane.IsShownOnScreen(); }, 10s);
    };
    // Both the model and the grid have to be empty; a model without an item could still leave old
    // rows on show.
    auto shownNothing = [&] { return pane.Model().CurrentItem() == nullptr && shownName().empty(); };

    // Delete: the row's item leaves the pane; the pane stays open, empty.
    ASSERT_TRUE(showFirstRow());
    ASSERT_EQ(shownName(), photos[0].string());
    // A simulated key goes to the window with the focus, which need not be the list after the pane
    // was opened.
    view.Targets().SetFocus();
    // The macro answers the expected question with Yes and fails the test if it does not appear.
    // The pumping belongs inside it, since the key is handled only when events run and the
    // question must come up while the macro is waiting for it.
    wxTEST_DIALOG(
        {
            wxUIActionSimulator().Char(WXK_DELETE);
            PumpFor(500ms);
        },
        wxExpectModal<wxMessageDialog>(wxID_YES));
    ASSERT_EQ(view.Targets().GetItemCount(), 1);
    EXPECT_TRUE(shownNothing());
    EXPECT_TRUE(pane.PaneShown());
    Screenshot(frame, "properties-after-delete");

    // Clearing the lists does the same.
    ASSERT_TRUE(showFirstRow());
    ASSERT_EQ(shownName(), photos[1].string());
    wxTEST_DIALOG(program.Command(ID_ALLITEM_CLEAR), wxExpectModal<wxMessageDialog>(wxID_YES));
    ASSERT_EQ(view.Targets().GetItemCount(), 0);
    EXPECT_TRUE(shownNothing());
    Screenshot(frame, "properties-after-clear");
}

TEST_F(Panes, WithAutomaticDisplayOnASelectedRowShowsItsProperties)
{
    RunningProgram program;
    MainFrame& frame = program.Frame();
    MainView& view = frame.View();
    const std::vector<fs::path> photos = DropPhotos(program, {"一枚目.jpg", "二枚目.jpg"});
    ASSERT_EQ(view.Targets().GetItemCount(), 2);
    program.Command(ID_PROPERTY_AUTOSHOW);
    // The command toggles the setting, so this also confirms that it was off at the start.
    ASSERT_TRUE(program.Context().IsAutoProperty());
    PropertiesPane& pane = frame.Properties();

    // The second row is chosen so that a pane showing merely the first item would fail.
    SelectRow(view.Targets(), 1);
    ASSERT_TRUE(PumpUntil([&] { return pane.PaneShown(); }, 10s));
    ASSERT_NE(pane.Model().CurrentItem(), nullptr);
    EXPECT_EQ(pane.Model().CurrentItem(), view.Targets().ItemAt(1).Get());
    wxPGProperty* name = FindProperty(pane.Grid(), "ファイル情報", "ファイル名");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(Utf8(name->GetValueAsString()), photos[1].string());

    // Once shown, the pane follows the selection also with automatic display off.
    program.Command(ID_PROPERTY_AUTOSHOW);
    // Nothing is pumped between this selection and the reading of the grid, so the pane has to be
    // up to date by the time SelectRow returns.
    SelectRow(view.Targets(), 0);
    name = FindProperty(pane.Grid(), "ファイル情報", "ファイル名");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(Utf8(name->GetValueAsString()), photos[0].string());
}

// What the pane's ファイル名 row says.
std::string ShownFileName(PropertiesPane& pane)
{
    wxPGProperty* name = FindProperty(pane.Grid(), "ファイル情報", "ファイル名");
    return name ? Utf8(name->GetValueAsString()) : std::string();
}

// The pane names the row the person left selected, by the mouse or the keys, also where the
// list tells of no row that became selected.
TEST_F(Panes, ThePropertiesPaneNamesTheSelectedRowAfterAnyClickOrKey)
{
    RunningProgram program;
    MainFrame& frame = program.Frame();
    ItemList& list = frame.View().Targets();
    const std::vector<fs::path> photos = DropPhotos(program, {"一.jpg", "二.jpg", "三.jpg"});
    ASSERT_EQ(list.GetItemCount(), 3);
    PumpFor(300ms);  // the list laid out without the drop hint
    PropertiesPane& pane = frame.Properties();
    ASSERT_TRUE(ClickAt(PointOnRow(list, 0), 1));
    ASSERT_TRUE(PumpUntil([&] { return list.SelectedRows() == std::vector<int32_t>{0}; }, 60s));
    program.Command(ID_ITEM_PROPERTIES);
    ASSERT_TRUE(PumpUntil([&] { return pane.PaneShown() && ShownFileName(pane) == photos[0].string(); }, 60s));

    ASSERT_TRUE(ClickAt(PointOnRow(list, 0), 1));  // the focus back on the list
    // With all three rows selected, a click on one of them only deselects the others. No row
    // becomes selected, which is the case this test is after.
    ASSERT_TRUE(PressKey("ctrl+a"));
    ASSERT_TRUE(PumpUntil([&] { return list.SelectedRows().size() == 3; }, 60s));
    PumpFor(300ms);
    Screenshot(frame, "select-all");

    struct Step {
        const char* what;
        std::function<bool()> act;
        long row;
    };
    // The steps build on each other. From all rows selected, the click leaves row 1 and Up moves
    // to row 0. Shift+End then selects rows 0 to 2 and the click leaves row 0; the last step
    // selects 0 to 2 again and leaves row 2.
    const Step steps[] = {
        {"a click on a selected row", [&] { return ClickAt(PointOnRow(list, 1), 1); }, 1},
        {"the Up key", [] { return PressKey("Up"); }, 0},
        {"Shift+End, then a click on the first row",
         [&] { return PressKey("shift+End") && ClickAt(PointOnRow(list, 0), 1); }, 0},
        {"Shift+End, then a click on the last row",
         [&] { return PressKey("shift+End") && ClickAt(PointOnRow(list, 2), 1); }, 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(step.act());
        // The list's selection is awaited before the pane's text, so a failure tells whether the
        // input or the pane went wrong.
        ASSERT_TRUE(PumpUntil(
            [&] { return list.SelectedRows() == std::vector<int32_t>{static_cast<int32_t>(step.row)}; }, 60s));
        EXPECT_TRUE(
            PumpUntil([&] { return ShownFileName(pane) == photos[static_cast<size_t>(step.row)].string(); }, 60s))
            << ShownFileName(pane);
        EXPECT_EQ(pane.Model().CurrentItem(), list.ItemAt(step.row).Get());
    }
    Screenshot(frame, "after-keys");
}

TEST_F(Panes, FolderCheckBoxesListFoldersAndTheMarksFollowTheTargetList)
{
    const fs::path parent = FilesFolder() / "フォルダ 親";
    const fs::path album = parent / "アルバム";
    const fs::path dropped = parent / "ドロップ";
    // The bytes ff and fe never occur in valid UTF-8. The space after them also ends the
    // hexadecimal escape.
    const fs::path odd = parent / std::string("bad\xff\xfe name");
    const fs::path locked = parent / "読めない";
    for (const fs::path& folder : {album, dropped, odd, locked})
        fs::create_directories(folder);
    MakeJpeg(album / "写真.jpg");
    // The link makes the album contain its own parent, so a tree that read all levels at once
    // would not come to an end.
    fs::create_directory_symlink(parent, album / "ループ");
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);

    RunningProgram program;
    MainFrame& frame = program.Frame();
    MainView& view = frame.View();
    FolderPane& pane = frame.Folders();
    EXPECT_FALSE(pane.PaneShown());
    program.Command(ID_VIEW_FOLDERTREE);
    ASSERT_TRUE(PumpUntil([&] { return pane.PaneShown() && pane.IsShownOnScreen(); }, 10s));
    EXPECT_TRUE(frame.StateOf(ID_VIEW_FOLDERTREE).checked);

    // Dropped before its node is shown: ticked once the tree lists it.
    Drop(program, dropped);
    ASSERT_EQ(view.Targets().GetItemCount(), 1);
    const wxTreeItemId droppedNode = pane.Reveal(dropped.string());
    ASSERT_TRUE(droppedNode.IsOk());
    EXPECT_TRUE(pane.IsTicked(droppedNode));

    // Unreadable folders, a link back up and a name that is not UTF-8 are listed without harm.
    wxTreeCtrl& tree = pane.Tree();
    ASSERT_TRUE(pane.Reveal(locked.string()).IsOk());
    tree.Expand(pane.Reveal(locked.string()));
    ASSERT_TRUE(pane.Reveal((album / "ループ" / "アルバム").string()).IsOk());
    const wxTreeItemId oddNode = pane.Reveal(odd.string());
    ASSERT_TRUE(oddNode.IsOk());

    const wxTreeItemId albumNode = pane.Reveal(album.string());
    ASSERT_TRUE(albumNode.IsOk());
    EXPECT_FALSE(pane.IsTicked(albumNode));
    // The tick appends the album behind the dropped folder, which is why it is looked for at row
    // 1.
    ClickCheckBox(tree, albumNode);
    ASSERT_EQ(view.Targets().GetItemCount(), 2);
    EXPECT_EQ(PathBytesOf(*view.Targets().ItemAt(1).Get()), album.string());
    EXPECT_TRUE(pane.IsTicked(albumNode));
    // A folder item's output is a folder, chosen with a titled folder browser.
    SelectRow(view.Targets(), 1);
    program.Command(ID_ITEM_PROPERTIES);
    wxPGProperty* output = FindProperty(frame.Properties().Grid(), "ファイル情報", "出力フォルダ名");
    ASSERT_NE(output, nullptr);
    EXPECT_NE(dynamic_cast<wxDirProperty*>(output), nullptr);
    EXPECT_TRUE(output->IsEnabled());
    EXPECT_EQ(Utf8(output->GetAttribute(wxPG_DIALOG_TITLE).GetString()), "処理結果を出力するフォルダを指定します");
    PumpFor(300ms);
    Screenshot(frame, "folder-tree");
    // A second click on the same box takes the album's row away again, from two rows to one, and
    // leaves the dropped folder in place.
    ClickCheckBox(tree, albumNode);
    EXPECT_EQ(view.Targets().GetItemCount(), 1);
    EXPECT_FALSE(pane.IsTicked(albumNode));

    ClickCheckBox(tree, oddNode);
    ASSERT_EQ(view.Targets().GetItemCount(), 2);
    EXPECT_EQ(PathBytesOf(*view.Targets().ItemAt(1).Get()), odd.string());
    EXPECT_TRUE(pane.IsTicked(oddNode));

    // Removing the rows takes the marks off.
    program.Command(ID_EDIT_SELECT_ALL);
    wxTEST_DIALOG(program.Command(ID_ITEM_DELETE), wxExpectModal<wxMessageDialog>(wxID_YES));
    EXPECT_EQ(view.Targets().GetItemCount(), 0);
    // One of these marks came from a click and the other from a drop; both have to go with their
    // rows.
    EXPECT_FALSE(pane.IsTicked(oddNode));
    EXPECT_FALSE(pane.IsTicked(droppedNode));

    program.Command(ID_VIEW_FOLDERTREE);
    EXPECT_TRUE(PumpUntil([&] { return !pane.PaneShown(); }, 10s));
    // The owner gets access back, so that the folder can be listed and removed again.
    chmod(locked.c_str(), 0700);
}

}  // namespace
