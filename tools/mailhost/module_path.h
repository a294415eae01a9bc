// Where the add-in module is when the command line names none.
#pragma once

#include <string>

namespace mailhost {

// The installed module beside the program (<program folder>/../lib/), else the one of the build
// tree (<program folder>/../mailaddin/, or the path the build recorded): the first that exists,
// else the installed path, so that the failure names it.
std::string DefaultModule();

}  // namespace mailhost
