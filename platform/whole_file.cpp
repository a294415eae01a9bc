/*
 * Reads a small file into memory under a size limit, or replaces one through ReplaceAtomically.
 * Both functions first turn the UTF-16 path into file-system bytes, report failures as FsError,
 * and catch exceptions such as a failed allocation so that none reaches the caller. Reading checks
 * type and size on the open descriptor, so the checks apply to the same file the bytes come from.
 */
#include "platform/whole_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/atomic_replace.h"
#include "platform/fs_bytes.h"
#include "platform/unique_fd.h"

namespace plat {
FsError ReadWholeFile(std::u16string_view path, size_t limit, std::string& bytes)
try {
    bytes.clear();
    std::string fsPath;
    if (const FsError error = PathToFs(path, fsPath); error != FsError::Ok)
        return error;
    // O_NONBLOCK keeps the open from waiting for a writer when path is a FIFO; the S_ISREG check
    // below then refuses it.
    UniqueFd fd(::open(fsPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd)
        return LastFsError();
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        return LastFsError();
    if (!S_ISREG(st.st_mode))
        return FsError::Other;
    if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > limit)
        return FsError::TooLong;
    // The file may grow while it is read: one byte beyond the limit is enough to know.
    std::string buffer(static_cast<size_t>(st.st_size) + 1, '\0');
    size_t got = 0;
    for (;;) {
        if (got == buffer.size()) {
            if (buffer.size() > limit)
                return FsError::TooLong;
            // With limit 100 and 40 bytes reported, a growing file gets buffers of 41, 82 and 101
            // bytes; filling the last one gives TooLong.
            buffer.resize(std::min(limit + 1, buffer.size() * 2));
        }
        const ssize_t n = ::read(fd.get(), buffer.data() + got, buffer.size() - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return LastFsError();
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    if (got > limit)
        return FsError::TooLong;
    buffer.resize(got);
    bytes = std::move(buffer);
    return FsError::Ok;
} catch (...) {
    bytes.clear();
    return FsError::Other;
}

FsError ReplaceWholeFile(std::u16string_view path, std::string_view bytes)
try {
    std::string target;
    if (const FsError error = PathToFs(path, target); error != FsError::Ok)
        return error;
    mode_t mode = 0600;
    struct stat existing;
    if (::stat(target.c_str(), &existing) == 0) {
        // A rename needs write permission on the folder, not on the file, so a read-only target
        // has to be refused here.
        if (!S_ISREG(existing.st_mode) || (existing.st_mode & 0222) == 0)
            return FsError::AccessDenied;
        mode = existing.st_mode & 07777;
    } else if (errno != ENOENT) {
        return LastFsError();
    }

    return ReplaceAtomically(target, mode, true, nullptr,
                             [&](int fd) { return WriteAll(fd, bytes) ? FsError::Ok : LastFsError(); });
} catch (...) {
    return FsError::Other;
}

}  // namespace plat
