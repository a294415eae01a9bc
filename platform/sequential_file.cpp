/*
 * Opens a regular file for one forward pass, fills caller buffers from it, and compares its
 * identity with the one stored by Open to detect changes.
 */
#include "platform/sequential_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace plat {
FsError SequentialFile::Open(std::u16string_view path)
try {
    m_fd.reset();
    m_opened = FileIdentity{};
    std::string bytes;
    if (const FsError error = PathToFs(path, bytes); error != FsError::Ok)
        return error;
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the type check can then
    // reject it.
    UniqueFd fd(::open(bytes.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd)
        return errno == ELOOP ? FsError::Other : LastFsError();
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        return LastFsError();
    if (!S_ISREG(st.st_mode))
        return FsError::Other;
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return LastFsError();
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);  // a hint: its result does not matter
    // Members are set only after every check passed, so a failed Open leaves the object closed.
    m_opened = IdentityOfStat(st);
    m_fd = std::move(fd);
    return FsError::Ok;
} catch (...) {
    return FsError::Other;
}

FsError SequentialFile::Read(std::span<char> buffer, size_t& got) noexcept
{
    got = 0;
    if (!m_fd)
        return FsError::Other;
    // One read may return less than asked: with 100 bytes wanted, 60 and then 40 still fill the
    // buffer.
    while (got < buffer.size()) {
        const ssize_t n = ::read(m_fd.get(), buffer.data() + got, buffer.size() - got);
        if (n > 0) {
            got += static_cast<size_t>(n);
            continue;
        }
        if (n == 0)
            break;
        if (errno == EINTR)
            continue;
        // got keeps the count of bytes read before the failure.
        return LastFsError();
    }
    return FsError::Ok;
}

bool SequentialFile::Unchanged() const noexcept
{
    struct stat st;
    if (!m_fd || ::fstat(m_fd.get(), &st) != 0)
        return false;
    return IdentityOfStat(st) == m_opened;
}

}  // namespace plat
