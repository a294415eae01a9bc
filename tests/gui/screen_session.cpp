#include "gui/screen_session.h"

#include <glib.h>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/settings.h>

#include <set>
#include <thread>
#include <vector>

#include "corpus/support/tool_run.h"
#include "support/hang_deadline.h"

namespace guiscreen {

namespace {

// Every ready source of the main context: input, timers and the painting of the frame clock,
// which the toolkit's own Pending() does not count; then the toolkit's own queue.
void PumpOnce()
{
    for (int i = 0; i < 1000 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
    if (wxTheApp) {
        if (wxTheApp->HasPendingEvents())
            wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
}

}  // namespace

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        PumpOnce();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
}

void PumpFor(std::chrono::milliseconds duration)
{
    PumpUntil([] { return false; }, duration);
}

void AwaitClickApart()
{
    static std::chrono::steady_clock::time_point last;
    const int doubleClickMs = wxSystemSettings::GetMetric(wxSYS_DCLICK_MSEC);
    const auto apart = std::chrono::milliseconds(doubleClickMs > 0 ? doubleClickMs : 500) + 100ms;
    const auto now = std::chrono::steady_clock::now();
    if (now - last < apart)
        PumpFor(std::chrono::duration_cast<std::chrono::milliseconds>(last + apart - now));
    last = std::chrono::steady_clock::now();
}

void PumpUntilPainted(wxWindow& window)
{
    bool painted = false;
    auto paint = [&painted](wxPaintEvent& event) {
        painted = true;
        event.Skip();
    };
    window.Bind(wxEVT_PAINT, paint);
    window.Refresh();
    // The toolkit draws the children in the same pass, after the window itself, and sends it all to
    // the display once the pass is over: the loop has run on by the time the condition is asked.
    EXPECT_TRUE(PumpUntil([&painted] { return painted; }, testsupport::kHangDeadline)) << "the window was not painted";
    window.Unbind(wxEVT_PAINT, paint);
}

namespace {

// How many colours a sample of the image's pixels holds, up to 64.
size_t ColoursOf(const wxImage& image)
{
    std::set<uint32_t> colours;
    const unsigned char* rgb = image.GetData();
    const size_t pixels = static_cast<size_t>(image.GetWidth()) * static_cast<size_t>(image.GetHeight());
    for (size_t i = 0; i < pixels && colours.size() < 64; i += 97)
        colours.insert(uint32_t{rgb[3 * i]} << 16 | uint32_t{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2]);
    return colours.size();
}

}  // namespace

void Capture(const std::filesystem::path& folder, const std::string& name, const std::string& crop, bool measurement)
{
    std::filesystem::create_directories(folder);
    const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
    const std::filesystem::path file = folder / (test + "-" + name + ".png");
    std::vector<std::string> argv{TRIMORA_IMPORT_PATH, "-window", "root"};
    if (!crop.empty())
        argv.insert(argv.end(), {"-crop", crop, "+repage"});
    argv.push_back(file.string());
    // A picture is taken once the screen shows something there: a window of another program may
    // not have painted yet.
    const auto deadline = std::chrono::steady_clock::now() + testsupport::kHangDeadline;
    for (;;) {
        const corpus::ToolRun run = corpus::RunTool(argv, 60s);
        ASSERT_TRUE(run.ExitedWith(0)) << run.Describe();
        wxImage image;
        ASSERT_TRUE(image.LoadFile(wxString::FromUTF8(file.string()), wxBITMAP_TYPE_PNG)) << file;
        if (measurement)
            return;
        const size_t colours = ColoursOf(image);
        if (colours >= 8 || std::chrono::steady_clock::now() > deadline) {
            EXPECT_GE(colours, 8u) << name << ": the capture is blank or of too few colours";
            return;
        }
        PumpFor(100ms);
    }
}

std::string Utf8(const wxString& text) { return std::string(text.utf8_str().data()); }

}  // namespace guiscreen
