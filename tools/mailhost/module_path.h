// Where the add-in module is when the command line names none.
#pragma once

#include <string>

namespace mailhost {

// The installed module in the program's private folder (<program folder>/../lib/PdfTrimora/),
// else the one of the build tree (<program folder>/../mailaddin/, or the path the build
// recorded): the first that exists, else the installed path, so that the failure names it.
std::string DefaultModule();

}  // namespace mailhost
