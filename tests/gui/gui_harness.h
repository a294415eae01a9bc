// What the desktop tests share: the toolkit started once per process, a pump that runs the
// event loop until a condition holds, the real program's frame over a real context, fixture
// files, and screenshots kept in the build tree.
#pragma once

#include <gtest/gtest.h>

#include <wx/dnd.h>
#include <wx/image.h>
#include <wx/msgdlg.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/testing.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/core/app_context.h"
#include "app/core/app_startup.h"
#include "app/wx/item_list.h"
#include "app/wx/main_frame.h"

namespace guitest {

using namespace std::chrono_literals;

// Runs the event loop (events, pending events, idle time) until done() or the time-out.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 30s);
// Runs the event loop for a while.
void PumpFor(std::chrono::milliseconds duration);

// The program as it starts: context and settings, frame, view attached, queue started when asked.
class RunningProgram {
public:
    RunningProgram();
    ~RunningProgram();

    trimora_app::MainFrame& Frame() { return *m_frame; }
    trimora_app::AppContext& Context() { return m_context; }
    ITrimoraQueue& Queue() { return *m_context.Queue(); }
    const trimora_app::AppStartup& Startup() const { return m_startup; }
    // As the window's close box does it; waits until the frame is gone, then releases the queue.
    void Close();
    // The menu command of id, as the ribbon, the keys and the menus send it.
    void Command(int id);
    bool Closed() const { return m_frame == nullptr; }

private:
    trimora_app::AppContext m_context;
    trimora_app::AppStartup m_startup{m_context};
    trimora_app::MainFrame* m_frame = nullptr;
};

// The settings file the program reads and writes.
std::string SettingsPath();
// A folder for the test's own files (inside the private home).
std::filesystem::path FilesFolder();
// A large photo-like JPEG, made once per build tree and copied to path.
void MakeJpeg(const std::filesystem::path& path);
// The same photo at four times its width and height (61 million pixels, about 20 MB): it takes a
// while to slim whatever the cores, and a folder's run prepares only one such picture at a time
// ahead of the child it is on.
void MakeLargeJpeg(const std::filesystem::path& path);
// count copies of the photo in the files folder, "<stem> <n>.jpg", each of about 1 MB.
std::vector<std::filesystem::path> Photos(int count, const std::string& stem = "写真");
// Whether the output the program writes beside a photo ("name.trimmed.jpg") is there.
bool HasOutput(const std::filesystem::path& photo);
// A settings file of the defaults with automatic processing on, as the program writes it.
void WriteSettingsWithAutomaticProcessing();
std::u16string EngineText(const std::filesystem::path& path);

// The frame's screen area as a PNG in the build tree; fails the test when the capture is blank
// or of one colour.
void Screenshot(wxWindow& window, const std::string& name);
// The whole display, for windows of other processes.
void ScreenshotOfDisplay(const std::string& name);
// The screen's pixels of area (screen coordinates), saved as a screenshot and loaded; its
// colours are the caller's to judge.
wxImage CaptureArea(const wxRect& area, const std::string& name);

std::string Utf8(const wxString& text);
// A text/uri-list as file managers write it: every byte outside the unreserved set as %XX, each
// URI ended by CR LF.
std::string UriListOf(std::span<const std::filesystem::path> paths);
// The drop of a uri-list on the view: over the target list, or outside it.
wxDragResult DropUriList(trimora_app::MainFrame& frame, const std::string& uriList, bool overTargets = true);
// What the stand-in for the desktop's opener was asked to open, a line each.
std::vector<std::string> OpenedByTheDesktop();

// A point on a row's name, in screen pixels.
wxPoint PointOnRow(trimora_app::ItemList& list, long row);
// The middle of a window, in screen pixels.
wxPoint MiddleOf(wxWindow& window);
// Paths as a command line gives them.
std::vector<std::string> Strings(const std::vector<std::filesystem::path>& paths);

// The ribbon's button bar below window that holds the button of a command (its design id); null
// when none does.
wxRibbonButtonBar* BarOf(wxWindow& window, int id);
// The middle of the ribbon's tab of a page, and of the button of a command (on the page shown),
// in screen pixels.
wxPoint PointOnRibbonTab(wxRibbonBar& ribbon, size_t page);
wxPoint PointOnRibbonButton(wxRibbonBar& ribbon, int id);

// Answers a message box with answer, checking its caption and keeping its text.
class AnswerMessage : public wxExpectModalBase<wxMessageDialog> {
public:
    AnswerMessage(std::string* text, int answer) : m_text(text), m_answer(answer) {}

protected:
    int OnInvoked(wxMessageDialog* dialog) const override;

private:
    std::string* m_text;
    int m_answer;
};

}  // namespace guitest
