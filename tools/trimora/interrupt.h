// Stop requests: the first SIGINT, SIGTERM or SIGHUP only records its signal, which the event
// loop looks at; a second one while the queue is stopping ends the process at once with status
// 128 + that signal. A stop signal that was ignored when the command started stays ignored
// (as under nohup). SIGPIPE and SIGXFSZ are ignored, so that a write to a closed pipe or past
// the file-size limit fails with an error the item (or the report) sees.
#pragma once

namespace trimora_cli {

inline constexpr int kExitSignalBase = 128;

bool InstallSignalHandlers();
bool InterruptRequested() noexcept;
// The signal that asked to stop (0 for none) and the status the command then ends with.
int InterruptSignal() noexcept;
int InterruptedExitStatus() noexcept;

}  // namespace trimora_cli
