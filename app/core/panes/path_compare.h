// Ordering and matching of paths as the folder tree uses them: "/" is the only separator and
// letters compare case-sensitively, as the file system names them.
#pragma once

#include <string>
#include <string_view>

namespace trimora_app {

// -1, 0 or 1. Plain: a shorter path is the lesser, paths of one length compare by their UTF-16
// units. asFolders: trailing separators do not count (a non-empty path ends in exactly one), and
// the two forms compare unit by unit, a prefix first; an empty path stays empty.
int ComparePaths(std::u16string_view a, std::u16string_view b, bool asFolders) noexcept;

// The form asFolders compares: equal keys name the same folder.
std::u16string FolderKey(std::u16string_view path);

}  // namespace trimora_app
