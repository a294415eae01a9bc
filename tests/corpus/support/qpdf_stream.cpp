/*
 * Runs qpdf as a child process and returns what it writes to standard output, byte for byte. The
 * output comes through a pipe that is read to its end before the child is waited for. Only an exit
 * status of 0 lets the bytes out, so the partial output of a failed run is dropped.
 */
#include "corpus/support/qpdf_stream.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>

#include <utility>
#include <vector>

#include "platform/unique_fd.h"

extern char** environ;

namespace corpus {
namespace {

using plat::UniqueFd;

struct SpawnActions {
    posix_spawn_file_actions_t actions;
    // Remembers whether the init worked, so that the destructor destroys only initialised actions.
    bool ready = posix_spawn_file_actions_init(&actions) == 0;
    ~SpawnActions()
    {
        if (ready)
            posix_spawn_file_actions_destroy(&actions);
    }
};

}  // namespace

std::optional<std::string> QpdfFilteredStream(const std::string& qpdf, const std::string& file, int32_t number,
                                              int32_t generation)
{
    int fds[2];
    // Close-on-exec keeps both ends out of the new program; the copy that dup2 puts on its
    // standard output does not inherit the flag.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return std::nullopt;
    UniqueFd readEnd(fds[0]);
    UniqueFd writeEnd(fds[1]);

    SpawnActions spawn;
    if (!spawn.ready || posix_spawn_file_actions_adddup2(&spawn.actions, writeEnd.get(), STDOUT_FILENO) != 0 ||
        posix_spawn_file_actions_addopen(&spawn.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0) != 0 ||
        posix_spawn_file_actions_addopen(&spawn.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) != 0)
        return std::nullopt;

    // argv needs writable char pointers, so the arguments are local strings that outlive the
    // posix_spawn call.
    std::string object = "--show-object=" + std::to_string(number) + "," + std::to_string(generation);
    std::string filtered = "--filtered-stream-data";
    std::string program = qpdf;
    std::string path = file;
    std::vector<char*> argv{program.data(), object.data(), filtered.data(), path.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &spawn.actions, nullptr, argv.data(), environ) != 0)
        return std::nullopt;
    // While this process held a write end, read would not report the end of the stream and the
    // loop below would hang.
    writeEnd.reset();

    std::string output;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(readEnd.get(), buffer, sizeof buffer);
        if (n > 0) {
            output.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    // Waiting comes after reading: a child blocked on a full pipe could not exit.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return output;
}

}  // namespace corpus
