/*
 * Starts programs as child processes and works the display from outside them, through a Python X
 * helper, xdotool and xclip, each run as a separate tool. Long-lived children go through
 * ChildProcess, which sends their output to files under HOME that are read again in full whenever
 * a test asks. Since windows, sockets and clipboard contents appear at their own pace, the finders
 * and waiters here ask repeatedly until a deadline and then report a missing value or false. The
 * start time that ChildProcess records also tells a socket of this run from one left by an earlier
 * run.
 */
#include "gui/desktop_tools.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>

#include "corpus/support/tool_run.h"
#include "gui/gui_harness.h"

extern char** environ;

namespace guitest {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPython = "/usr/bin/python3";

fs::path Home() { return fs::path(std::getenv("HOME")); }

// The real-time clock, not the steady one, because WaitForListening compares the result with a
// file's modification time.
int64_t NowNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// The comparison includes the equals sign, so a longer name with the same beginning doesn't match:
// for "TRIMORA_DEBUG=1" the sign is at 13 and 14 characters are compared, which matches
// "TRIMORA_DEBUG=0" but not "TRIMORA_DEBUGGER=0".
bool SameVariable(const char* entry, const std::string& setting)
{
    const size_t name = setting.find('=');
    return name != std::string::npos && std::strncmp(entry, setting.c_str(), name + 1) == 0;
}

// One of the X helpers, its output; nullopt when it failed.
std::optional<std::string> AskX(const std::vector<std::string>& arguments, std::chrono::milliseconds limit = 30s)
{
    std::vector<std::string> argv{kPython, TRIMORA_X_HELPER};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const corpus::ToolRun run = corpus::RunTool(argv, limit);
    if (!run.ExitedWith(0))
        return std::nullopt;
    return run.out;
}

// Asks at least once, even with a zero limit. The limit is looked at only between questions, so a
// slow helper can stretch the wait beyond it.
std::optional<unsigned long> FirstWindow(const std::vector<std::string>& arguments, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Empty output means not found yet and is retried like a failure. Of several windows the
        // first is taken, as stoul stops after the first number; base 0 lets it read a 0x prefix.
        if (const std::optional<std::string> out = AskX(arguments); out && !out->empty())
            return std::stoul(*out, nullptr, 0);
        if (std::chrono::steady_clock::now() > deadline)
            return std::nullopt;
        std::this_thread::sleep_for(100ms);
    }
}

}  // namespace

// Members are initialised in the order of their declaration, so m_errPath has to be declared
// before m_outPath, which falls back to it when both streams share one file.
ChildProcess::ChildProcess(const std::vector<std::string>& argv, Options options)
    : m_errPath(Home() / options.outputName),
      m_outPath(options.separateOutput ? Home() / (options.outputName + ".out") : m_errPath)
{
    // posix_spawn takes pointers to mutable characters, so the strings are copied. The pointers
    // lead into these copies, which must not be changed or moved before the spawn.
    std::vector<std::string> arguments = argv;
    std::vector<char*> args;
    for (std::string& a : arguments)
        args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string input = options.input ? options.input->string() : "/dev/null";
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
    // The child carries out these actions in order: stderr must be open before stdout is
    // duplicated from it. The duplicate shares one file offset, so the two streams append to each
    // other instead of overwriting.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, m_errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (options.separateOutput)
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, m_outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
    else
        posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    std::vector<std::string> settings = options.environment;
    std::vector<char*> env;
    for (std::string& setting : settings)
        env.push_back(setting.data());
    // The inherited environment follows, less the variables that the options set, so that no name
    // occurs twice with two values.
    for (char** e = environ; *e; ++e) {
        bool replaced = false;
        for (const std::string& setting : settings)
            replaced = replaced || SameVariable(*e, setting);
        if (!replaced)
            env.push_back(*e);
    }
    env.push_back(nullptr);
    // Taken before the spawn, so that nothing the child creates can be older than its recorded
    // start, apart from the coarseness of file times.
    m_startedAt = NowNs();
    EXPECT_EQ(posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), env.data()), 0) << argv[0];
    posix_spawn_file_actions_destroy(&actions);
}

// A child still running is killed and then waited for, so that it neither outlives its owner nor
// stays behind as a zombie.
ChildProcess::~ChildProcess()
{
    if (m_pid > 0 && !m_status) {
        ::kill(m_pid, SIGKILL);
        Wait(10s);
    }
}

// Returns the raw wait status, or nullopt when the child still runs at the limit. A zero limit
// makes it a single check without sleeping.
std::optional<int> ChildProcess::Wait(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!m_status && m_pid > 0) {
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            // A child can be reaped only once, so its status is kept for later calls. It also
            // marks the pid as no longer ours: Signal and the destructor then leave it alone, as
            // the system may give it to another process.
            m_status = status;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(20ms);
    }
    return m_status;
}

// False also for a child that is still running at the limit or was ended by a signal, whatever the
// code.
bool ChildProcess::ExitedWith(int code, std::chrono::milliseconds limit)
{
    const std::optional<int> status = Wait(limit);
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

void ChildProcess::Signal(int signal) const
{
    if (m_pid > 0 && !m_status)
        ::kill(m_pid, signal);
}

std::string ChildProcess::Errors() const { return ReadWholeFile(m_errPath); }

std::string ChildProcess::Output() const { return ReadWholeFile(m_outPath); }

// Stdout isn't separated, so Errors() holds both streams of the program.
ProgramProcess::ProgramProcess(const std::vector<std::string>& arguments, const std::string& errName)
    : ChildProcess(
          [&] {
              std::vector<std::string> argv{TRIMORA_PROGRAM_PATH};
              argv.insert(argv.end(), arguments.begin(), arguments.end());
              return argv;
          }(),
          {.outputName = errName, .environment = {"TRIMORA_DEBUG=1"}})
{}

WindowManager::WindowManager() : m_process({TRIMORA_OPENBOX_PATH, "--sm-disable"}, {.outputName = "openbox.log"})
{
    m_running = AskX({"wait-wm", "20"}, 30s).has_value();
    EXPECT_TRUE(m_running) << "the window manager did not start: " << m_process.Errors();
}

// An empty path tells the caller that the drop script isn't there.
fs::path SharedGuiTools()
{
    const fs::path folder(TRIMORA_GUI_TOOLS_DIR);
    std::error_code error;
    if (!fs::exists(folder / "xdnd_drop.py", error))
        return {};
    return folder;
}

std::optional<unsigned long> FindProgramWindow(std::chrono::milliseconds limit)
{
    return FirstWindow({"find", "PDFトリモラ", "normal"}, limit);
}

std::optional<unsigned long> FindDialog(const std::string& caption, std::chrono::milliseconds limit)
{
    return FirstWindow({"find", caption, "dialog"}, limit);
}

WindowState StateOf(unsigned long window)
{
    WindowState state;
    const std::optional<std::string> out = AskX({"state", std::to_string(window)});
    if (!out)
        return state;
    state.normal = out->find("state=normal") != std::string::npos;
    state.iconic = out->find("state=iconic") != std::string::npos;
    state.onTop = out->find("top=1") != std::string::npos;
    return state;
}

std::optional<wxRect> GeometryOf(unsigned long window)
{
    const std::optional<std::string> out = AskX({"geometry", std::to_string(window)});
    if (!out)
        return std::nullopt;
    std::istringstream in(*out);
    wxRect rect;
    if (!(in >> rect.x >> rect.y >> rect.width >> rect.height))
        return std::nullopt;
    return rect;
}

bool Minimize(unsigned long window) { return AskX({"minimize", std::to_string(window)}).has_value(); }

bool CloseAsTheWindowManager(unsigned long window) { return AskX({"close", std::to_string(window)}).has_value(); }

// Read line by line because a window's title may contain spaces. A failed question gives an empty
// list, just like a display without windows.
std::vector<std::string> ManagedWindows()
{
    std::vector<std::string> windows;
    std::istringstream lines(AskX({"clients"}).value_or(""));
    for (std::string line; std::getline(lines, line);)
        windows.push_back(line);
    return windows;
}

std::vector<wxRect> ShownMenus()
{
    std::vector<wxRect> menus;
    std::istringstream lines(AskX({"menus"}).value_or(""));
    for (std::string id; lines >> id;) {
        wxRect area;
        // An incomplete record is dropped, and the failed stream then ends the loop.
        if (lines >> area.x >> area.y >> area.width >> area.height)
            menus.push_back(area);
    }
    return menus;
}

namespace {

// A failure is recorded in the test here, so it counts even where the caller ignores the result.
bool Xdotool(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv{TRIMORA_XDOTOOL_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const corpus::ToolRun run = corpus::RunTool(argv, 30s);
    EXPECT_TRUE(run.ExitedWith(0)) << "xdotool: " << run.err;
    return run.ExitedWith(0);
}

}  // namespace

// Buttons have X's numbers: 1 is the left one, 3 the right one.
bool ClickAt(wxPoint screenPoint, int button)
{
    // One call: the server takes XTest's motion and click in order. (--sync would wait for a
    // motion that never comes when the pointer is already there.)
    return Xdotool(
        {"mousemove", std::to_string(screenPoint.x), std::to_string(screenPoint.y), "click", std::to_string(button)});
}

// The key goes to whichever window has the keyboard focus, so the caller has to see to the focus
// first.
bool PressKey(const std::string& key) { return Xdotool({"key", key}); }

// Stdout is kept apart so that the search for "0x" sees only what the helper prints there, not its
// error messages. The wait ends early if the helper dies.
CoveringWindow::CoveringWindow()
    : m_process({kPython, TRIMORA_X_HELPER, "cover"}, {.outputName = "cover.log", .separateOutput = true})
{
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!m_shown && std::chrono::steady_clock::now() < deadline && m_process.Running()) {
        m_shown = m_process.Output().find("0x") != std::string::npos;
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(m_shown) << m_process.Errors();
}

// Returns while the drop is still under way. The caller must keep the result until it has ended,
// since destroying it kills the helper.
std::unique_ptr<ChildProcess> StartDrop(wxPoint screenPoint, const std::vector<std::string>& items, bool asText)
{
    std::vector<std::string> argv{kPython, (SharedGuiTools() / "xdnd_drop.py").string(), std::to_string(screenPoint.x),
                                  std::to_string(screenPoint.y)};
    if (asText)
        argv.push_back("--text");
    argv.insert(argv.end(), items.begin(), items.end());
    return std::make_unique<ChildProcess>(argv, ChildProcess::Options{.outputName = "drop.log"});
}

ClipboardOwner::ClipboardOwner(const std::string& text)
{
    const fs::path input = Home() / "clipboard.txt";
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before xclip opens it.
    std::ofstream(input, std::ios::binary) << text;
    // In the foreground, so that it is ours to end; it serves every request until then.
    m_process = std::make_unique<ChildProcess>(
        std::vector<std::string>{TRIMORA_XCLIP_PATH, "-quiet", "-selection", "clipboard", "-target", "UTF8_STRING"},
        ChildProcess::Options{.outputName = "xclip.log", .input = input});
}

std::string ClipboardText()
{
    ChildProcess reader({TRIMORA_XCLIP_PATH, "-o", "-selection", "clipboard", "-target", "UTF8_STRING"},
                        {.outputName = "xclip-out.log", .separateOutput = true});
    // X gets a selection from its owner, which may be this very process. Events are therefore
    // pumped while xclip waits; a blocking Wait would leave its request unanswered.
    EXPECT_TRUE(PumpUntil([&] { return !reader.Running(); }, 60s)) << "xclip did not end";
    return reader.Output();
}

bool ClipboardComesToHold(const std::string& text)
{
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (ClipboardText() != text) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        PumpFor(100ms);
    }
    return true;
}

fs::path SettingsFolder() { return fs::path(SettingsPath()).parent_path(); }

namespace {

// When the socket was made, in nanoseconds of the real-time clock; 0 when there is none.
int64_t SocketMadeAt()
{
    struct stat socket {};
    if (::stat((SettingsFolder() / "PdfTrimora.socket").c_str(), &socket) != 0)
        return 0;
    return int64_t{socket.st_mtim.tv_sec} * 1'000'000'000 + socket.st_mtim.tv_nsec;
}

}  // namespace

bool WaitForListening(ChildProcess& program)
{
    // File times lag the clock by up to a tick, hence the margin; a socket left behind is older.
    const int64_t notBefore = program.StartedAtNs() - 100'000'000;
    // With a start at 1000.00 s, a socket from 999.95 s counts as this run's and one from 990 s
    // doesn't. The zero wait in the loop gives up as soon as the program has ended.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (SocketMadeAt() < notBefore || SocketMadeAt() == 0) {
        if (std::chrono::steady_clock::now() > deadline || program.Wait(0ms))
            return false;
        std::this_thread::sleep_for(50ms);
    }
    // The socket's file appears when it is bound, which comes before it listens, hence the short
    // pause.
    std::this_thread::sleep_for(300ms);
    return true;
}

std::string SettingsText() { return ReadWholeFile(SettingsPath()); }

// The closing quote keeps a path from matching a longer one that begins with it.
std::string Listed(const fs::path& path) { return "OriginalFileName=\"" + path.string() + "\""; }

// The search moves on by one character, so overlapping finds count: "aa" occurs twice in "aaa".
size_t Occurrences(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// A file that can't be opened reads as empty text, which lets callers poll for output before it
// exists.
std::string ReadWholeFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace guitest
