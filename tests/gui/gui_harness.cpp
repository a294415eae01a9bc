/*
 * Runs the program's real frame inside the test process and supplies what the desktop tests feed
 * it and read back from it. A RunningProgram opens the context, builds and shows the frame, and
 * takes both down again in that order reversed. Because the frame lives in this process, nothing
 * moves unless the event loop is pumped, so waits go through PumpUntil and PumpFor. The fixture
 * helpers copy pictures made once into a cache folder, and the point helpers turn rows, tabs and
 * buttons into screen pixels for simulated input.
 */
#include "gui/gui_harness.h"

#include <unistd.h>

#include <wx/app.h>
#include <wx/evtloop.h>

#include <cctype>
#include <fstream>

#include "app/core/main_frame/command_table.h"
#include "app/core/settings_file.h"
#include "app/wx/drop_target.h"
#include "app/wx/main_view.h"
#include "app/wx/payload_formats.h"
#include "corpus/support/tool_run.h"
#include "gui/screen_session.h"
#include "trimora/program_support.h"

namespace guitest {

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    return guiscreen::PumpUntil(done, timeout);
}

void PumpFor(std::chrono::milliseconds duration) { guiscreen::PumpFor(duration); }

RunningProgram::RunningProgram()
{
    const std::string settings = SettingsPath();
    EXPECT_EQ(m_startup.OpenContext(settings), S_OK);
    // The toolkit owns a top-level window and deletes it after it closes, so m_frame is a borrowed
    // pointer and is not deleted here.
    m_frame = new trimora_app::MainFrame(m_context, m_startup, settings);
    m_frame->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
        // Destroy events of child windows travel up to the frame too; without this comparison the
        // first child destroyed would make the frame count as gone.
        if (event.GetEventObject() == m_frame)
            m_frame = nullptr;
        event.Skip();
    });
    EXPECT_EQ(m_frame->Start(), S_OK);
    m_frame->Show();
    wxTheApp->SetTopWindow(m_frame);
    PumpUntil([this] { return m_frame->IsShownOnScreen(); }, 10s);
    PumpFor(100ms);
}

RunningProgram::~RunningProgram()
{
    // A test may already have closed the frame. The context is shut down only afterwards, since
    // the frame was built on it.
    if (m_frame)
        Close();
    m_context.Shutdown();
}

void RunningProgram::Close()
{
    ASSERT_TRUE(m_frame);
    m_frame->Close();
    // Closing a frame only schedules its deletion, which the event loop carries out later; the
    // destroy handler bound in the constructor then clears m_frame and ends this wait.
    EXPECT_TRUE(PumpUntil([this] { return m_frame == nullptr; }, 60s));
}

void RunningProgram::Command(int id)
{
    ASSERT_TRUE(m_frame);
    wxCommandEvent command(wxEVT_MENU, trimora_app::ToolkitIdOf(static_cast<trimora_app::CommandId>(id)));
    command.SetEventObject(m_frame);
    // ProcessEvent runs the handlers before it returns; the short pump after it is for the events
    // they post.
    m_frame->GetEventHandler()->ProcessEvent(command);
    PumpFor(20ms);
}

std::string SettingsPath() { return trimora_app::DefaultSettingsFilePath(); }

std::filesystem::path FilesFolder()
{
    const std::filesystem::path folder = std::filesystem::path(std::getenv("HOME")) / "files";
    std::filesystem::create_directories(folder);
    return folder;
}

namespace {

// A picture in the tree's fixture folder, made once by ImageMagick from the arguments that come
// before its output path.
std::filesystem::path CachedPicture(const std::string& name, std::vector<std::string> making)
{
    // The name alone is the cache key: a picture made with changed arguments needs a new name, or
    // the old file is returned.
    const std::filesystem::path cached = std::filesystem::path(TRIMORA_GUI_CACHE) / name;
    if (std::filesystem::exists(cached))
        return cached;
    std::filesystem::create_directories(cached.parent_path());
    // The process id keeps test processes that run at once from writing the same file, and the
    // rename within one folder shows others either no picture or a whole one. The name still ends
    // in .jpg because ImageMagick picks the format from it.
    const std::string made = cached.string() + "." + std::to_string(::getpid()) + ".jpg";
    making.insert(making.begin(), TRIMORA_CONVERT_PATH);
    making.push_back(made);
    const corpus::ToolRun run = corpus::RunTool(making, 300s);
    if (!run.ExitedWith(0)) {
        ADD_FAILURE() << run.Describe();
        return cached;
    }
    std::filesystem::rename(made, cached);
    return cached;
}

std::filesystem::path CachedPhoto()
{
    // The fixed seed makes the random plasma repeatable when the cache is built anew.
    return CachedPicture("photo-2400x1600.jpg",
                         {"-seed", "7", "-size", "2400x1600", "plasma:fractal", "-quality", "97"});
}

}  // namespace

void MakeJpeg(const std::filesystem::path& path)
{
    std::filesystem::copy_file(CachedPhoto(), path, std::filesystem::copy_options::overwrite_existing);
}

void MakeLargeJpeg(const std::filesystem::path& path)
{
    const std::filesystem::path large =
        CachedPicture("photo-9600x6400.jpg", {CachedPhoto().string(), "-resize", "400%", "-quality", "97"});
    std::filesystem::copy_file(large, path, std::filesystem::copy_options::overwrite_existing);
}

std::vector<std::filesystem::path> Photos(int count, const std::string& stem)
{
    std::vector<std::filesystem::path> paths;
    for (int i = 0; i < count; ++i) {
        // The stem may name a subfolder, as in "album/photo", which must exist already: only the
        // files folder itself is created.
        paths.push_back(FilesFolder() / (stem + " " + std::to_string(i) + ".jpg"));
        MakeJpeg(paths.back());
    }
    return paths;
}

bool HasOutput(const std::filesystem::path& photo)
{
    // For "a.jpg" this looks for "a.trimmed.jpg" in the same folder.
    return std::filesystem::exists(photo.parent_path() /
                                   (photo.stem().string() + ".trimmed" + photo.extension().string()));
}

void WriteSettingsWithAutomaticProcessing()
{
    // A context of its own, shut down before returning; call this before constructing the
    // RunningProgram that should start with these settings.
    trimora_app::AppContext context;
    ASSERT_EQ(context.Initialize(), S_OK);
    context.SetAutoQueue(true);
    ASSERT_EQ(trimora_app::SaveSettings(context, SettingsPath()), S_OK);
    context.Shutdown();
}

std::u16string EngineText(const std::filesystem::path& path)
{
    std::u16string text;
    EXPECT_TRUE(trimora::TextFromFsBytes(path.string(), text));
    return text;
}

namespace {

void Capture(const std::string& name, const std::string& crop)
{
    guiscreen::Capture(TRIMORA_GUI_ARTIFACTS, name, crop);
}

}  // namespace

void Screenshot(wxWindow& window, const std::string& name)
{
    // Lets pending layout and painting reach the screen before its pixels are taken.
    PumpFor(200ms);
    const wxRect area = window.GetScreenRect();
    ASSERT_GT(area.width, 0);
    ASSERT_GT(area.height, 0);
    // The crop is an X geometry: 800 by 600 pixels at (10, 20) becomes "800x600+10+20".
    Capture(name, std::to_string(area.width) + "x" + std::to_string(area.height) + "+" + std::to_string(area.x) + "+" +
                      std::to_string(area.y));
}

void ScreenshotOfDisplay(const std::string& name) { Capture(name, {}); }

wxImage CaptureArea(const wxRect& area, const std::string& name)
{
    guiscreen::Capture(TRIMORA_GUI_ARTIFACTS, name,
                       std::to_string(area.width) + "x" + std::to_string(area.height) + "+" + std::to_string(area.x) +
                           "+" + std::to_string(area.y),
                       true);
    // The file is found again by test name and picture name, so this works only while a test is
    // running.
    const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
    wxImage image;
    image.LoadFile(
        wxString::FromUTF8((std::filesystem::path(TRIMORA_GUI_ARTIFACTS) / (test + "-" + name + ".png")).string()),
        wxBITMAP_TYPE_PNG);
    return image;
}

std::string Utf8(const wxString& text) { return guiscreen::Utf8(text); }

std::string UriListOf(std::span<const std::filesystem::path> paths)
{
    static const char* hex = "0123456789ABCDEF";
    std::string list;
    for (const std::filesystem::path& path : paths) {
        list += "file://";
        for (const char byte : path.string()) {
            // A plain char may be negative, which isalnum does not accept and which would spoil
            // the index c >> 4. Byte 0xE5 gives hex[14] and hex[5], so "%E5"; a space gives "%20".
            const auto c = static_cast<unsigned char>(byte);
            if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
                list += static_cast<char>(c);
            } else {
                list += '%';
                list += hex[c >> 4];
                list += hex[c & 0xF];
            }
        }
        list += "\r\n";
    }
    return list;
}

wxDragResult DropUriList(trimora_app::MainFrame& frame, const std::string& uriList, bool overTargets)
{
    trimora_app::MainView& view = frame.View();
    wxWindow& targets = view.Targets();
    // The drop point is in the view's client coordinates, hence the conversion from the screen;
    // (-5, -5) lies outside the view and so over no list.
    const wxPoint point = overTargets
                              ? view.ScreenToClient(targets.GetScreenRect().GetPosition() + targets.GetSize() / 2)
                              : wxPoint(-5, -5);
    return view.DropTarget().Deliver(trimora_app::UriListFormat(), uriList, point, wxDragCopy);
}

std::vector<std::string> OpenedByTheDesktop()
{
    // When nothing has been opened and the log does not exist, the first read fails and the result
    // is empty.
    std::ifstream log(std::filesystem::path(std::getenv("HOME")) / "xdg-open.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);)
        lines.push_back(line);
    return lines;
}

wxPoint PointOnRow(trimora_app::ItemList& list, long row)
{
    wxRect rect;
    EXPECT_TRUE(list.GetItemRect(row, rect));
    return list.ClientToScreen(wxPoint(rect.x + 80, rect.y + rect.height / 2));
}

wxPoint MiddleOf(wxWindow& window) { return window.GetScreenRect().GetPosition() + window.GetSize() / 2; }

std::vector<std::string> Strings(const std::vector<std::filesystem::path>& paths)
{
    std::vector<std::string> texts;
    for (const std::filesystem::path& path : paths)
        texts.push_back(path.string());
    return texts;
}

wxRibbonButtonBar* BarOf(wxWindow& window, int id)
{
    // Looks at the window itself, then depth first through its children; the first bar holding the
    // button wins.
    if (auto* bar = dynamic_cast<wxRibbonButtonBar*>(&window);
        bar && bar->GetItemById(trimora_app::ToolkitIdOf(static_cast<trimora_app::CommandId>(id))))
        return bar;
    for (wxWindow* child : window.GetChildren())
        if (wxRibbonButtonBar* found = BarOf(*child, id))
            return found;
    return nullptr;
}

namespace {

// The tab row the ribbon lays out, which it keeps to itself.
struct RibbonTabs : wxRibbonBar {
    // A derived class may name the protected member, and the resulting pointer has the base
    // class's type, so it applies to any wxRibbonBar without a cast.
    static constexpr wxRibbonPageTabInfoArray wxRibbonBar::*kTabs = &RibbonTabs::m_pages;
};

}  // namespace

wxPoint PointOnRibbonTab(wxRibbonBar& ribbon, size_t page)
{
    const wxRibbonPageTabInfoArray& tabs = ribbon.*RibbonTabs::kTabs;
    EXPECT_LT(page, tabs.GetCount());
    // EXPECT_LT does not stop the function, so the range is tested again; a page out of range
    // yields the ribbon's top left corner.
    const wxRect tab = page < tabs.GetCount() ? tabs.Item(page).rect : wxRect();
    return ribbon.ClientToScreen(tab.GetPosition() + tab.GetSize() / 2);
}

wxPoint PointOnRibbonButton(wxRibbonBar& ribbon, int id)
{
    wxRibbonButtonBar* bar = BarOf(ribbon, id);
    EXPECT_TRUE(bar) << id;
    if (!bar)
        return {};
    const wxRect button = bar->GetItemRect(trimora_app::ToolkitIdOf(static_cast<trimora_app::CommandId>(id)));
    return bar->ClientToScreen(button.GetPosition() + button.GetSize() / 2);
}

// The toolkit's modal hook calls this in place of showing the box, and the returned value becomes
// the result of ShowModal. The text goes through the caller's pointer, which must outlive this
// object's use.
int AnswerMessage::OnInvoked(wxMessageDialog* dialog) const
{
    *m_text = Utf8(dialog->GetMessage());
    EXPECT_EQ(Utf8(dialog->GetTitle()), "PDFトリモラ");
    return m_answer;
}

}  // namespace guitest
