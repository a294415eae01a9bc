// Moving files and folders into the desktop's trash (the freedesktop.org Trash layout).
#pragma once

#include <string>
#include <string_view>

#include "platform/fs.h"

namespace plat {

// Moves a file, link or folder into the trash that belongs to its mount: the home trash
// ($XDG_DATA_HOME/Trash, by default ~/.local/share/Trash) when the path is on the same mount,
// else $top/.Trash/$uid (when $top/.Trash is a sticky folder, not a link) or $top/.Trash-$uid
// at the top of the path's mount. info/NAME.trashinfo is written first, exclusively, then the
// entry is renamed to files/NAME. When no trash can take it the entry stays where it is and
// the result is a failure: nothing is ever deleted.
FsError MoveToTrash(std::u16string_view path);

}  // namespace plat
