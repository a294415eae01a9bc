// Where the program's own files lie: the folder of its executable (a build tree keeps them
// there) and its data folder, found from that folder as installed (<prefix>/bin beside
// <prefix>/share/PdfTrimora), so that an installed tree may be moved as a whole.
#pragma once

#include <string>

namespace trimora_app {

struct ProgramFolders {
    std::string executableFolder;  // absolute, as file-system bytes; empty when unknown
    std::string dataFolder;  // likewise
};

// The running program's folders, from the kernel's link to its executable: the same whatever
// the current folder is.
ProgramFolders ThisProgramFolders();

}  // namespace trimora_app
