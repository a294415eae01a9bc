/*
 * Starts a program with a pipe for each of its two output streams and gathers what it prints until
 * it has ended or the time limit passes. RunTool fills one ToolRun as it goes: a failure before
 * the start returns it with started still false, the poll loop lets Drain append to out and err,
 * and Reap adds the exit status or signal last. The loop only observes that the child has exited;
 * collecting it is left to Reap, so the process id stays valid for the kill at a time-out.
 */
#include "corpus/support/tool_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/unique_fd.h"

extern char** environ;

namespace corpus {
namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kMostCaptured = 1 << 20;
constexpr int kFallbackTickMs = 50;  // when the kernel has no pidfd: how often to ask waitpid

using plat::UniqueFd;

// Each flag tells whether its init call worked, and the destructor destroys only what was
// initialised. The object must live until posix_spawn has returned.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    bool actionsReady = posix_spawn_file_actions_init(&actions) == 0;
    bool attributesReady = posix_spawnattr_init(&attributes) == 0;
    ~SpawnSetup()
    {
        if (actionsReady)
            posix_spawn_file_actions_destroy(&actions);
        if (attributesReady)
            posix_spawnattr_destroy(&attributes);
    }
};

// Reads what is there; false at the end of the stream (or an error).
bool Drain(int fd, std::string& into)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            // Once the limit is reached room is 0: bytes are still read but dropped, so that a
            // talkative child does not block on a full pipe. With 10 bytes of room and 4096 read,
            // the first 10 are kept.
            const size_t room = kMostCaptured > into.size() ? kMostCaptured - into.size() : 0;
            into.append(buffer, std::min(room, static_cast<size_t>(n)));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // The pipe is empty for now but a writer still has it open, so the caller should poll
        // again.
        if (n < 0 && errno == EAGAIN)
            return true;
        return false;
    }
}

// A descriptor that poll reports as readable once the process has ended; -1 where there is none,
// which makes RunTool ask at short intervals instead.
int PidFdOf(pid_t pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// Collects the child so that no zombie stays, waiting for its end if need be. After a time-out the
// status is dropped: signal stays 0 and exitCode -1, so the kill by RunTool is not taken for a
// crash of the tool.
void Reap(pid_t pid, ToolRun& run)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return;
    }
    if (run.timedOut)
        return;
    if (WIFSIGNALED(status))
        run.signal = WTERMSIG(status);
    else if (WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
}

}  // namespace

std::string ToolRun::Describe() const
{
    // The order of the tests matters: a run that did not start or timed out still has signal 0 and
    // exitCode -1, and would otherwise read "exit -1".
    std::string text = !started   ? "not started"
                       : timedOut ? "timed out"
                       : signal   ? "signal " + std::to_string(signal)
                                  : "exit " + std::to_string(exitCode);
    if (!err.empty())
        text += "; stderr: " + err.substr(0, 600);
    return text;
}

ToolRun RunTool(const std::vector<std::string>& argv, std::chrono::milliseconds limit)
{
    ToolRun run;
    int outPipe[2];
    int errPipe[2];
    // Only our read ends are non-blocking: the child writes to blocking pipes, so output larger
    // than a pipe's buffer waits for us instead of failing.
    if (argv.empty() || ::pipe2(outPipe, O_CLOEXEC) != 0)
        return run;
    UniqueFd outRead(outPipe[0]);
    UniqueFd outWrite(outPipe[1]);
    if (::pipe2(errPipe, O_CLOEXEC) != 0)
        return run;
    UniqueFd errRead(errPipe[0]);
    UniqueFd errWrite(errPipe[1]);
    if (::fcntl(outRead.get(), F_SETFL, O_NONBLOCK) != 0 || ::fcntl(errRead.get(), F_SETFL, O_NONBLOCK) != 0)
        return run;

    SpawnSetup setup;
    // Its own process group, so that a time-out kills whatever it started too.
    if (!setup.actionsReady || !setup.attributesReady ||
        posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETPGROUP) != 0 ||
        posix_spawnattr_setpgroup(&setup.attributes, 0) != 0 ||
        posix_spawn_file_actions_adddup2(&setup.actions, outWrite.get(), STDOUT_FILENO) != 0 ||
        posix_spawn_file_actions_adddup2(&setup.actions, errWrite.get(), STDERR_FILENO) != 0 ||
        posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) != 0)
        return run;

    std::vector<std::string> args = argv;
    std::vector<char*> pointers;
    for (std::string& arg : args)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0].c_str(), &setup.actions, &setup.attributes, pointers.data(), environ) != 0)
        return run;
    run.started = true;
    // The child has its own copies by now. With ours left open, the pipes would not report their
    // end and the loop would run until the limit.
    outWrite.reset();
    errWrite.reset();

    UniqueFd pidFd(PidFdOf(pid));
    const Clock::time_point deadline = Clock::now() + limit;
    bool outOpen = true;
    bool errOpen = true;
    bool exited = false;
    // The exit alone does not end the loop: output may still wait in the pipes, and a process
    // started by the child may hold them open, in which case the limit ends the wait.
    while (!exited || outOpen || errOpen) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // The negative id addresses the whole process group, whose id is the child's because of
        // setpgroup with 0.
        if (left.count() <= 0) {
            ::kill(-pid, SIGKILL);
            run.timedOut = true;
            break;
        }
        pollfd fds[3];
        nfds_t count = 0;
        if (outOpen)
            fds[count++] = {outRead.get(), POLLIN, 0};
        if (errOpen)
            fds[count++] = {errRead.get(), POLLIN, 0};
        const bool watchPid = !exited && pidFd.get() >= 0;
        // Left out once the exit is known, since a pidfd stays readable from then on and poll
        // would return at once each time.
        if (watchPid)
            fds[count++] = {pidFd.get(), POLLIN, 0};
        // The cap keeps a very long limit within an int; a wait that ends early only leads to
        // another round.
        int wait = static_cast<int>(std::min<long long>(left.count(), 1000 * 1000));
        if (!exited && pidFd.get() < 0)
            wait = std::min(wait, kFallbackTickMs);
        if (::poll(fds, count, wait) < 0 && errno != EINTR)
            break;
        if (outOpen && !Drain(outRead.get(), run.out))
            outOpen = false;
        if (errOpen && !Drain(errRead.get(), run.err))
            errOpen = false;
        // WNOWAIT leaves the child to be collected by Reap. With WNOHANG, waitid also returns 0
        // when nothing has ended, so info starts zeroed and si_pid tells the two cases apart.
        if (!exited) {
            siginfo_t info{};
            exited =
                ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
        }
    }
    Reap(pid, run);
    return run;
}

}  // namespace corpus
