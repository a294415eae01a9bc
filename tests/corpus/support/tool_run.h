// Runs an external program (no shell) with a time limit, capturing what it prints.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace corpus {

struct ToolRun {
    bool started = false;
    bool timedOut = false;  // killed, with its process group, when the limit passed
    int signal = 0;  // the signal that ended it; 0 when it exited
    int exitCode = -1;  // its exit status when it exited
    std::string out;  // standard output (the first MiB)
    std::string err;  // standard error (the first MiB)

    bool Exited() const noexcept { return started && !timedOut && signal == 0; }
    bool ExitedWith(int code) const noexcept { return Exited() && exitCode == code; }
    // "exit 1", "signal 11", "timed out", "not started", with the start of standard error.
    std::string Describe() const;
};

// argv[0] is the program's path. Standard input is /dev/null.
ToolRun RunTool(const std::vector<std::string>& argv, std::chrono::milliseconds limit);

}  // namespace corpus
