#include "platform/temp_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/fs.h"
#include "platform/fs_bytes.h"
#include "platform/unique_fd.h"
#include "platform/utf.h"

namespace plat {
namespace {

constexpr std::string_view kPrefix = ".trimora-";
constexpr size_t kRandomDigits = 16;

bool IsLowerHex(char c) noexcept { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// A process in another pid namespace (a container) or on another machine sharing a network
// folder looks gone from here while it may still be writing its temporary, so a leftover
// modified within the last hour is kept; a later run removes it.
constexpr time_t kLeftoverAge = 60 * 60;
// A folder without a lock cannot say whether its owner lives: only a tree untouched for a day
// is taken for a leftover.
constexpr time_t kUnlockedFolderAge = 24 * 60 * 60;

constexpr std::string_view kLockSuffix = ".lock";

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// ESRCH is the only answer that proves the process gone; EPERM means it exists as another user.
bool ProcessIsGone(pid_t pid) noexcept { return ::kill(pid, 0) != 0 && errno == ESRCH; }

struct DirCloser {
    void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};

// The folders already swept by this process: by name and by device and inode, so that a
// folder made again under the same name, or a new one on a reused inode, is swept too.
class SweptFolders {
public:
    // True the first time a folder is claimed.
    bool Claim(const std::string& name, dev_t device, ino_t inode)
    {
        std::lock_guard guard(m_lock);
        return m_seen.emplace(name, device, inode).second;
    }

private:
    std::mutex m_lock;
    std::set<std::tuple<std::string, dev_t, ino_t>> m_seen;
};

SweptFolders& Swept()
{
    static SweptFolders swept;
    return swept;
}

// The newest modification time of the folder name in dirFd and of everything below it, walked
// with one folder open at a time whatever the depth (down relative to the parent, never through
// a link; up through "..", which must be the folder it came from). False when the tree cannot
// be read whole.
class TreeAge {
public:
    bool Measure(int dirFd, const std::string& name, time_t& newest)
    {
        UniqueFd current(::openat(dirFd, name.c_str(), kFolderFlags));
        if (!current || !Begin(current.get()))
            return false;
        while (true) {
            if (!m_path.back().folders.empty()) {
                const std::string child = std::move(m_path.back().folders.back());
                m_path.back().folders.pop_back();
                UniqueFd next(::openat(current.get(), child.c_str(), kFolderFlags));
                if (!next) {
                    if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP)
                        continue;  // gone or replaced meanwhile
                    return false;
                }
                if (!Begin(next.get()))
                    return false;
                current = std::move(next);
                continue;
            }
            if (m_path.size() == 1) {
                newest = m_newest;
                return true;
            }
            UniqueFd parent(::openat(current.get(), "..", kFolderFlags));
            struct stat st;
            if (!parent || ::fstat(parent.get(), &st) != 0)
                return false;
            const Level& above = m_path[m_path.size() - 2];
            if (st.st_dev != above.device || st.st_ino != above.inode)
                return false;  // moved while it was walked
            current = std::move(parent);
            m_path.pop_back();
        }
    }

private:
    struct Level {
        std::vector<std::string> folders;  // still to walk
        dev_t device = 0;
        ino_t inode = 0;
    };

    bool Begin(int fd)
    {
        struct stat st;
        if (::fstat(fd, &st) != 0)
            return false;
        Level level;
        level.device = st.st_dev;
        level.inode = st.st_ino;
        m_newest = std::max(m_newest, st.st_mtime);
        UniqueFd readFd(::openat(fd, ".", kFolderFlags));
        if (!readFd)
            return false;
        std::unique_ptr<DIR, DirCloser> dir(::fdopendir(readFd.get()));
        if (!dir)
            return false;
        readFd.release();  // owned by dir now
        while (const dirent* entry = ::readdir(dir.get())) {
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            struct stat inner;
            if (::fstatat(fd, entry->d_name, &inner, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENOENT)
                    continue;
                return false;
            }
            m_newest = std::max(m_newest, inner.st_mtime);
            if (S_ISDIR(inner.st_mode))
                level.folders.emplace_back(name);
        }
        m_path.push_back(std::move(level));
        return true;
    }

    std::vector<Level> m_path;
    time_t m_newest = 0;
};

// The lock of the temporary folder name in dirFd when it can be taken: held, it shows that no
// run uses the folder (an owner that ended, however, lost it). held stays invalid when the
// folder has no lock file; false when the lock is held by someone or cannot be asked.
bool TakeLeftoverLock(int dirFd, const std::string& name, UniqueFd& held)
{
    const std::string lockName = name + std::string(kLockSuffix);
    UniqueFd lock(::openat(dirFd, lockName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!lock)
        return errno == ENOENT;
    struct stat st;
    if (::fstat(lock.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0)
        return false;
    held = std::move(lock);
    return true;
}

// A folder of a process that looks gone, with all it holds, unless something shows it in use.
bool RemoveLeftoverFolder(int dirFd, const std::string& folder, const std::string& name, time_t now)
{
    UniqueFd lock;
    if (!TakeLeftoverLock(dirFd, name, lock))
        return false;
    time_t newest = 0;
    if (!TreeAge().Measure(dirFd, name, newest) || now - newest < (lock ? kLeftoverAge : kUnlockedFolderAge))
        return false;
    // DeleteTree opens the folder without following a link and empties it the same way.
    if (DeleteTree(FromFsBytes(JoinPath(folder, name))) != FsError::Ok)
        return false;
    if (lock)
        ::unlinkat(dirFd, (name + std::string(kLockSuffix)).c_str(), 0);
    return true;
}

// A lock file whose folder is gone (its owner died between the two): it goes once nobody holds it
// and it is old enough not to be one whose folder is about to be made.
void RemoveLoneLock(int dirFd, const std::string& lockName, time_t now)
{
    const std::string folderName = lockName.substr(0, lockName.size() - kLockSuffix.size());
    struct stat st;
    if (::fstatat(dirFd, folderName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
        return;
    UniqueFd lock;
    if (!TakeLeftoverLock(dirFd, folderName, lock) || !lock || ::fstat(lock.get(), &st) != 0 ||
        now - st.st_mtime < kLeftoverAge)
        return;
    ::unlinkat(dirFd, lockName.c_str(), 0);
}

// The process id of a temporary folder's lock file name; 0 for any other name.
pid_t LockNameOwner(std::string_view name) noexcept
{
    if (name.size() <= kLockSuffix.size() || name.substr(name.size() - kLockSuffix.size()) != kLockSuffix)
        return 0;
    return TempNameOwner(name.substr(0, name.size() - kLockSuffix.size()));
}

void SweepOnce(const std::string& folder)
{
    struct stat st;
    if (folder.empty() || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    if (Swept().Claim(folder, st.st_dev, st.st_ino))
        RemoveStaleTemporaries(folder);
}

}  // namespace

bool NewTempName(std::string& name)
{
    std::string random;
    if (!RandomHex(kRandomDigits / 2, random))
        return false;
    name = std::string(kPrefix) + std::to_string(::getpid()) + "-" + random;
    return true;
}

std::string TempFolderLockPath(const std::string& folderPath) { return folderPath + std::string(kLockSuffix); }

pid_t TempNameOwner(std::string_view name) noexcept
{
    if (name.substr(0, kPrefix.size()) != kPrefix)
        return 0;
    name.remove_prefix(kPrefix.size());
    const size_t dash = name.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash > 10 || name[0] == '0')
        return 0;
    long long pid = 0;
    for (const char c : name.substr(0, dash)) {
        if (c < '0' || c > '9')
            return 0;
        pid = pid * 10 + (c - '0');
    }
    const std::string_view random = name.substr(dash + 1);
    if (pid > INT_MAX || random.size() != kRandomDigits)
        return 0;
    for (const char c : random) {
        if (!IsLowerHex(c))
            return 0;
    }
    return static_cast<pid_t>(pid);
}

void SweepBeforeFirstTemporary(const std::string& folder) noexcept
try {
    SweepOnce(folder);
    std::string temp;
    if (PathToFs(GetTempDir(), temp) == FsError::Ok)
        SweepOnce(temp);
} catch (...) {
    // A sweep is housekeeping: it never stops the temporary from being made.
}

size_t RemoveStaleTemporaries(const std::string& folder) noexcept
try {
    UniqueFd dirFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dirFd)
        return 0;
    std::vector<std::string> stale;
    std::vector<std::string> locks;
    {
        UniqueFd readFd(::dup(dirFd.get()));
        if (!readFd)
            return 0;
        std::unique_ptr<DIR, DirCloser> dir(::fdopendir(readFd.get()));
        if (!dir)
            return 0;
        readFd.release();  // owned by dir now
        while (const dirent* entry = ::readdir(dir.get())) {
            const pid_t owner = TempNameOwner(entry->d_name);
            if (owner > 0 && ProcessIsGone(owner))
                stale.emplace_back(entry->d_name);
            const pid_t lockOwner = LockNameOwner(entry->d_name);
            if (lockOwner > 0 && ProcessIsGone(lockOwner))
                locks.emplace_back(entry->d_name);
        }
    }
    const uid_t user = ::geteuid();
    const time_t now = ::time(nullptr);
    size_t removed = 0;
    for (const std::string& name : stale) {
        struct stat st;
        if (::fstatat(dirFd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != user)
            continue;
        if (S_ISREG(st.st_mode)) {
            if (now - st.st_mtime >= kLeftoverAge && ::unlinkat(dirFd.get(), name.c_str(), 0) == 0)
                ++removed;
        } else if (S_ISDIR(st.st_mode)) {
            if (RemoveLeftoverFolder(dirFd.get(), folder, name, now))
                ++removed;
        }
    }
    for (const std::string& name : locks)
        RemoveLoneLock(dirFd.get(), name, now);
    return removed;
} catch (...) {
    return 0;
}

}  // namespace plat
