#include "mailclient/attachment_store.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>

#include "platform/atomic_replace.h"
#include "platform/folder_of.h"
#include "platform/free_space.h"
#include "platform/fs.h"
#include "platform/fs_bytes.h"
#include "platform/fs_result.h"
#include "platform/unique_fd.h"
#include "platform/utf.h"

namespace mailclient {

namespace {

// A regular file opened for reading; a FIFO or device never blocks the open. A path that names
// no readable file is E_INVALIDARG.
HRESULT OpenRegularFile(const std::string& path, plat::UniqueFd& fd)
{
    fd.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd)
        return plat::ResultOfErrno(errno, E_INVALIDARG);
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        return plat::ResultOfErrno(errno, E_INVALIDARG);
    if (!S_ISREG(st.st_mode))
        return E_INVALIDARG;
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return E_FAIL;
    return S_OK;
}

// The errno of a copy that failed; 0 when every byte was copied.
int CopyBytes(int from, int to)
{
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (got == 0)
            return 0;
        if (!plat::WriteAll(to, std::string_view(buffer, static_cast<size_t>(got))))
            return errno != 0 ? errno : EIO;
    }
}

// No room is left on the file system of folder (as after a write that did not fit).
bool HasNoRoom(const std::string& folder)
{
    uint64_t room = 0;
    return plat::FreeSpaceOf(plat::FromFsBytes(folder), room) == plat::FsError::Ok && room == 0;
}

}  // namespace

HRESULT AttachmentStore::EnsureFolder()
{
    if (!m_folder.Empty())
        return S_OK;
    std::string temp;
    if (plat::PathToFs(plat::GetTempDir(), temp) != plat::FsError::Ok)
        return E_FAIL;
    switch (m_folder.Create(temp)) {
    case plat::FsError::Ok: return S_OK;
    case plat::FsError::AccessDenied: return E_ACCESSDENIED;
    default: return HasNoRoom(temp) ? STG_E_MEDIUMFULL : E_FAIL;
    }
}

HRESULT AttachmentStore::CopyIn(std::u16string_view source, std::string& storedPath)
{
    storedPath.clear();
    std::string sourceBytes;
    if (source.empty() || plat::PathToFs(source, sourceBytes) != plat::FsError::Ok)
        return E_INVALIDARG;
    plat::UniqueFd from;
    if (const HRESULT result = OpenRegularFile(sourceBytes, from); FAILED(result))
        return result;
    if (const HRESULT result = EnsureFolder(); FAILED(result))
        return result;
    const std::string path = plat::JoinPath(m_folder.FsPath(), std::to_string(++m_counter));
    plat::UniqueFd to(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!to)
        return plat::ResultOfWriteErrno(errno);
    const int copyError = CopyBytes(from.get(), to.get());
    HRESULT result = copyError == 0 ? S_OK : plat::ResultOfWriteErrno(copyError);
    if (SUCCEEDED(result) && !to.Close())
        result = plat::ResultOfWriteErrno(errno);
    if (FAILED(result)) {
        ::unlink(path.c_str());
        return result;
    }
    storedPath = path;
    return S_OK;
}

HRESULT SaveStoredFile(const std::string& storedPath, std::u16string_view path)
{
    std::string target;
    if (path.empty() || plat::PathToFs(path, target) != plat::FsError::Ok || target.back() == '/')
        return E_INVALIDARG;
    plat::UniqueFd from;
    if (const HRESULT result = OpenRegularFile(storedPath, from); FAILED(result))
        return E_FAIL;
    // A link standing at target is replaced by the rename, never written through.
    int copyError = 0;
    const plat::FsError saved = plat::ReplaceAtomically(target, 0600, true, nullptr, [&](int to) {
        copyError = CopyBytes(from.get(), to);
        return copyError == 0 ? plat::FsError::Ok : plat::FsErrorFromErrno(copyError);
    });
    if (saved == plat::FsError::Ok)
        return S_OK;
    // The temporary file beside the target may have failed for want of room as well as the copy.
    if (HasNoRoom(plat::FolderOf(target)))
        return STG_E_MEDIUMFULL;
    return copyError != 0 ? plat::ResultOfWriteErrno(copyError, E_INVALIDARG)
                          : plat::ResultOfFsError(saved, E_INVALIDARG);
}

int64_t StoredFileSize(const std::string& storedPath)
{
    struct stat st;
    if (::lstat(storedPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return static_cast<int64_t>(st.st_size);
}

}  // namespace mailclient
