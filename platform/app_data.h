// Where the program keeps its settings: the user's settings folder and the machine's read-only
// one, both as engine paths ending in "/".
#pragma once

#include <string>

namespace plat {

// The user's settings folder: $XDG_CONFIG_HOME/PdfTrimora/ (a relative XDG_CONFIG_HOME is
// ignored), else $HOME/.config/PdfTrimora/, else the same under the password database's home.
// With createBase the folder that holds "PdfTrimora" is created (mode 0700, with its missing
// parents) when it is missing; "PdfTrimora" itself is left to the writers. Empty when no home
// can be found.
std::u16string GetSettingsFolder(bool createBase);

// The machine's settings folder: the first absolute entry of $XDG_CONFIG_DIRS (default
// /etc/xdg) followed by "/PdfTrimora/". Only ever read.
std::u16string GetMachineSettingsFolder();

// Creates folder and its missing parents with mode 0700; true when it exists afterwards as a
// folder (links followed).
bool CreatePrivateFolders(const std::u16string& folder);

}  // namespace plat
