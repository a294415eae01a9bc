#include "tools/trimora/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>

namespace trimora_cli {

namespace {

volatile std::sig_atomic_t g_interrupted = 0;

// Async-signal-safe: a flag, or _exit.
void OnInterrupt(int) noexcept
{
    if (g_interrupted)
        ::_exit(kExitInterrupted);
    g_interrupted = 1;
}

}  // namespace

bool InstallInterruptHandler()
{
    struct sigaction action = {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGINT, &action, nullptr) == 0;
}

bool InterruptRequested() noexcept
{
    return g_interrupted != 0;
}

}  // namespace trimora_cli
