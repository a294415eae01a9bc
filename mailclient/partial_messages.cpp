#include "mailclient/partial_messages.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "platform/temp_names.h"
#include "platform/unique_fd.h"

namespace mailclient {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};

// ESRCH is the only answer that proves the process gone; EPERM means it exists as another user.
bool ProcessIsGone(pid_t pid) noexcept { return ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

bool LockPartialMessage(int fd) noexcept { return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

void RemoveDeadPartialMessages(const std::string& outbox) noexcept
try {
    const plat::UniqueFd folder(::open(outbox.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder)
        return;
    std::vector<std::string> dead;
    {
        plat::UniqueFd readFd(::dup(folder.get()));
        if (!readFd)
            return;
        const std::unique_ptr<DIR, DirCloser> dir(::fdopendir(readFd.get()));
        if (!dir)
            return;
        readFd.release();  // owned by dir now
        while (const dirent* entry = ::readdir(dir.get())) {
            const pid_t owner = plat::TempNameOwner(entry->d_name);
            if (owner > 0 && ProcessIsGone(owner))
                dead.emplace_back(entry->d_name);
        }
    }
    for (const std::string& name : dead) {
        const plat::UniqueFd file(::openat(folder.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st;
        if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        // Held: its writer lives where this process cannot see it.
        if (!LockPartialMessage(file.get()))
            continue;
        struct stat now;
        if (::fstatat(folder.get(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev &&
            now.st_ino == st.st_ino)
            ::unlinkat(folder.get(), name.c_str(), 0);
    }
} catch (...) {
    // Housekeeping: a message is written all the same.
}

}  // namespace mailclient
