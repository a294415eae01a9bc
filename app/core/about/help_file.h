// The program's help page, "Help/index.html": beside the executable (a build tree), else in the
// data folder (an installed program).
#pragma once

#include <optional>
#include <string>

#include "app/core/program_folders.h"

namespace trimora_app {

// The first of the two that is a regular file (a link to one counts); nothing when neither is,
// and a folder that is empty or relative is never looked in.
std::optional<std::string> FindHelpFile(const ProgramFolders& folders);

}  // namespace trimora_app
