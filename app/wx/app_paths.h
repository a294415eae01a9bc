// Where the program keeps its files: the settings file, the profile and the single-instance
// lock and socket, all in the settings folder of the engine's environment.
#pragma once

#include <string>

namespace trimora_app {

// As file-system bytes; empty when the environment gives no settings path.
std::string SettingsFolder();
// The profile of the window's choices ("ApplicationLook"): "PdfTrimora.ini" there.
std::string ProfilePath();
// The folder made (mode 0700) when missing; false when it cannot be.
bool EnsureSettingsFolder();

}  // namespace trimora_app
