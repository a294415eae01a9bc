// The entry names the writer stores: the ones every reader, this engine's own included, takes
// back as the same relative path.
#pragma once

#include <string_view>

// name is valid UTF-8 of at most 65,535 bytes, relative, "/"-separated, with no empty, "." or
// ".." component, no "\" (a separator to Windows readers), no control character and no drive
// prefix ("C:"); a folder's name ends with one "/", a file's does not.
bool IsStorableZipName(std::string_view name, bool folder);
