// The installed version, as the about box shows it and the update check sends it: the file
// "version" in the data folder, which installing the program writes. The file is read as
// untrusted: it must be one short line of printable UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace trimora_app {

// The file's line without surrounding blanks and its line break; fallback when the folder is
// not absolute, the file is missing or not a regular file, larger than 256 bytes, or its line
// is empty, longer than 64 bytes, not valid UTF-8, or holds a control or bidirectional
// formatting character (or a second line).
std::string InstalledVersion(std::string_view dataFolder, std::string_view fallback);
// The running program's installed version, "不明" when it has none (a build tree).
std::string InstalledVersionOfThisProgram();

}  // namespace trimora_app
