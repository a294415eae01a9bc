// The real program under a window manager, as a person's desktop treats it: closed by the
// window manager (WM_DELETE_WINDOW, no other input), brought forward by a second start while it
// is minimized or covered, a close right after a message box, and a close whose save fails said
// in a message box.
#include <signal.h>

#include <wx/image.h>

#include <thread>

#include "app/wx/main_view.h"
#include "gui/desktop_tools.h"
#include "gui/gui_harness.h"

namespace {

using namespace guitest;
namespace fs = std::filesystem;

TEST_F(UnderAWindowManager, TheWindowManagersCloseEndsTheProgramWithItsWorkListSaved)
{
    struct Case {
        const char* what;
        int photos;
    };
    for (const Case c : {Case{"automatic processing, idle", 0}, Case{"while files are processed", 40}}) {
        SCOPED_TRACE(c.what);
        WriteSettingsWithAutomaticProcessing();
        const std::vector<fs::path> photos = Photos(c.photos);
        ProgramProcess program(Strings(photos), "close.err");
        ASSERT_TRUE(WaitForListening(program)) << program.Errors();
        const std::optional<unsigned long> window = FindProgramWindow();
        ASSERT_TRUE(window);
        if (c.photos > 0) {
            // Closed once the first file is done, while the worker is on the next ones.
            const auto deadline = std::chrono::steady_clock::now() + testsupport::kHangDeadline;
            while (!HasOutput(photos.front()) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(20ms);
            ASSERT_FALSE(HasOutput(photos.back())) << "the worker is still busy when the window is closed";
        }
        ScreenshotOfDisplay(c.photos > 0 ? "processing" : "idle");
        ASSERT_TRUE(CloseAsTheWindowManager(*window));
        const bool ended = program.ExitedWith(0);
        if (!ended)
            ScreenshotOfDisplay(c.photos > 0 ? "processing-still-open" : "idle-still-open");
        ASSERT_TRUE(ended) << "the program ends once the worker is stopped and the settings are saved\n"
                           << program.Errors();
        const std::string settings = SettingsText();
        EXPECT_NE(settings.find("IsAutoQueue=\"true\""), std::string::npos) << settings;
        for (const fs::path& photo : photos)
            EXPECT_TRUE(HasOutput(photo) || Occurrences(settings, Listed(photo)) == 1)
                << photo << ": slimmed or still in the work list";
    }
}

TEST_F(UnderAWindowManager, ASecondStartWithoutFilesBringsTheMinimizedOrCoveredWindowToTheFront)
{
    for (const bool minimize : {true, false}) {
        SCOPED_TRACE(minimize ? "minimized" : "covered");
        ProgramProcess first({}, "first.err");
        ASSERT_TRUE(WaitForListening(first)) << first.Errors();
        const std::optional<unsigned long> window = FindProgramWindow();
        ASSERT_TRUE(window);
        const std::optional<wxRect> area = GeometryOf(*window);
        ASSERT_TRUE(area);
        // The ribbon's tab row and panels as they are drawn at start.
        const wxRect ribbon(area->x, area->y, area->width, 140);
        const wxImage before = CaptureArea(ribbon, minimize ? "ribbon-at-start" : "ribbon-before-cover");

        std::optional<CoveringWindow> cover;
        if (minimize) {
            ASSERT_TRUE(Minimize(*window));
            EXPECT_TRUE(StateOf(*window).iconic);
        } else {
            cover.emplace();
            ASSERT_TRUE(cover->Shown());
            EXPECT_FALSE(StateOf(*window).onTop);
        }
        if (!minimize)
            ScreenshotOfDisplay("covered");  // a minimized window leaves nothing to see

        ProgramProcess second({}, "second.err");
        EXPECT_TRUE(second.ExitedWith(0)) << second.Errors();
        const auto deadline = std::chrono::steady_clock::now() + testsupport::kHangDeadline;
        WindowState state = StateOf(*window);
        while (!(state.normal && state.onTop) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(100ms);
            state = StateOf(*window);
        }
        EXPECT_TRUE(state.normal) << "shown again";
        EXPECT_TRUE(state.onTop) << "in front of the other windows";
        const std::optional<wxRect> now = GeometryOf(*window);
        ASSERT_TRUE(now);
        const wxRect ribbonNow(now->x, now->y, now->width, 140);
        const std::string name = minimize ? "ribbon-restored" : "ribbon-uncovered";
        while (DifferingShare(before, CaptureArea(ribbonNow, name)) >= 0.02 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(100ms);
        ScreenshotOfDisplay(minimize ? "restored" : "uncovered");
        EXPECT_LT(DifferingShare(before, CaptureArea(ribbonNow, name)), 0.02) << "the ribbon is painted as it was";
        EXPECT_EQ(Occurrences(first.Errors(), "raise request (0 paths)"), 1u) << first.Errors();

        first.Signal(SIGTERM);
        EXPECT_TRUE(first.ExitedWith(0)) << first.Errors();
    }
}

TEST_F(UnderAWindowManager, ASaveThatFailsAtCloseIsSaidInAMessageBoxBeforeTheWindowGoes)
{
    const std::vector<fs::path> photos = Photos(1);
    ProgramProcess program(Strings(photos), "save.err");
    ASSERT_TRUE(WaitForListening(program)) << program.Errors();
    const std::optional<unsigned long> window = FindProgramWindow();
    ASSERT_TRUE(window);
    // Something in the way of the settings file: its place is taken by a folder that holds a file.
    fs::create_directories(SettingsPath() + "/in-the-way");

    ASSERT_TRUE(CloseAsTheWindowManager(*window));
    const std::optional<unsigned long> message = FindDialog("PDFトリモラ");
    ASSERT_TRUE(message) << "a message box says that the work list could not be saved\n" << program.Errors();
    EXPECT_TRUE(program.Running()) << "the window waits for the message to be read";
    std::this_thread::sleep_for(300ms);
    ScreenshotOfDisplay("message");
    ASSERT_TRUE(CloseAsTheWindowManager(*message));
    EXPECT_TRUE(program.ExitedWith(0)) << program.Errors();
    EXPECT_TRUE(fs::is_directory(SettingsPath() + "/in-the-way")) << "nothing was written in the folder's place";
}

// Until only the program's own window is listed (a box it showed has gone).
bool BoxGone()
{
    const auto deadline = std::chrono::steady_clock::now() + testsupport::kHangDeadline;
    while (ManagedWindows().size() > 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    return ManagedWindows().size() == 1;
}

// A box still open takes the close; once it is answered, nothing of it may hold the frame back.
TEST_F(UnderAWindowManager, TheWindowManagersCloseRightAfterTheRemoveOrTrashQuestionEndsTheProgram)
{
    fs::remove(SettingsPath());
    wxPoint firstRow;  // from the frame's client origin, measured on the same frame here
    {
        RunningProgram measured;
        const std::vector<std::u16string> paths{EngineText(Photos(1, "計測").front())};
        measured.Frame().AddRequestedPaths(paths);
        PumpFor(300ms);
        firstRow = PointOnRow(measured.Frame().View().Targets(), 0) - measured.Frame().ClientToScreen(wxPoint(0, 0));
    }
    // The keys that ask: the Delete key on the selected row, or the context menu's item, reached from
    // its last item (the properties) upwards; GTK's keys skip the disabled items.
    const std::vector<std::string> byDelete{"Delete"};
    const std::vector<std::string> byMenuRemove{"End", "Up", "Up", "Return"};
    const std::vector<std::string> byMenuRecycle{"End", "Up", "Right", "Return"};  // the original to the trash
    struct Case {
        const char* what;
        const std::vector<std::string>& ask;
        const char* answer;  // none: the window manager closes the box
        bool removed;
        bool dropAgain;
    };
    for (const Case& c : {Case{"yes", byDelete, "Return", true, false},
                          Case{"yes, then the file dropped again", byDelete, "Return", true, true},
                          Case{"yes, asked by the context menu", byMenuRemove, "Return", true, false},
                          Case{"no (Escape)", byDelete, "Escape", false, false},
                          Case{"the box closed by the window manager", byDelete, nullptr, false, false},
                          Case{"the trash question, no", byMenuRecycle, "Return", false, false}}) {
        SCOPED_TRACE(c.what);
        fs::remove(SettingsPath());
        const std::vector<fs::path> photos = Photos(2, "質問");
        ProgramProcess program(Strings(photos), "question.err");
        ASSERT_TRUE(WaitForListening(program)) << program.Errors();
        const std::optional<unsigned long> window = FindProgramWindow();
        ASSERT_TRUE(window);
        const std::optional<wxRect> area = GeometryOf(*window);
        ASSERT_TRUE(area);
        const wxPoint row = area->GetPosition() + firstRow;
        const bool byMenu = &c.ask != &byDelete;
        ASSERT_TRUE(ClickAt(row, byMenu ? 3 : 1));
        const auto shownBy = std::chrono::steady_clock::now() + testsupport::kHangDeadline;
        while (byMenu && ShownMenus().empty() && std::chrono::steady_clock::now() < shownBy)
            std::this_thread::sleep_for(50ms);
        for (const std::string& key : c.ask)
            ASSERT_TRUE(PressKey(key));
        const std::optional<unsigned long> question = FindDialog("PDFトリモラ");
        ASSERT_TRUE(question) << "the question\n" << program.Errors();
        std::this_thread::sleep_for(300ms);
        ScreenshotOfDisplay(std::string("question-") + c.what);
        ASSERT_TRUE(c.answer ? PressKey(c.answer) : CloseAsTheWindowManager(*question));
        ASSERT_TRUE(BoxGone());
        if (c.dropAgain) {
            const std::unique_ptr<ChildProcess> drop = StartDrop(row, {photos.front().string()}, false);
            EXPECT_TRUE(drop->ExitedWith(0)) << drop->Errors();
        }
        std::this_thread::sleep_for(300ms);
        ScreenshotOfDisplay(std::string("answered-") + c.what);
        ASSERT_TRUE(CloseAsTheWindowManager(*window));
        const bool ended = program.ExitedWith(0);
        if (!ended)
            ScreenshotOfDisplay(std::string("still-open-") + c.what);
        ASSERT_TRUE(ended) << program.Errors();
        const std::string settings = SettingsText();
        EXPECT_EQ(Occurrences(settings, Listed(photos[0])), c.removed && !c.dropAgain ? 0u : 1u) << settings;
        EXPECT_EQ(Occurrences(settings, Listed(photos[1])), 1u) << settings;
        EXPECT_TRUE(fs::exists(photos[0])) << "no answer moved the original";
    }
}

}  // namespace
