// The platform layer's atomic replacement of a file, exported for programs.
#include "trimora/program_support.h"

#include <cerrno>
#include <string>

#include "engine/foundation/guarded_call.h"
#include "platform/atomic_replace.h"
#include "platform/fs_bytes.h"

namespace trimora {

// Refuses an empty path or one ending in a slash with E_INVALIDARG. The error output, when given,
// is nonzero only for TRIMORA_E_FILE_WRITE.
HRESULT ReplaceFileAtomically(std::string_view path, std::string_view bytes, int* error) noexcept
{
    int failure = 0;
    const HRESULT result = GuardedCall(TRIMORA_E_FILE_WRITE, [&] {
        if (path.empty() || path.back() == '/')
            return E_INVALIDARG;
        const plat::FsError written = plat::ReplaceAtomically(std::string(path), 0600, true, nullptr, [&](int fd) {
            if (plat::WriteAll(fd, bytes))
                return plat::FsError::Ok;
            // Saved at once, before later calls can overwrite errno.
            failure = errno;
            return plat::LastFsError();
        });
        if (written == plat::FsError::Ok)
            return S_OK;
        // The failure came from a step other than writing the bytes.
        if (failure == 0)
            failure = errno != 0 ? errno : EIO;
        return TRIMORA_E_FILE_WRITE;
    });
    // A write error without a recorded cause came from the guard, so it reports ENOMEM.
    if (error)
        *error = result == TRIMORA_E_FILE_WRITE ? (failure != 0 ? failure : ENOMEM) : 0;
    return result;
}

}  // namespace trimora
