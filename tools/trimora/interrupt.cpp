#include "tools/trimora/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>

namespace trimora_cli {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kIgnoredSignals[] = {SIGPIPE, SIGXFSZ};

volatile std::sig_atomic_t g_stopSignal = 0;

// Async-signal-safe: a flag, or _exit.
void OnStopSignal(int signal) noexcept
{
    if (g_stopSignal)
        ::_exit(kExitSignalBase + signal);
    g_stopSignal = signal;
}

}  // namespace

bool InstallSignalHandlers()
{
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // One handler at a time: a second signal arriving during the first waits for it to return.
    for (const int signal : kStopSignals)
        sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESTART;
    bool installed = true;
    for (const int signal : kStopSignals) {
        // A signal ignored by whoever started us (nohup, a background job) stays ignored.
        struct sigaction current = {};
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        installed = ::sigaction(signal, &action, nullptr) == 0 && installed;
    }
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (const int signal : kIgnoredSignals)
        installed = ::sigaction(signal, &ignore, nullptr) == 0 && installed;
    return installed;
}

bool InterruptRequested() noexcept { return g_stopSignal != 0; }

int InterruptSignal() noexcept { return g_stopSignal; }

int InterruptedExitStatus() noexcept { return kExitSignalBase + g_stopSignal; }

}  // namespace trimora_cli
