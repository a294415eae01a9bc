// The user's home folder, as the XDG folders under it are found.
#pragma once

#include <string>

namespace plat {

// $HOME when it is absolute, else the password database's home of the real user (reentrant
// lookup); in bytes, without a trailing "/" unless it is "/". Empty when neither is known.
std::string HomeFolder();

}  // namespace plat
