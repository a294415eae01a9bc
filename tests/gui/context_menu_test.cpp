// The context menu of the rows of both lists as a person opens it: a right click (XTest), the
// menu with the states its rules give, Escape. In this process under the assert handler that
// fails the test, and in the real program under a window manager, whose close then ends it.
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "app/core/main_frame/command_table.h"
#include "app/core/strings.h"
#include "app/wx/caption_bar.h"
#include "app/wx/log_pane.h"
#include "app/wx/main_view.h"
#include "app/wx/wx_text.h"
#include "gui/desktop_tools.h"
#include "gui/gui_harness.h"

namespace {

using namespace guitest;
using namespace trimora_app;
namespace fs = std::filesystem;

// A photo that is slimmed and a file that is no image and fails: a row of each list, and a
// failed item that stays in the work list.
std::vector<fs::path> PhotoAndBrokenFile(const std::string& stem)
{
    std::vector<fs::path> files = Photos(1, stem);
    const fs::path broken = FilesFolder() / (stem + " 壊れた写真.jpg");
    std::ofstream(broken, std::ios::binary) << std::string(3000, '\x5a');
    files.push_back(broken);
    return files;
}

// The files added and processed in this process, as after a drop and the start button.
void RunOver(RunningProgram& program, const std::vector<fs::path>& files)
{
    std::vector<std::u16string> paths;
    for (const fs::path& file : files)
        paths.push_back(EngineText(file));
    program.Frame().AddRequestedPaths(paths);
    program.Command(ID_QUEUE_START);
    MainView& view = program.Frame().View();
    ASSERT_TRUE(PumpUntil([&] { return !program.Queue().IsRunning() && view.Report().GetItemCount() == 2; }, 120s));
    ASSERT_TRUE(PumpUntil([&] { return program.Frame().Caption().IsShown(); }, 10s));
    PumpFor(300ms);
}

wxNotebook& TabsOf(MainView& view) { return *static_cast<wxNotebook*>(view.Report().GetParent()); }

// The middle of a notebook tab in screen pixels, found by the notebook's own hit test.
wxPoint MiddleOfTab(wxNotebook& tabs, int page)
{
    wxRect hit;
    for (int y = 0; y < 60; y += 2)
        for (int x = 0; x < 800; x += 2)
            if (tabs.HitTest(wxPoint(x, y)) == page)
                hit = hit.IsEmpty() ? wxRect(x, y, 1, 1) : hit.Union(wxRect(x, y, 1, 1));
    EXPECT_FALSE(hit.IsEmpty()) << "tab " << page;
    return tabs.ClientToScreen(hit.GetPosition() + hit.GetSize() / 2);
}

// Where a person clicks after such a run, from the frame's client origin: the first row of the
// target list, the report's tab and the report's first row.
struct Places {
    wxPoint targetRow;
    wxPoint reportTab;
    wxPoint reportRow;
};

Places PlacesAfterARun(RunningProgram& program)
{
    MainFrame& frame = program.Frame();
    MainView& view = frame.View();
    const wxPoint origin = frame.ClientToScreen(wxPoint(0, 0));
    Places places;
    places.targetRow = PointOnRow(view.Targets(), 0) - origin;
    places.reportTab = MiddleOfTab(TabsOf(view), 1) - origin;
    view.SelectTab(ActiveTab::Report);
    PumpFor(200ms);
    places.reportRow = PointOnRow(view.Report(), 0) - origin;
    view.SelectTab(ActiveTab::Targets);
    PumpFor(200ms);
    return places;
}

// What a shown menu offers: each item's text and whether it is enabled, submenus included.
void Describe(const wxMenu& menu, std::map<std::string, bool>& items)
{
    for (const wxMenuItem* item : menu.GetMenuItems()) {
        if (item->IsSeparator())
            continue;
        items[Utf8(item->GetItemLabelText())] = item->IsEnabled();
        if (const wxMenu* sub = item->GetSubMenu())
            Describe(*sub, items);
    }
}

// What the menu that open() opened showed until Escape closed it.
struct OpenedMenu {
    bool opened = false;
    bool closed = false;
    bool seenOnScreen = false;
    wxRect area;  // on the screen
    std::map<std::string, bool> items;
};

// keys are pressed once the menu is shown (Escape closes it).
OpenedMenu OpenAndPress(MainFrame& frame, const std::function<void()>& open, const std::string& name,
                        const std::vector<std::string>& keys = {"Escape"})
{
    OpenedMenu menu;
    const wxMenu* opened = nullptr;
    wxTimer escape;
    // Read once shown: the toolkit asks the items' states after it reports the menu open.
    escape.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        Describe(*opened, menu.items);
        const std::vector<wxRect> shown = ShownMenus();
        menu.seenOnScreen = shown.size() == 1;
        if (menu.seenOnScreen)
            menu.area = shown.front();
        ScreenshotOfDisplay(name + "-menu");
        for (const std::string& key : keys)
            PressKey(key);
    });
    auto onOpen = [&](wxMenuEvent& event) {
        event.Skip();
        if (menu.opened || !event.GetMenu())
            return;
        menu.opened = true;
        opened = event.GetMenu();
        escape.StartOnce(300);
    };
    auto closed = [&](wxMenuEvent& event) {
        event.Skip();
        menu.closed = menu.opened;
    };
    frame.Bind(wxEVT_MENU_OPEN, onOpen);
    frame.Bind(wxEVT_MENU_CLOSE, closed);
    open();
    EXPECT_TRUE(PumpUntil([&] { return menu.closed; }, 60s)) << name << ": the menu opened and closed";
    PumpFor(200ms);
    frame.Unbind(wxEVT_MENU_OPEN, onOpen);
    frame.Unbind(wxEVT_MENU_CLOSE, closed);
    Screenshot(frame, name + "-after-escape");
    return menu;
}

OpenedMenu RightClickAndEscape(MainFrame& frame, wxPoint screenPoint, const std::string& name)
{
    return OpenAndPress(
        frame,
        [&] {
            wxUIActionSimulator pointer;
            pointer.MouseMove(screenPoint);
            PumpFor(100ms);
            pointer.MouseClick(wxMOUSE_BTN_RIGHT);
        },
        name);
}

// The menu's corner lies on the row, or right below it.
void ExpectAtRow(const wxRect& menu, ItemList& list, long row)
{
    wxRect rect;
    ASSERT_TRUE(list.GetItemRect(row, rect));
    const wxRect onScreen(list.ClientToScreen(rect.GetPosition()), rect.GetSize());
    EXPECT_GE(menu.y, onScreen.y) << "row " << row;
    EXPECT_LE(menu.y, onScreen.GetBottom() + 8) << "row " << row;
    EXPECT_GE(menu.x, onScreen.x) << "row " << row;
    EXPECT_LE(menu.x, onScreen.x + 200) << "row " << row;
}

// Every command of the menu, shown with its text and enabled as its rule says for the clicked row.
void ExpectTheRulesStates(MainFrame& frame, const OpenedMenu& menu)
{
    size_t commands = 0;
    for (const CommandRow& row : DesktopCommands()) {
        if (row.menuText.empty() || row.menuText.starts_with("look_"))
            continue;
        const auto shown = menu.items.find(Utf8(WxText(TextOf(row.menuText))));
        ++commands;
        ASSERT_NE(shown, menu.items.end()) << row.menuText;
        EXPECT_EQ(shown->second, frame.StateOf(row.id).enabled) << row.menuText;
    }
    EXPECT_EQ(commands, 9u);
    EXPECT_EQ(menu.items.size(), commands + 1) << "and the submenu of the file deletes";
    EXPECT_TRUE(menu.items.at("選択項目の削除")) << "a row is selected";
}

TEST(ContextMenu, ARightClickOnARowOfEitherListOpensTheMenuWithItsRulesStatesAndEscapeClosesIt)
{
    fs::remove(SettingsPath());  // no work list of an earlier case
    const std::vector<fs::path> files = PhotoAndBrokenFile("メニュー");
    RunningProgram program;
    MainFrame& frame = program.Frame();
    RunOver(program, files);
    const wxPoint origin = frame.ClientToScreen(wxPoint(0, 0));
    const Places places = PlacesAfterARun(program);

    const OpenedMenu targets = RightClickAndEscape(frame, origin + places.targetRow, "targets");
    ASSERT_TRUE(targets.opened);
    EXPECT_TRUE(targets.seenOnScreen);
    EXPECT_TRUE(ShownMenus().empty()) << "Escape closed it";
    ExpectTheRulesStates(frame, targets);

    ClickAt(origin + places.reportTab, 1);
    ASSERT_TRUE(PumpUntil([&] { return frame.View().ActiveTabNow() == ActiveTab::Report; }, 10s));
    const OpenedMenu report = RightClickAndEscape(frame, origin + places.reportRow, "report");
    ASSERT_TRUE(report.opened);
    EXPECT_TRUE(report.seenOnScreen);
    EXPECT_TRUE(ShownMenus().empty()) << "Escape closed it";
    ExpectTheRulesStates(frame, report);
    EXPECT_TRUE(frame.IsEnabled());
}

TEST(ContextMenu, ShiftF10AndTheMenuKeyOpenTheFocusedRowsMenuAtTheRow)
{
    fs::remove(SettingsPath());
    const std::vector<fs::path> files = PhotoAndBrokenFile("キーで");
    RunningProgram program;
    MainFrame& frame = program.Frame();
    RunOver(program, files);
    MainView& view = frame.View();
    ItemList& targets = view.Targets();

    // The second row clicked, then the first focused by the Up key without selecting it (Ctrl):
    // the menu is the focused row's, which becomes the selection.
    ASSERT_TRUE(ClickAt(PointOnRow(targets, 1), 1));
    ASSERT_TRUE(PumpUntil([&] { return targets.SelectedRows() == std::vector<int32_t>{1}; }, 60s));
    ASSERT_TRUE(PressKey("ctrl+Up"));
    ASSERT_TRUE(PumpUntil([&] { return targets.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED) == 0; }, 60s));
    const OpenedMenu targetMenu = OpenAndPress(
        frame, [] { PressKey("shift+F10"); }, "targets-shift-f10");
    ASSERT_TRUE(targetMenu.opened);
    EXPECT_TRUE(targetMenu.seenOnScreen);
    ExpectAtRow(targetMenu.area, targets, 0);
    EXPECT_EQ(targets.SelectedRows(), std::vector<int32_t>{0});
    ExpectTheRulesStates(frame, targetMenu);
    EXPECT_TRUE(ShownMenus().empty()) << "Escape closed it";

    ClickAt(MiddleOfTab(TabsOf(view), 1), 1);
    ASSERT_TRUE(PumpUntil([&] { return view.ActiveTabNow() == ActiveTab::Report; }, 60s));
    PumpFor(200ms);
    ASSERT_TRUE(ClickAt(PointOnRow(view.Report(), 1), 1));
    ASSERT_TRUE(PumpUntil([&] { return view.Report().SelectedRows() == std::vector<int32_t>{1}; }, 60s));
    const OpenedMenu reportMenu = OpenAndPress(
        frame, [] { PressKey("Menu"); }, "report-menu-key");
    ASSERT_TRUE(reportMenu.opened);
    EXPECT_TRUE(reportMenu.seenOnScreen);
    ExpectAtRow(reportMenu.area, view.Report(), 1);
    ExpectTheRulesStates(frame, reportMenu);
    EXPECT_TRUE(ShownMenus().empty()) << "Escape closed it";
}

// The log's own text menu, by a right click into its text: the program's words, what a
// read-only text offers, and its copy.
TEST(ContextMenu, TheLogsTextMenuOffersCopyAndSelectAllInJapanese)
{
    fs::remove(SettingsPath());
    RunningProgram program;
    MainFrame& frame = program.Frame();
    LogPane& log = frame.Log();
    log.AppendLine("すべてのファイルの処理が完了しました");
    program.Command(ID_VIEW_LOG);
    wxTextCtrl& text = log.Text();
    ASSERT_TRUE(PumpUntil([&] { return Utf8(text.GetValue()).find("すべて") != std::string::npos; }, 60s));
    const wxPoint inText = text.GetScreenRect().GetPosition() + wxPoint(60, 10);
    const std::map<std::string, bool> nothingSelected{{"コピー", false}, {"すべて選択", true}};

    // すべて選択 (the second item), then コピー (the first) copies the whole text.
    const OpenedMenu first =
        OpenAndPress(frame, [&] { ClickAt(inText, 3); }, "log-select-all", {"Down", "Down", "Return"});
    ASSERT_TRUE(first.opened);
    EXPECT_TRUE(first.seenOnScreen);
    EXPECT_EQ(first.items, nothingSelected);
    EXPECT_TRUE(PumpUntil([&] { return text.CanCopy(); }, 60s)) << "the text is selected";
    const OpenedMenu second = OpenAndPress(frame, [&] { ClickAt(inText, 3); }, "log-copy", {"Down", "Return"});
    const std::map<std::string, bool> allSelected{{"コピー", true}, {"すべて選択", true}};
    EXPECT_EQ(second.items, allSelected);
    EXPECT_TRUE(ClipboardComesToHold(Utf8(text.GetValue()))) << ClipboardText();
    EXPECT_TRUE(ShownMenus().empty());
}

// A second top-level window here would be a toolkit's assert box.
bool OnlyTheProgramsWindow()
{
    const std::vector<std::string> windows = ManagedWindows();
    return windows.size() == 1 && windows.front().find(" normal PDFトリモラ") != std::string::npos;
}

std::string Lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

TEST_F(UnderAWindowManager, TheRealProgramShowsTheContextMenuOnEitherListAndTheCloseThenEndsItWithItsWorkSaved)
{
    fs::remove(SettingsPath());
    Places places;
    {
        // Where the rows and the tab lie after such a run, measured on the same frame here.
        RunningProgram measured;
        RunOver(measured, PhotoAndBrokenFile("計測"));
        places = PlacesAfterARun(measured);
    }
    fs::remove(SettingsPath());
    WriteSettingsWithAutomaticProcessing();
    const std::vector<fs::path> files = PhotoAndBrokenFile("メニュー");

    ProgramProcess program(Strings(files), "menu.err");
    ASSERT_TRUE(WaitForListening(program)) << program.Errors();
    const std::optional<unsigned long> window = FindProgramWindow();
    ASSERT_TRUE(window);
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!HasOutput(files.front()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(HasOutput(files.front()));
    std::this_thread::sleep_for(1500ms);  // the run's end: the caption bar, the report's rows
    const std::optional<wxRect> area = GeometryOf(*window);
    ASSERT_TRUE(area);
    const wxPoint origin = area->GetPosition();
    ScreenshotOfDisplay("real-after-run");

    struct Step {
        const char* list;
        std::optional<wxPoint> tabFirst;
        wxPoint row;
        const char* menuKey;  // then opens the menu of the row the click selected
    };
    for (const Step& step : {Step{"targets", std::nullopt, places.targetRow, "shift+F10"},
                             Step{"report", places.reportTab, places.reportRow, "Menu"}}) {
        SCOPED_TRACE(step.list);
        if (step.tabFirst) {
            ASSERT_TRUE(ClickAt(origin + *step.tabFirst, 1));
            std::this_thread::sleep_for(500ms);
            ScreenshotOfDisplay(std::string("real-") + step.list + "-tab");
        }
        ASSERT_TRUE(ClickAt(origin + step.row, 3));
        const auto shownBy = std::chrono::steady_clock::now() + 10s;
        while (ShownMenus().empty() && OnlyTheProgramsWindow() && std::chrono::steady_clock::now() < shownBy)
            std::this_thread::sleep_for(100ms);
        ScreenshotOfDisplay(std::string("real-") + step.list + "-menu");
        EXPECT_EQ(ShownMenus().size(), 1u) << "the context menu is on the screen";
        EXPECT_TRUE(OnlyTheProgramsWindow()) << Lines(ManagedWindows());
        ASSERT_TRUE(program.Running()) << program.Errors();
        ASSERT_TRUE(PressKey("Escape"));
        const auto goneBy = std::chrono::steady_clock::now() + 10s;
        while (!ShownMenus().empty() && std::chrono::steady_clock::now() < goneBy)
            std::this_thread::sleep_for(100ms);
        EXPECT_TRUE(ShownMenus().empty()) << "Escape closed it";
        std::this_thread::sleep_for(300ms);
        ScreenshotOfDisplay(std::string("real-") + step.list + "-after-escape");

        ASSERT_TRUE(PressKey(step.menuKey));
        const auto keyedBy = std::chrono::steady_clock::now() + 60s;
        while (ShownMenus().empty() && OnlyTheProgramsWindow() && std::chrono::steady_clock::now() < keyedBy)
            std::this_thread::sleep_for(100ms);
        ScreenshotOfDisplay(std::string("real-") + step.list + "-menu-by-key");
        const std::vector<wxRect> keyed = ShownMenus();
        ASSERT_EQ(keyed.size(), 1u) << step.menuKey << " opened the row's menu";
        EXPECT_NEAR(keyed.front().y, (origin + step.row).y, 40) << "at the row";
        EXPECT_TRUE(OnlyTheProgramsWindow()) << Lines(ManagedWindows());
        ASSERT_TRUE(PressKey("Escape"));
        const auto keyedGoneBy = std::chrono::steady_clock::now() + 60s;
        while (!ShownMenus().empty() && std::chrono::steady_clock::now() < keyedGoneBy)
            std::this_thread::sleep_for(100ms);
        EXPECT_TRUE(ShownMenus().empty()) << "Escape closed it";
    }

    ASSERT_TRUE(CloseAsTheWindowManager(*window));
    EXPECT_TRUE(program.ExitedWith(0, 10s)) << program.Errors();
    EXPECT_EQ(Occurrences(SettingsText(), Listed(files.back())), 1u) << "the failed file stays in the work list\n"
                                                                     << SettingsText();
}

}  // namespace
