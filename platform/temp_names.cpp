#include "platform/temp_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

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
        }
    }
    const uid_t user = ::geteuid();
    const time_t now = ::time(nullptr);
    size_t removed = 0;
    for (const std::string& name : stale) {
        struct stat st;
        if (::fstatat(dirFd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != user)
            continue;
        if (now - st.st_mtime < kLeftoverAge)
            continue;
        if (S_ISREG(st.st_mode)) {
            if (::unlinkat(dirFd.get(), name.c_str(), 0) == 0)
                ++removed;
        } else if (S_ISDIR(st.st_mode)) {
            // DeleteTree opens the folder without following a link and empties it the same way.
            if (DeleteTree(FromFsBytes(JoinPath(folder, name))) == FsError::Ok)
                ++removed;
        }
    }
    return removed;
} catch (...) {
    return 0;
}

}  // namespace plat
