// The lock a small file's change holds while it reads the file and writes it again, so that
// changes made at once by several processes never lose one another's: an exclusive flock on the
// file's sibling "<file>.lock", released when the lock goes.
#pragma once

#include <string_view>

#include "platform/unique_fd.h"

namespace plat {

class ChangeLock {
public:
    // Waits until the lock of file is held; false when its lock file cannot be made or locked.
    bool Take(std::u16string_view file);

private:
    UniqueFd m_fd;  // closing it releases the lock
};

}  // namespace plat
