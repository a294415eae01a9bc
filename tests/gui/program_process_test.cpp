// The program as separate processes on one display and home: one instance, a second start
// that hands its files to the first and leaves, and a lock left by a killed instance.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <cstring>
#include <ctime>

#include "gui/gui_harness.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

fs::path SettingsFolder() { return fs::path(guitest::SettingsPath()).parent_path(); }

// One run of the program with TRIMORA_DEBUG=1, its standard error in a file.
class ProgramProcess {
public:
    explicit ProgramProcess(const std::vector<std::string>& arguments, const std::string& errName)
        : m_errPath(fs::path(std::getenv("HOME")) / errName)
    {
        std::vector<std::string> argv{TRIMORA_PROGRAM_PATH};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> args;
        for (std::string& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, m_errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        m_startedAt = int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
        std::string debug = "TRIMORA_DEBUG=1";
        std::vector<char*> env{debug.data()};
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "TRIMORA_DEBUG=", 14) != 0)
                env.push_back(*e);
        env.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&m_pid, argv[0].c_str(), &actions, nullptr, args.data(), env.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ProgramProcess()
    {
        if (m_pid > 0 && !m_status) {
            ::kill(m_pid, SIGKILL);
            Wait(10s);
        }
    }

    // The exit status once the process ended within the limit.
    std::optional<int> Wait(std::chrono::milliseconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!m_status) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_status = status;
                break;
            }
            if (std::chrono::steady_clock::now() > deadline)
                return std::nullopt;
            std::this_thread::sleep_for(20ms);
        }
        return m_status;
    }
    void Signal(int signal) const { ::kill(m_pid, signal); }
    int64_t StartedAt() const noexcept { return m_startedAt; }
    std::string Errors() const
    {
        std::ifstream in(m_errPath);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    fs::path m_errPath;
    pid_t m_pid = -1;
    int64_t m_startedAt = 0;
    std::optional<int> m_status;
};

// When the socket was made, in nanoseconds of the real-time clock; 0 when there is none.
int64_t SocketMadeAt()
{
    struct stat socket {};
    if (::stat((SettingsFolder() / "PdfTrimora.socket").c_str(), &socket) != 0)
        return 0;
    return int64_t{socket.st_mtim.tv_sec} * 1'000'000'000 + socket.st_mtim.tv_nsec;
}

// The program listens once its window is up: on a socket made after it started, not one left
// behind (file times lag the clock by up to a tick, hence the margin).
bool WaitForListening(ProgramProcess& program)
{
    const int64_t notBefore = program.StartedAt() - 100'000'000;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (SocketMadeAt() < notBefore || SocketMadeAt() == 0) {
        if (std::chrono::steady_clock::now() > deadline || program.Wait(0ms))
            return false;
        std::this_thread::sleep_for(50ms);
    }
    std::this_thread::sleep_for(300ms);
    return true;
}

size_t Occurrences(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

std::string SettingsText()
{
    std::ifstream in(guitest::SettingsPath());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// How the settings file names an item of the work list.
std::string Listed(const fs::path& path) { return "OriginalFileName=\"" + path.string() + "\""; }

bool ExitedWith(const std::optional<int>& status, int code)
{
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

TEST(ProgramProcesses, ASecondStartHandsItsFileToTheFirstAndExits)
{
    const fs::path photo = guitest::FilesFolder() / "二回目.jpg";
    guitest::MakeJpeg(photo);
    ProgramProcess first({}, "first.err");
    ASSERT_TRUE(WaitForListening(first)) << first.Errors();
    guitest::ScreenshotOfDisplay("first");

    // The relative name is made absolute against the second start's folder, the home.
    fs::current_path(std::getenv("HOME"));
    ProgramProcess second({"files/二回目.jpg"}, "second.err");
    ProgramProcess third({photo.string()}, "third.err");
    EXPECT_TRUE(ExitedWith(second.Wait(30s), 0)) << second.Errors();
    EXPECT_TRUE(ExitedWith(third.Wait(30s), 0)) << third.Errors();
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(first.Wait(0ms)) << "the first instance keeps running";
    EXPECT_EQ(Occurrences(first.Errors(), "raise request"), 2u) << first.Errors();
    guitest::ScreenshotOfDisplay("handed-over");

    first.Signal(SIGTERM);
    EXPECT_TRUE(ExitedWith(first.Wait(60s), 0)) << first.Errors();
    EXPECT_EQ(Occurrences(SettingsText(), Listed(photo)), 1u) << "added once, whichever start named it";
    EXPECT_FALSE(fs::exists(SettingsFolder() / "PdfTrimora.AppLock"));
}

TEST(ProgramProcesses, ALockLeftByAKilledInstanceDoesNotStopTheNextStart)
{
    const fs::path photo = guitest::FilesFolder() / "起動.jpg";
    guitest::MakeJpeg(photo);
    {
        ProgramProcess killed({}, "killed.err");
        ASSERT_TRUE(WaitForListening(killed)) << killed.Errors();
        killed.Signal(SIGKILL);
        ASSERT_TRUE(killed.Wait(10s));
    }
    ASSERT_TRUE(fs::exists(SettingsFolder() / "PdfTrimora.AppLock"));
    std::this_thread::sleep_for(300ms);

    ProgramProcess next({photo.string()}, "next.err");
    ASSERT_TRUE(WaitForListening(next)) << next.Errors();
    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(next.Wait(0ms)) << next.Errors();
    guitest::ScreenshotOfDisplay("after-stale-lock");
    next.Signal(SIGTERM);
    EXPECT_TRUE(ExitedWith(next.Wait(60s), 0)) << next.Errors();
    EXPECT_EQ(Occurrences(SettingsText(), Listed(photo)), 1u) << "the command line's file is in the work list";
}

}  // namespace
