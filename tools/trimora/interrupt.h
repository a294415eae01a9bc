// Ctrl-C: the first SIGINT only sets a flag that the event loop looks at; a second one while the
// queue is stopping ends the process at once with status 130.
#pragma once

namespace trimora_cli {

inline constexpr int kExitInterrupted = 130;

bool InstallInterruptHandler();
bool InterruptRequested() noexcept;

}  // namespace trimora_cli
