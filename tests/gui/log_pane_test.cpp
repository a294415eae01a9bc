// The log pane as a person reads it: docked below the lists, it shows its newest line whenever a
// line is added, also after the person scrolled back to the first lines and after lines came
// while it was hidden.
#include <wx/uiaction.h>

#include <string>

#include "app/core/main_frame/command_ids.h"
#include "app/wx/log_pane.h"
#include "gui/gui_harness.h"

namespace {

using namespace guitest;
using namespace trimora_app;
namespace fs = std::filesystem;

// Whether the last line's final character is drawn inside the part of the pane the screen shows.
bool LastLineOnScreen(LogPane& pane)
{
    wxTextCtrl& text = pane.Text();
    const long last = std::max(0L, text.GetLastPosition() - 2);  // the text ends with a line break
    const wxPoint inText = text.PositionToCoords(last);
    if (inText == wxDefaultPosition)
        return false;
    wxRect visible = text.GetScreenRect();
    for (wxWindow* parent = text.GetParent(); parent; parent = parent->GetParent())
        visible.Intersect(parent->GetScreenRect());
    const int lineHeight = text.GetCharHeight();
    return visible.Contains(text.ClientToScreen(inText)) &&
           visible.Contains(text.ClientToScreen(inText + wxPoint(0, lineHeight - 1)));
}

void AddLines(LogPane& pane, int from, int to)
{
    for (int i = from; i <= to; ++i) {
        pane.AppendLine("ファイルの処理が完了しました [File:写真 " + std::to_string(i) + ".jpg]");
        PumpFor(2ms);
    }
}

TEST(LogPane, TheDockedPaneShowsItsLastLineWheneverALineIsAdded)
{
    fs::remove(SettingsPath());
    RunningProgram program;
    MainFrame& frame = program.Frame();
    LogPane& pane = frame.Log();
    program.Command(ID_VIEW_LOG);
    ASSERT_TRUE(PumpUntil([&] { return frame.LogPaneShown() && pane.IsShownOnScreen(); }));
    AddLines(pane, 1, 300);
    ASSERT_TRUE(PumpUntil([&] { return LastLineOnScreen(pane); })) << "after 300 lines";
    Screenshot(frame, "log-300-lines");

    // The person reads the first lines: a click into the pane and Ctrl+Home.
    Click(pane.Text().GetScreenRect().GetPosition() + wxPoint(40, 10));
    wxUIActionSimulator().Char(WXK_HOME, wxMOD_CONTROL);
    ASSERT_TRUE(PumpUntil([&] { return !LastLineOnScreen(pane); })) << "scrolled back";
    Screenshot(frame, "log-scrolled-back");
    AddLines(pane, 301, 301);
    EXPECT_TRUE(PumpUntil([&] { return LastLineOnScreen(pane); })) << "a new line brings the last line back";
    Screenshot(frame, "log-line-added");

    // Lines that come while the pane is hidden are shown when it opens again.
    program.Command(ID_VIEW_LOG);
    ASSERT_TRUE(PumpUntil([&] { return !frame.LogPaneShown(); }));
    AddLines(pane, 302, 400);
    program.Command(ID_VIEW_LOG);
    ASSERT_TRUE(PumpUntil([&] { return frame.LogPaneShown() && pane.IsShownOnScreen(); }));
    EXPECT_TRUE(PumpUntil([&] { return LastLineOnScreen(pane); })) << "shown again";
    Screenshot(frame, "log-shown-again");
}

}  // namespace
