// The log pane as a person reads it: docked below the lists, it shows its newest line whenever a
// line is added, also after the person scrolled back to the first lines and after lines came
// while it was hidden, and when it is first opened after lines came: from the ribbon, and by the
// real program for its own notice. What the screen shows is read from captures of the pane.
#include <wx/dcscreen.h>
#include <wx/settings.h>
#include <wx/uiaction.h>

#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/core/main_frame/command_ids.h"
#include "app/core/strings.h"
#include "app/wx/log_pane.h"
#include "app/wx/main_view.h"
#include "gui/desktop_tools.h"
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
    ASSERT_TRUE(PumpUntil([&] { return frame.LogPaneShown() && pane.IsShownOnScreen(); }, 10s));
    AddLines(pane, 1, 300);
    ASSERT_TRUE(PumpUntil([&] { return LastLineOnScreen(pane); }, 5s)) << "after 300 lines";
    Screenshot(frame, "log-300-lines");

    // The person reads the first lines: a click into the pane and Ctrl+Home.
    wxUIActionSimulator person;
    person.MouseMove(pane.Text().GetScreenRect().GetPosition() + wxPoint(40, 10));
    person.MouseClick();
    PumpFor(200ms);
    person.Char(WXK_HOME, wxMOD_CONTROL);
    ASSERT_TRUE(PumpUntil([&] { return !LastLineOnScreen(pane); }, 5s)) << "scrolled back";
    Screenshot(frame, "log-scrolled-back");
    AddLines(pane, 301, 301);
    EXPECT_TRUE(PumpUntil([&] { return LastLineOnScreen(pane); }, 5s)) << "a new line brings the last line back";
    Screenshot(frame, "log-line-added");

    // Lines that come while the pane is hidden are shown when it opens again.
    program.Command(ID_VIEW_LOG);
    ASSERT_TRUE(PumpUntil([&] { return !frame.LogPaneShown(); }, 10s));
    AddLines(pane, 302, 400);
    program.Command(ID_VIEW_LOG);
    ASSERT_TRUE(PumpUntil([&] { return frame.LogPaneShown() && pane.IsShownOnScreen(); }, 10s));
    EXPECT_TRUE(PumpUntil([&] { return LastLineOnScreen(pane); }, 5s)) << "shown again";
    Screenshot(frame, "log-shown-again");
}

// A line of text as the screen shows it: the rows and columns of its ink.
struct InkLine {
    int top = 0;
    int bottom = 0;
    int left = 0;
    int right = 0;
    int Height() const { return bottom - top + 1; }
    int Width() const { return right - left + 1; }
};

bool Inked(const unsigned char* rgb) { return (rgb[0] * 299 + rgb[1] * 587 + rgb[2] * 114) / 1000 < 128; }

// The lines of dark text in a capture, top to bottom.
std::vector<InkLine> InkLines(const wxImage& image)
{
    std::vector<InkLine> lines;
    std::optional<InkLine> open;
    const auto width = static_cast<size_t>(image.GetWidth());
    for (int y = 0; y < image.GetHeight(); ++y) {
        const unsigned char* row = image.GetData() + 3 * width * static_cast<size_t>(y);
        int left = -1;
        int right = -1;
        for (int x = 0; x < image.GetWidth(); ++x)
            if (Inked(row + 3 * static_cast<size_t>(x))) {
                left = left < 0 ? x : left;
                right = x;
            }
        if (left < 0) {
            if (open)
                lines.push_back(*open);
            open.reset();
            continue;
        }
        if (!open)
            open = InkLine{y, y, left, right};
        open->bottom = y;
        open->left = std::min(open->left, left);
        open->right = std::max(open->right, right);
    }
    if (open)
        lines.push_back(*open);
    return lines;
}

// Where the pane's text lies on the screen, inside its border and left of the scroll bar.
wxRect TextArea(const wxRect& text)
{
    wxRect area = text;
    area.Deflate(3);
    area.width -= 24;
    return area;
}

bool SamePixels(const wxImage& a, const wxImage& b)
{
    const auto bytes = static_cast<size_t>(a.GetWidth()) * static_cast<size_t>(a.GetHeight()) * 3;
    return a.IsOk() && b.IsOk() && a.GetSize() == b.GetSize() &&
           std::equal(a.GetData(), a.GetData() + bytes, b.GetData());
}

// The area once the screen no longer changes there (scroll bars fade, the view settles): two
// captures alike.
wxImage SettledCapture(const wxRect& area, const std::string& name)
{
    wxImage last = CaptureArea(area, name);
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
        PumpFor(300ms);
        wxImage now = CaptureArea(area, name);
        if (SamePixels(now, last))
            return now;
        last = std::move(now);
    }
    ADD_FAILURE() << name << ": the screen kept changing";
    return last;
}

// The width of a line as the pane draws it, in the pane's font.
int DrawnWidth(const std::string& line)
{
    wxScreenDC dc;
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    return dc.GetTextExtent(wxString::FromUTF8(line)).x;
}

// The lowest whole line the capture shows is line: its ink is as wide as line drawn (within
// the blank that full-width punctuation leaves at its side), or for a line wider than the view,
// it reaches the view's right edge.
void ExpectLastLineShown(const wxImage& capture, const std::string& line)
{
    std::vector<InkLine> lines = InkLines(capture);
    int tallest = 0;
    for (const InkLine& ink : lines)
        tallest = std::max(tallest, ink.Height());
    // A line cut by the bottom edge is no line the person reads.
    while (!lines.empty() &&
           (lines.back().bottom >= capture.GetHeight() - 1 || lines.back().Height() < tallest * 3 / 4))
        lines.pop_back();
    ASSERT_FALSE(lines.empty()) << "no whole line of text is on the screen";
    const InkLine& lowest = lines.back();
    constexpr int kBlank = 10;
    const int expected = DrawnWidth(line);
    if (lowest.left + expected - kBlank > capture.GetWidth())
        EXPECT_GE(lowest.right, capture.GetWidth() - kBlank) << "the last line, wider than the view, reaches its edge";
    else
        EXPECT_NEAR(lowest.Width(), expected, kBlank) << "the lowest line shown is " << line;
}

// A click into the pane's text, Ctrl+End, and a click on the target list that takes the focus
// (and with it the text cursor) away again: the pane as its end shows it.
wxImage CaptureAfterCtrlEnd(const wxRect& area, wxPoint inList, const std::string& name)
{
    EXPECT_TRUE(ClickAt(area.GetPosition() + wxPoint(area.width / 2, area.height / 2), 1));
    PumpFor(300ms);
    EXPECT_TRUE(PressKey("ctrl+End"));
    PumpFor(300ms);
    EXPECT_TRUE(ClickAt(inList, 1));
    return SettledCapture(area, name);
}

const char* const kRunEnd = "すべてのファイルの処理が完了しました";

TEST(LogPane, ThePaneOpenedFromTheRibbonForTheFirstTimeShowsTheLastLineOfWhatCameBefore)
{
    fs::remove(SettingsPath());
    RunningProgram program;
    MainFrame& frame = program.Frame();
    LogPane& pane = frame.Log();
    // A run's lines reach the pane that was never shown.
    pane.AppendLine("準備ができているファイルの処理を開始します...");
    AddLines(pane, 1, 12);
    pane.AppendLine(kRunEnd);
    PumpFor(300ms);

    ASSERT_TRUE(ClickAt(PointOnRibbonTab(frame.RibbonBar(), 2), 1));
    ASSERT_TRUE(PumpUntil([&] { return frame.RibbonBar().GetActivePage() == 2; }, 60s));
    PumpFor(300ms);
    ASSERT_TRUE(ClickAt(PointOnRibbonButton(frame.RibbonBar(), ID_VIEW_LOG), 1));
    ASSERT_TRUE(PumpUntil([&] { return frame.LogPaneShown() && pane.IsShownOnScreen(); }, 60s));
    const wxRect area = TextArea(pane.Text().GetScreenRect());
    const wxImage shown = SettledCapture(area, "first-show");
    Screenshot(frame, "first-show-frame");
    ExpectLastLineShown(shown, kRunEnd);
    EXPECT_TRUE(LastLineOnScreen(pane));

    const wxPoint inList = frame.View().Targets().GetScreenRect().GetPosition() + wxPoint(300, 200);
    EXPECT_TRUE(SamePixels(shown, CaptureAfterCtrlEnd(area, inList, "after-ctrl-end")))
        << "the pane as first shown is the pane at its end";
}

// The log pane's text area and a point on the target list, from the frame's client origin, as
// the program lays them out; and where the ribbon's tab and button of the mail settings lie.
struct NoticePlaces {
    wxRect text;
    wxPoint inList;
    wxPoint fileTab;
    wxPoint mailSettings;
};

NoticePlaces MeasureNoticePlaces()
{
    RunningProgram measured;
    MainFrame& frame = measured.Frame();
    const wxPoint origin = frame.ClientToScreen(wxPoint(0, 0));
    NoticePlaces places;
    places.fileTab = PointOnRibbonTab(frame.RibbonBar(), 0) - origin;
    frame.RibbonBar().SetActivePage(size_t{0});
    PumpFor(300ms);
    places.mailSettings = PointOnRibbonButton(frame.RibbonBar(), ID_OUTLOOKADDIN_SETTINGS) - origin;
    measured.Command(ID_VIEW_LOG);
    EXPECT_TRUE(PumpUntil([&] { return frame.Log().IsShownOnScreen(); }, 60s));
    PumpFor(300ms);
    places.text = frame.Log().Text().GetScreenRect();
    places.text.Offset(-origin);
    places.inList = frame.View().Targets().GetScreenRect().GetPosition() + wxPoint(300, 100) - origin;
    return places;
}

std::vector<fs::path> KeptMailFiles()
{
    std::vector<fs::path> kept;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(SettingsFolder(), error))
        if (entry.path().filename().string().starts_with("TrimoraSettingsForMail.xml.unreadable-"))
            kept.push_back(entry.path());
    return kept;
}

bool WaitFor(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!done() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    return done();
}

TEST_F(UnderAWindowManager, TheRealProgramsNoticeOfAMailSettingsFileItKeptIsOnTheScreenWhenItOpensThePane)
{
    fs::remove(SettingsPath());
    const NoticePlaces places = MeasureNoticePlaces();
    fs::remove(SettingsPath());
    WriteSettingsWithAutomaticProcessing();
    const fs::path mail = SettingsFolder() / "TrimoraSettingsForMail.xml";
    std::ofstream(mail, std::ios::binary) << "<TrimoraSettings><TrimoraQueue";
    const std::vector<fs::path> photos = Photos(8, "通知");

    ProgramProcess program(Strings(photos), "notice.err");
    ASSERT_TRUE(WaitForListening(program)) << program.Errors();
    const std::optional<unsigned long> window = FindProgramWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(WaitFor([&] { return program.Errors().find("Event:1100") != std::string::npos; })) << program.Errors();
    const std::optional<wxRect> inside = GeometryOf(*window);
    ASSERT_TRUE(inside);
    const wxPoint origin = inside->GetPosition();

    // The person opens the mail settings from the ribbon and answers OK with Return.
    ASSERT_TRUE(ClickAt(origin + places.fileTab, 1));
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(ClickAt(origin + places.mailSettings, 1));
    ASSERT_TRUE(FindDialog(std::string(TextOf("sheet_addin")), 60s)) << ManagedWindows().size();
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(PressKey("Return"));
    ASSERT_TRUE(WaitFor([] { return KeptMailFiles().size() == 1; }));
    const std::string notice(TextOf("mail_settings_unreadable_kept"));
    std::string lastLine = notice.substr(notice.find('\n') + 1);
    lastLine.replace(lastLine.find("%s"), 2, KeptMailFiles().front().string());

    wxRect text = places.text;
    text.Offset(origin);
    const wxRect area = TextArea(text);
    const wxImage shown = SettledCapture(area, "notice-shown");
    ScreenshotOfDisplay("notice-display");
    ExpectLastLineShown(shown, lastLine);
    EXPECT_TRUE(SamePixels(shown, CaptureAfterCtrlEnd(area, origin + places.inList, "notice-after-ctrl-end")))
        << "the pane as first shown is the pane at its end";

    ASSERT_TRUE(CloseAsTheWindowManager(*window));
    EXPECT_TRUE(program.ExitedWith(0, 60s)) << program.Errors();
}

TEST(LogPane, ItsOwnKeysSelectAndCopyItsTextWhileTheListsKeysActOnTheRows)
{
    fs::remove(SettingsPath());
    const std::vector<fs::path> photos = Photos(2, "キー");
    RunningProgram program;
    MainFrame& frame = program.Frame();
    ItemList& targets = frame.View().Targets();
    frame.AddRequestedPaths(std::vector<std::u16string>{EngineText(photos[0]), EngineText(photos[1])});
    ASSERT_TRUE(PumpUntil([&] { return targets.GetItemCount() == 2; }, 60s));
    LogPane& pane = frame.Log();
    pane.AppendLine(kRunEnd);
    program.Command(ID_VIEW_LOG);
    ASSERT_TRUE(PumpUntil([&] { return Utf8(pane.Text().GetValue()).find(kRunEnd) != std::string::npos; }, 60s));

    // Into the log: Ctrl+A selects its text, Ctrl+C copies it; the rows stay as they were.
    ASSERT_TRUE(ClickAt(pane.Text().GetScreenRect().GetPosition() + wxPoint(60, 10), 1));
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == &pane.Text(); }, 60s));
    ASSERT_TRUE(PressKey("ctrl+a"));
    ASSERT_TRUE(PressKey("ctrl+c"));
    EXPECT_TRUE(ClipboardComesToHold(Utf8(pane.Text().GetValue()))) << ClipboardText();
    EXPECT_TRUE(targets.SelectedRows().empty());
    Screenshot(frame, "log-selected");

    // On the list: Ctrl+A selects every row, Ctrl+C copies their paths.
    ASSERT_TRUE(ClickAt(PointOnRow(targets, 0), 1));
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() != &pane.Text(); }, 60s));
    ASSERT_TRUE(PressKey("ctrl+a"));
    ASSERT_TRUE(PumpUntil([&] { return targets.SelectedRows().size() == 2; }, 60s));
    ASSERT_TRUE(PressKey("ctrl+c"));
    EXPECT_TRUE(ClipboardComesToHold(photos[0].string() + "\n" + photos[1].string())) << ClipboardText();
    Screenshot(frame, "rows-selected");
}

}  // namespace
