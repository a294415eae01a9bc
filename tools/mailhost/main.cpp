// mailhost: a small mail client for the mail add-in. It registers the add-in module, switches it
// on or off, or sends one mail through the add-in as the mail client does and writes what is
// sent as a MIME message.
#include <cstdio>
#include <exception>
#include <string>

#include "mailclient/addin_host.h"
#include "tools/mailhost/module_path.h"
#include "tools/mailhost/options.h"
#include "tools/mailhost/send.h"
#include "tools/mailhost/switch.h"
#include "tools/mailhost/wx_session.h"

namespace {

using namespace mailhost;

int Register(const Options& options)
{
    const std::string module = options.module.empty() ? DefaultModule() : options.module;
    const mailclient::HostOutcome outcome = options.command == Command::Register
                                                ? mailclient::AddinHost::RegisterModule(module)
                                                : mailclient::AddinHost::UnregisterModule(module);
    if (!outcome) {
        std::fprintf(stderr, "mailhost: %s\n", outcome.reason.c_str());
        return kExitFailure;
    }
    std::printf("%s: %s\n", options.command == Command::Register ? "registered" : "unregistered", module.c_str());
    return kExitSent;
}

void SettleSession(void* session) { static_cast<WxSession*>(session)->Settle(); }

int Run(int argc, char** argv)
{
    std::string error;
    const std::optional<Options> options = ParseOptions(argc, argv, error);
    if (!options) {
        std::fprintf(stderr, "mailhost: %s (mailhost --help shows the usage)\n", error.c_str());
        return kExitUsage;
    }
    switch (options->command) {
    case Command::Help: PrintUsage(stdout); return kExitSent;
    case Command::Version: PrintVersion(stdout); return kExitSent;
    case Command::Register:
    case Command::Unregister: return Register(*options);
    case Command::Enable: return SwitchAddin(true);
    case Command::Disable: return SwitchAddin(false);
    case Command::Send: break;
    }
    if (options->answer != 0)
        return RunSend(*options, nullptr, nullptr, nullptr);
    // The add-in shows its dialog: the toolkit runs for this send, on this thread.
    WxSession session;
    if (!session.Start(argc, argv, error)) {
        std::fprintf(stderr, "mailhost: %s\n", error.c_str());
        return kExitFailure;
    }
    return RunSend(*options, session.ActiveWindow(), SettleSession, &session);
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        return Run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "mailhost: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "mailhost: failed\n");
    }
    return kExitFailure;
}
