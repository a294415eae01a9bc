// The desktop around the program in the GUI tests: programs started beside the test (the real
// PdfTrimora, a window manager, a clipboard owner, a drag source), and what a window manager and
// a file manager do to a window, through small X clients (tests/gui/x_windows.py and the
// shared tools' xdnd_drop.py).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <wx/gdicmn.h>

namespace guitest {

using namespace std::chrono_literals;

// A program run beside the test, its standard error (and output) in a file of the home; killed
// when it is still running at the end.
class ChildProcess {
public:
    struct Options {
        std::string outputName{};  // the file in $HOME for standard output and error
        std::vector<std::string> environment{};  // NAME=VALUE set for it
        std::optional<std::filesystem::path> input{};  // standard input (else /dev/null)
        bool separateOutput = false;  // standard output into outputName + ".out"
    };

    ChildProcess(const std::vector<std::string>& argv, Options options);
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    // The wait status once it ended within limit (0: only asks).
    std::optional<int> Wait(std::chrono::milliseconds limit);
    bool ExitedWith(int code, std::chrono::milliseconds limit);
    bool Running() { return !Wait(0ms).has_value(); }
    void Signal(int signal) const;
    pid_t Pid() const noexcept { return m_pid; }
    std::string Errors() const;  // what it wrote to standard error (and output, unless separate)
    std::string Output() const;  // its standard output when separate
    int64_t StartedAtNs() const noexcept { return m_startedAt; }

private:
    std::filesystem::path m_errPath;
    std::filesystem::path m_outPath;
    pid_t m_pid = -1;
    int64_t m_startedAt = 0;
    std::optional<int> m_status;
};

// The real program, with TRIMORA_DEBUG=1, its messages in $HOME/errName.
class ProgramProcess : public ChildProcess {
public:
    ProgramProcess(const std::vector<std::string>& arguments, const std::string& errName);
};

// A window manager on the display while this lives: windows get frames and a stacking order,
// can be minimized, raised and closed by it.
class WindowManager {
public:
    WindowManager();
    bool Running() const noexcept { return m_running; }

private:
    ChildProcess m_process;
    bool m_running = false;
};

// The folder of the shared drag source; empty when it is not beside the project.
std::filesystem::path SharedGuiTools();

// Cases with a window manager on the display; skipped without the shared tools.
class UnderAWindowManager : public testing::Test {
protected:
    void SetUp() override
    {
        if (SharedGuiTools().empty())
            GTEST_SKIP() << "the shared GUI tools are not beside the project";
        ASSERT_TRUE(m_windowManager.Running());
    }

private:
    WindowManager m_windowManager;
};

// The program's main window ("PDFトリモラ", not a dialog) once the window manager lists it.
std::optional<unsigned long> FindProgramWindow(std::chrono::milliseconds limit = 30s);
// A message box or other dialog titled caption.
std::optional<unsigned long> FindDialog(const std::string& caption, std::chrono::milliseconds limit);

struct WindowState {
    bool normal = false;  // mapped and not minimized
    bool iconic = false;
    bool onTop = false;  // the front-most of the shown windows
};
WindowState StateOf(unsigned long window);
// The inside of a window in screen pixels.
std::optional<wxRect> GeometryOf(unsigned long window);
bool Minimize(unsigned long window);
// WM_DELETE_WINDOW, as a window manager's close does it.
bool CloseAsTheWindowManager(unsigned long window);
// Every window the window manager lists, "ID KIND TITLE" a line (KIND normal or dialog).
std::vector<std::string> ManagedWindows();
// The screen areas of the popup menus shown now.
std::vector<wxRect> ShownMenus();

// XTest input through xdotool, as a person's mouse and keyboard give it: a click of button (1 left,
// 3 right) at a screen point, and a key by its X name ("Escape", "Delete", "Return").
bool ClickAt(wxPoint screenPoint, int button);
bool PressKey(const std::string& key);

// A window of another program over the whole screen while this lives.
class CoveringWindow {
public:
    CoveringWindow();
    bool Shown() const noexcept { return m_shown; }

private:
    ChildProcess m_process;
    bool m_shown = false;
};

// A real XDND drag source over the screen point: a text/uri-list of paths, or (text) one plain
// text. Started here; the caller pumps its event loop until the source ends.
std::unique_ptr<ChildProcess> StartDrop(wxPoint screenPoint, const std::vector<std::string>& items, bool asText);

// The clipboard owned by xclip with text, as another program holds it, while this lives.
class ClipboardOwner {
public:
    explicit ClipboardOwner(const std::string& text);

private:
    std::unique_ptr<ChildProcess> m_process;
};

// The clipboard's text as another program reads it (xclip); the event loop runs meanwhile, since
// this process may be the clipboard's owner. Empty when nothing gives text.
std::string ClipboardText();
// Whether the clipboard comes to hold text within a minute (a copy by keys sent to this process
// is done once its event loop has taken them).
bool ClipboardComesToHold(const std::string& text);

// The program listens for later starts once its window is up: on a socket made after it started.
bool WaitForListening(ChildProcess& program);

std::filesystem::path SettingsFolder();
std::string SettingsText();
// How the settings file names an item of the work list.
std::string Listed(const std::filesystem::path& path);
size_t Occurrences(const std::string& text, const std::string& what);
std::string ReadWholeFile(const std::filesystem::path& path);

}  // namespace guitest
