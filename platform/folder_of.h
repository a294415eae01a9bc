// The folder that holds a path, decided by its text alone (nothing is looked up).
#pragma once

#include <string>
#include <string_view>

namespace plat {

// The folder part of path, without a trailing "/": "a/b/c" gives "a/b", "/a" gives "/".
// Trailing and repeated separators do not count as components ("a/b/" and "a//b" both give
// "a"). A bare name lies in the working folder and gives "."; the root is its own folder, so
// "/" gives "/"; an empty path names nothing and gives "". Every answer but "" can be handed
// to the file system as it stands.
std::string FolderOf(std::string_view path);
std::u16string FolderOf(std::u16string_view path);

}  // namespace plat
