// mail-addin-switch on|off: switches the mail add-in on or off through the engine's environment,
// as the desktop program's add-in page does.
#include <cstdio>
#include <string_view>

#include "trimora/environment.h"

int main(int argc, char** argv)
{
    const std::string_view mode = argc == 2 ? argv[1] : "";
    if (mode != "on" && mode != "off") {
        std::fputs("usage: mail-addin-switch on|off\n", stderr);
        return 2;
    }
    ITrimoraEnvironment* environment = GetTrimoraEnvironment();
    if (!environment || FAILED(environment->SetMailAddinEnabled(mode == "on"))) {
        std::fputs("mail-addin-switch: the add-in key could not be written\n", stderr);
        return 1;
    }
    return 0;
}
