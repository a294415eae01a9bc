/*
 * Opens the file first, judges the open descriptor, and then reads into a buffer that may grow to
 * one byte past the limit. UniqueFd closes the descriptor on each way out.
 */
#include "app/core/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace trimora_app {

UniqueFd::~UniqueFd()
{
    // The value is negative after a failed open or after Release, and then there is nothing to
    // close.
    if (m_fd >= 0)
        ::close(m_fd);
}

std::optional<std::string> ReadRegularFile(const std::string& path, size_t limit)
{
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat info {};
    // fstat asks the descriptor and not the path, so the file checked is the very file read.
    if (fd.Get() < 0 || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
        static_cast<unsigned long long>(info.st_size) > limit)
        return std::nullopt;
    // One byte past the size the file had: a file that grew beyond the limit is noticed.
    std::string bytes(std::min(static_cast<size_t>(info.st_size), limit) + 1, '\0');
    size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(fd.Get(), bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        filled += static_cast<size_t>(got);
        // With a limit of 100 and a size of 10, the buffer can grow through 11, 22, 44 and 88 to
        // 101 bytes; filling the last one proves the file too long.
        if (filled == bytes.size() && filled <= limit)
            bytes.resize(std::min(bytes.size() * 2, limit + 1));
    }
    if (filled > limit)
        return std::nullopt;
    bytes.resize(filled);
    return bytes;
}

}  // namespace trimora_app
