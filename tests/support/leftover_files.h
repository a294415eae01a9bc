// Leftovers of other runs, for tests of the sweep of stale temporary files.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace testsupport {

// A process id that no process has: a child that has exited and been reaped.
inline pid_t DeadPid()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_NE(::kill(child, 0), 0);
    EXPECT_EQ(errno, ESRCH);
    return child;
}

// Gives path the modification time of two hours ago: a leftover as old as a dead run's.
inline void MakeOld(const std::string& path)
{
    const struct timespec times[2] = {{::time(nullptr) - 2 * 60 * 60, 0}, {::time(nullptr) - 2 * 60 * 60, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// The modification times of a leftover folder and of everything in it set hours back, as a run
// that stopped long ago leaves them (links themselves, never what they point to).
inline void MakeOldTree(const std::string& folder, time_t age = 2 * 60 * 60)
{
    const struct timespec times[2] = {{::time(nullptr) - age, 0}, {::time(nullptr) - age, 0}};
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        ASSERT_EQ(::utimensat(AT_FDCWD, it->path().c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << it->path();
    ASSERT_FALSE(error) << error.message();
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << folder;
}

// What a dead run leaves of a work folder: the folder and its lock file beside it, nobody
// holding the lock.
inline void LeaveLockFile(const std::string& folder)
{
    const int fd = ::open((folder + ".lock").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << folder;
    ::close(fd);
}

}  // namespace testsupport
