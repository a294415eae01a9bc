#include "platform/temp_entry.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/atomic_replace.h"
#include "platform/fs_bytes.h"
#include "platform/temp_names.h"
#include "platform/utf.h"

namespace plat {
namespace {

constexpr int kTempAttempts = 64;

// The lock of a new folder at candidate, made and taken before the folder exists, so that no
// sweep ever sees the folder without it; invalid with errno set when it cannot be (EEXIST: the
// name is taken).
UniqueFd TakeFolderLock(const std::string& candidate)
{
    const std::string lockPath = TempFolderLockPath(candidate);
    UniqueFd lock(::open(lockPath.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!lock)
        return lock;
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::unlink(lockPath.c_str());
        errno = error;
        return UniqueFd();
    }
    return lock;
}

// Creates a new entry under a fresh temporary name in folder, exclusively: a file (mode 0600,
// opened for writing into fd) or a folder (mode 0700, its lock held in fd). The modes are set
// explicitly so that the umask cannot widen or narrow them.
FsError CreateExclusive(const std::string& folder, bool directory, std::string& path, UniqueFd* fd)
{
    if (folder.empty())
        return FsError::Other;
    SweepBeforeFirstTemporary(folder);
    std::string name;
    for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
        if (!NewTempName(name))
            return FsError::Other;
        std::string candidate = JoinPath(folder, name);
        if (candidate.size() >= PATH_MAX)
            return FsError::TooLong;
        if (directory) {
            UniqueFd lock = TakeFolderLock(candidate);
            if (!lock) {
                if (errno == EEXIST)
                    continue;
                return LastFsError();
            }
            if (::mkdir(candidate.c_str(), 0700) != 0) {
                const int error = errno;
                ::unlink(TempFolderLockPath(candidate).c_str());
                if (error == EEXIST)
                    continue;
                return FsErrorFromErrno(error);
            }
            UniqueFd dirFd(::open(candidate.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!dirFd || ::fchmod(dirFd.get(), 0700) != 0) {
                const FsError error = LastFsError();
                ::rmdir(candidate.c_str());
                ::unlink(TempFolderLockPath(candidate).c_str());
                return error;
            }
            *fd = std::move(lock);
        } else {
            UniqueFd created(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (!created) {
                if (errno == EEXIST)
                    continue;
                return LastFsError();
            }
            if (::fchmod(created.get(), 0600) != 0) {
                const FsError error = LastFsError();
                ::unlink(candidate.c_str());
                return error;
            }
            *fd = std::move(created);
        }
        path = std::move(candidate);
        return FsError::Ok;
    }
    return FsError::Exists;
}

// Whatever is at path now, read-only or not, a folder with all it holds; never what a link
// points to.
void RemoveEntry(const std::string& path) noexcept
try {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return;
    if (!S_ISDIR(st.st_mode))
        ::unlink(path.c_str());
    else
        DeleteTree(FromFsBytes(path));
} catch (...) {
    // Destructors report nothing; the next run's sweep takes what is left.
}

FsError FolderBytes(std::u16string_view folder, std::string& bytes)
{
    if (folder.empty())
        return FsError::Other;
    return PathToFs(folder, bytes);
}

}  // namespace

TempFile::TempFile(TempFile&& other) noexcept
    : m_fd(std::move(other.m_fd)), m_path(std::exchange(other.m_path, std::string()))
{}

TempFile& TempFile::operator=(TempFile&& other) noexcept
{
    if (this == &other)
        return *this;
    m_fd.reset();
    if (!m_path.empty())
        RemoveEntry(m_path);
    m_fd = std::move(other.m_fd);
    m_path = std::exchange(other.m_path, std::string());
    return *this;
}

TempFile::~TempFile()
{
    m_fd.reset();
    if (!m_path.empty())
        RemoveEntry(m_path);
}

FsError TempFile::Create(const std::string& folder)
{
    m_fd.reset();
    if (!m_path.empty()) {
        RemoveEntry(m_path);
        m_path.clear();
    }
    return CreateExclusive(folder, false, m_path, &m_fd);
}

FsError TempFile::Create(std::u16string_view folder)
{
    std::string bytes;
    if (const FsError error = FolderBytes(folder, bytes); error != FsError::Ok)
        return error;
    return Create(bytes);
}

FsError TempFile::CloseDescriptor() noexcept { return m_fd.Close() ? FsError::Ok : LastFsError(); }

std::u16string TempFile::Path() const { return FromFsBytes(m_path); }

FsError TempFile::Commit(const std::string& target, mode_t mode, bool replace, const FileIdentity* expected)
{
    if (m_path.empty())
        return FsError::Other;
    if (!m_fd) {
        m_fd.reset(::open(m_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!m_fd)
            return LastFsError();
    }
    if (const FsError error = RenameIntoPlace(m_fd.get(), m_path, target, mode, replace, expected);
        error != FsError::Ok)
        return error;
    m_path.clear();
    m_fd.reset();  // synced before the rename: a late close error loses nothing
    return FsError::Ok;
}

void TempFile::Release() noexcept
{
    m_fd.reset();
    m_path.clear();
}

TempFolder::TempFolder(TempFolder&& other) noexcept
    : m_path(std::exchange(other.m_path, std::string())), m_lock(std::move(other.m_lock))
{}

TempFolder& TempFolder::operator=(TempFolder&& other) noexcept
{
    if (this != &other) {
        Remove();
        m_path = std::exchange(other.m_path, std::string());
        m_lock = std::move(other.m_lock);
    }
    return *this;
}

TempFolder::~TempFolder() { Remove(); }

void TempFolder::Remove() noexcept
{
    if (!m_path.empty()) {
        RemoveEntry(m_path);
        DropLock();
    }
    m_path.clear();
}

// The lock goes after the folder: a sweep never finds the folder unlocked while it is ours.
void TempFolder::DropLock() noexcept
try {
    if (m_lock)
        ::unlink(TempFolderLockPath(m_path).c_str());
    m_lock.reset();
} catch (...) {
    m_lock.reset();  // the next sweep takes the lock file
}

void TempFolder::Release() noexcept
{
    if (!m_path.empty())
        DropLock();
    m_path.clear();
}

FsError TempFolder::Create(const std::string& folder)
{
    Remove();
    return CreateExclusive(folder, true, m_path, &m_lock);
}

FsError TempFolder::Create(std::u16string_view folder)
{
    std::string bytes;
    if (const FsError error = FolderBytes(folder, bytes); error != FsError::Ok)
        return error;
    return Create(bytes);
}

std::u16string TempFolder::Path() const { return FromFsBytes(m_path); }

}  // namespace plat
