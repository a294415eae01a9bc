/*
 * Switches the add-in through the engine's environment and turns the result into a line for the
 * user and an exit status. A missing environment is treated like a failed write.
 */
#include "tools/mailhost/switch.h"

#include <cstdio>
#include <string>

#include "mailclient/addin_host.h"
#include "tools/mailhost/send.h"
#include "trimora/environment.h"

namespace mailhost {

int SwitchAddin(bool enable)
{
    ITrimoraEnvironment* environment = GetTrimoraEnvironment();
    const HRESULT result = environment ? environment->SetMailAddinEnabled(enable) : E_FAIL;
    if (FAILED(result)) {
        const std::string trouble = mailclient::RegistryFileTrouble();
        // Trouble with the registry file is the better explanation when there is one, and the bare
        // result code is the fallback. The joined temporary string lives until fprintf returns, so
        // its c_str() stays valid for the call.
        std::fprintf(stderr, "mailhost: the add-in cannot be %s: %s\n", enable ? "enabled" : "disabled",
                     trouble.empty()
                         ? ("the add-in key cannot be written (" + mailclient::ResultText(result) + ")").c_str()
                         : trouble.c_str());
        return kExitFailure;
    }
    if (enable)
        std::printf("enabled: the mail client loads the add-in (LoadBehavior 3)\n");
    else if (result == S_FALSE)
        std::printf("disabled: it was not enabled\n");
    else
        std::printf("disabled: the mail client no longer loads the add-in\n");
    return kExitSent;
}

}  // namespace mailhost
