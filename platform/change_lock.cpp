/*
 * Opens or creates the sibling lock file and blocks in flock until its descriptor holds the lock;
 * calling Take again first drops the lock held so far.
 */
#include "platform/change_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <string>

#include "platform/fs.h"

namespace plat {

bool ChangeLock::Take(std::u16string_view file)
{
    m_fd.reset();
    std::string bytes;
    if (PathToFs(file, bytes) != FsError::Ok)
        return false;
    bytes += ".lock";
    m_fd.reset(::open(bytes.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!m_fd)
        return false;
    // A signal can interrupt the wait, so EINTR tries again.
    while (::flock(m_fd.get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            m_fd.reset();
            return false;
        }
    }
    return true;
}

}  // namespace plat
