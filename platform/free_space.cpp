/*
 * Answers two questions about the file system under a path with statvfs: how many bytes an
 * unprivileged user may still write, and whether it is mounted read-only. Both convert the path
 * with PathToFs first and let no exception out.
 */
#include "platform/free_space.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <string>

namespace plat {

FsError FreeSpaceOf(std::u16string_view path, uint64_t& bytes)
try {
    bytes = 0;
    std::string fsPath;
    if (const FsError error = PathToFs(path, fsPath); error != FsError::Ok)
        return error;
    struct statvfs info;
    if (::statvfs(fsPath.c_str(), &info) != 0) {
        const FsError error = FsErrorFromErrno(errno);
        return error == FsError::Ok ? FsError::Other : error;
    }
    // f_bavail counts units of f_frsize; f_bsize stands in when that is zero.
    const uint64_t blockSize = info.f_frsize ? info.f_frsize : info.f_bsize;
    // 2^54 blocks of 4096 bytes would be 2^66, so the result saturates instead of wrapping.
    if (__builtin_mul_overflow(static_cast<uint64_t>(info.f_bavail), blockSize, &bytes))
        bytes = UINT64_MAX;
    return FsError::Ok;
} catch (...) {
    return FsError::Other;
}

bool IsOnReadOnlyFileSystem(std::u16string_view path) noexcept
try {
    std::string fsPath;
    if (PathToFs(path, fsPath) != FsError::Ok)
        return false;
    // A folder that could not be made there is on the file system of its nearest parent.
    struct statvfs info;
    while (::statvfs(fsPath.c_str(), &info) != 0) {
        const size_t slash = fsPath.find_last_of('/');
        if (errno != ENOENT || slash == std::string::npos || slash == 0)
            return false;
        fsPath.resize(slash);
    }
    return (info.f_flag & ST_RDONLY) != 0;
} catch (...) {
    return false;
}

}  // namespace plat
