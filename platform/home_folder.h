// The user's home folder, as the XDG folders under it are found, and the user's login name: both
// from the environment when it gives them, else from the password database (reentrant lookup).
#pragma once

#include <string>

namespace plat {

// $HOME when it is absolute, else the password database's home of the real user; in bytes,
// without a trailing "/" unless it is "/". Empty when neither is known.
std::string HomeFolder();

// The password database's login name of the real user, else $USER; empty when neither is known.
std::string UserName();

}  // namespace plat
