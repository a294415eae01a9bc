/*
 * Looks up a path's permission bits with stat; mode stays 0 unless the result is Ok.
 */
#include "platform/file_mode.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace plat {

FsError PermissionBitsOf(std::u16string_view path, uint32_t& mode)
try {
    mode = 0;
    std::string bytes;
    if (const FsError error = PathToFs(path, bytes); error != FsError::Ok)
        return error;
    struct stat st;
    if (::stat(bytes.c_str(), &st) != 0) {
        const FsError error = FsErrorFromErrno(errno);
        // A failed stat must not be reported as Ok, whatever the errno mapping gives.
        return error == FsError::Ok ? FsError::Other : error;
    }
    mode = static_cast<uint32_t>(st.st_mode & 0777);
    return FsError::Ok;
} catch (...) {
    return FsError::Other;
}

}  // namespace plat
