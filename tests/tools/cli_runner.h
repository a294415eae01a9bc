// Runs the trimora binary as a child process with its own working folder, environment and
// limits, and collects its exit status and both output streams.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace clitest {

struct RunOptions {
    std::string workingFolder;  // empty: the test's own
    std::vector<std::string> variables;  // "NAME=value", replacing the inherited one
    rlim_t fileSizeLimit = RLIM_INFINITY;
    int signalAfterFirstErrorLine = 0;  // sent once standard error has a whole line
    std::string signalWhenErrorHas;  // instead: once standard error holds this text and a line end after it
    std::string outputFile;  // standard output goes there (such as /dev/full)
    bool outputPipeClosed = false;  // standard output is a pipe nobody reads
};

struct RunResult {
    int exitCode = -1;  // -1 when the child did not exit normally
    int signal = 0;
    bool signalSent = false;
    std::string out;
    std::string err;
};

inline std::vector<std::string> Environment(const std::vector<std::string>& variables)
{
    std::vector<std::string> all;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        bool replaced = false;
        for (const std::string& v : variables)
            replaced = replaced || text.compare(0, v.find('=') + 1, v, 0, v.find('=') + 1) == 0;
        if (!replaced)
            all.push_back(text);
    }
    all.insert(all.end(), variables.begin(), variables.end());
    return all;
}

// Everything the child needs is prepared before fork: it only redirects, limits and execs.
inline RunResult Run(const std::string& program, const std::vector<std::string>& args, const RunOptions& options = {})
{
    RunResult result;
    std::vector<std::string> argStore{program};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore = Environment(options.variables);
    std::vector<char*> envp;
    for (std::string& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int outPipe[2];
    int errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0)
        return result;
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        return result;
    }
    const int outFile =
        options.outputFile.empty() ? -1 : ::open(options.outputFile.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (options.outputPipeClosed || outFile >= 0) {
        ::close(outPipe[0]);
        outPipe[0] = -1;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(outFile >= 0 ? outFile : outPipe[1], STDOUT_FILENO);
        ::dup2(errPipe[1], STDERR_FILENO);
        if (!options.workingFolder.empty() && ::chdir(options.workingFolder.c_str()) != 0)
            ::_exit(126);
        if (options.fileSizeLimit != RLIM_INFINITY) {
            const struct rlimit limit = {options.fileSizeLimit, options.fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        // The command starts as from a shell: default dispositions, nothing blocked.
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ})
            ::signal(signal, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (outFile >= 0)
        ::close(outFile);
    if (pid < 0) {
        if (outPipe[0] >= 0)
            ::close(outPipe[0]);
        ::close(errPipe[0]);
        return result;
    }
    struct pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = outPipe[0] >= 0 ? 2 : 1;
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
                continue;
            }
            sinks[i]->append(buffer, static_cast<size_t>(got));
        }
        const size_t mark = options.signalWhenErrorHas.empty() ? 0 : result.err.find(options.signalWhenErrorHas);
        if (options.signalAfterFirstErrorLine != 0 && !result.signalSent && mark != std::string::npos &&
            result.err.find('\n', mark) != std::string::npos) {
            ::kill(pid, options.signalAfterFirstErrorLine);
            result.signalSent = true;
        }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}

}  // namespace clitest
