// Temporary names carry their process's id, and only what a process that no longer exists
// left behind is removed: never a live process's file, another user's, or what a link points to.
#include "platform/temp_names.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "platform/fs.h"
#include "platform/temp_entry.h"
#include "support/deep_tree.h"
#include "support/hang_deadline.h"
#include "support/leftover_files.h"
#include "support/temp_folder.h"

namespace {

using testsupport::Exists;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

using testsupport::DeadPid;
using testsupport::MakeOld;

std::string Name(pid_t pid, char digit = 'a')
{
    return ".trimora-" + std::to_string(pid) + "-" + std::string(16, digit);
}

TEST(TempNames, CarryTheProcessIdAndAreRecognisedExactly)
{
    std::string name;
    ASSERT_TRUE(plat::NewTempName(name));
    EXPECT_EQ(plat::TempNameOwner(name), ::getpid());
    std::string other;
    ASSERT_TRUE(plat::NewTempName(other));
    EXPECT_NE(name, other);

    const std::pair<std::string, pid_t> cases[] = {
        {".trimora-42-0123456789abcdef", 42},
        {".trimora-2147483647-0123456789abcdef", 2147483647},
        {".trimora-2147483648-0123456789abcdef", 0},  // beyond any pid
        {".trimora-0-0123456789abcdef", 0},
        {".trimora-042-0123456789abcdef", 0},
        {".trimora--0123456789abcdef", 0},
        {".trimora-42-0123456789abcde", 0},  // 15 digits
        {".trimora-42-0123456789abcdef0", 0},  // 17 digits
        {".trimora-42-0123456789ABCDEF", 0},
        {".trimora-42-0123456789abcdef.tmp", 0},
        {".trimora-0123456789abcdef", 0},  // an older version's name: no process to ask about
        {"trimora-42-0123456789abcdef", 0},
        {".trimora-4x-0123456789abcdef", 0},
    };
    for (const auto& [text, owner] : cases)
        EXPECT_EQ(plat::TempNameOwner(text), owner) << text;
}

class StaleTemporariesTest : public testsupport::TempFolderTest {
protected:
    std::set<std::string> Names(const std::string& folder) const
    {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    }
};

TEST_F(StaleTemporariesTest, OnlyADeadProcesssOwnFilesAndFoldersGo)
{
    const pid_t dead = DeadPid();
    const pid_t live = ::getpid();
    ASSERT_EQ(::mkdir(P("elsewhere").c_str(), 0755), 0);
    WriteBytes(P("elsewhere/kept"), "behind a link");
    ASSERT_EQ(::mkdir(P("work").c_str(), 0755), 0);
    const std::string work = P("work");
    WriteBytes(work + "/" + Name(dead, 'a'), "half a result");
    ASSERT_EQ(::mkdir((work + "/" + Name(dead, 'b')).c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((work + "/" + Name(dead, 'b') + "/inner").c_str(), 0700), 0);
    WriteBytes(work + "/" + Name(dead, 'b') + "/inner/result", "an older run's result");
    ASSERT_EQ(::symlink(P("elsewhere").c_str(), (work + "/" + Name(dead, 'b') + "/link").c_str()), 0);
    ASSERT_EQ(::symlink(P("elsewhere").c_str(), (work + "/" + Name(dead, 'c')).c_str()), 0);
    WriteBytes(work + "/" + Name(live, 'd'), "in use");
    const bool root = ::geteuid() == 0;  // only root can give a file to another user
    if (root) {
        WriteBytes(work + "/" + Name(dead, 'e'), "another user's");
        ASSERT_EQ(::chown((work + "/" + Name(dead, 'e')).c_str(), 65534, 65534), 0);
    }
    WriteBytes(work + "/.trimora-0123456789abcdef", "an older version's");
    WriteBytes(work + "/report.pdf", "a document");
    testsupport::LeaveLockFile(work + "/" + Name(dead, 'b'));
    testsupport::MakeOldTree(work + "/" + Name(dead, 'b'));
    for (const char digit : {'a', 'c', 'd'})
        MakeOld(work + "/" + Name(digit == 'd' ? live : dead, digit));
    if (root)
        MakeOld(work + "/" + Name(dead, 'e'));

    EXPECT_EQ(plat::RemoveStaleTemporaries(work), 2u);
    std::set<std::string> expected = {Name(dead, 'c'), Name(live, 'd'), ".trimora-0123456789abcdef", "report.pdf"};
    if (root)
        expected.insert(Name(dead, 'e'));
    EXPECT_EQ(Names(work), expected);
    EXPECT_EQ(ReadBytes(P("elsewhere/kept")), "behind a link");
}

// The first temporary made in a folder sweeps it; later ones do not list it again.
TEST_F(StaleTemporariesTest, FirstTemporaryInAFolderSweepsItOnce)
{
    const pid_t dead = DeadPid();
    WriteBytes(P(Name(dead, 'a')), "left by a kill -9");
    MakeOld(P(Name(dead, 'a')));
    std::u16string first;
    ASSERT_EQ(plat::CreateTempFile(plat::FromFsBytes(root_), first), plat::FsError::Ok);
    EXPECT_FALSE(Exists(P(Name(dead, 'a'))));

    WriteBytes(P(Name(dead, 'b')), "left after the sweep");
    MakeOld(P(Name(dead, 'b')));
    std::u16string second;
    ASSERT_EQ(plat::CreateTempFile(plat::FromFsBytes(root_), second), plat::FsError::Ok);
    EXPECT_TRUE(Exists(P(Name(dead, 'b'))));
}

// A dead run's work folder deeper than any path reaches goes whole, with few descriptors to spare.
TEST_F(StaleTemporariesTest, ADeepLeftoverFolderGoesWhole)
{
    const std::string leftover = Name(DeadPid(), 'a');
    ASSERT_EQ(::mkdir(P(leftover).c_str(), 0700), 0);
    testsupport::MakeDeepChain(P(leftover), "level", 1500, ::time(nullptr) - 2 * 60 * 60);
    testsupport::LeaveLockFile(P(leftover));
    MakeOld(P(leftover));
    {
        const testsupport::LowDescriptorLimit limit(8);
        EXPECT_EQ(plat::RemoveStaleTemporaries(root_), 1u);
    }
    EXPECT_TRUE(Names(root_).empty());
}

// A process in another pid namespace or on another machine looks dead from here: what its
// temporaries show of recent work keeps them, files and folders alike.
TEST_F(StaleTemporariesTest, RecentlyModifiedLeftoversOfAProcessThatLooksDeadStay)
{
    const pid_t looksDead = DeadPid();
    WriteBytes(P(Name(looksDead, 'a')), "still being written elsewhere");
    ASSERT_EQ(::mkdir(P(Name(looksDead, 'b')).c_str(), 0700), 0);
    WriteBytes(P(Name(looksDead, 'c')), "modified 59 minutes ago");
    const struct timespec recent[2] = {{::time(nullptr) - 59 * 60, 0}, {::time(nullptr) - 59 * 60, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, P(Name(looksDead, 'c')).c_str(), recent, 0), 0);
    WriteBytes(P(Name(looksDead, 'd')), "untouched for two hours");
    MakeOld(P(Name(looksDead, 'd')));

    EXPECT_EQ(plat::RemoveStaleTemporaries(root_), 1u);
    EXPECT_EQ(Names(root_), (std::set<std::string>{Name(looksDead, 'a'), Name(looksDead, 'b'), Name(looksDead, 'c')}));
    EXPECT_EQ(ReadBytes(P(Name(looksDead, 'a'))), "still being written elsewhere");
}

// A work folder's age is the newest time in its tree, and one without a lock file (an older
// version's, or one handed to a caller) is kept until its whole tree is a day old; a lock file
// whose folder is gone goes once it is old.
TEST_F(StaleTemporariesTest, FoldersAreJudgedByTheirWholeTreeAndTheirLock)
{
    const pid_t dead = DeadPid();
    const auto folder = [&](char digit, bool locked, time_t age) {
        const std::string path = P(Name(dead, digit));
        ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
        ASSERT_EQ(::mkdir((path + "/part").c_str(), 0700), 0);
        WriteBytes(path + "/part/page", "work");
        if (locked)
            testsupport::LeaveLockFile(path);
        testsupport::MakeOldTree(path, age);
    };
    constexpr time_t kHours = 60 * 60;
    folder('a', true, 2 * kHours);
    WriteBytes(P(Name(dead, 'a') + "/part/page"), "written a minute ago");  // the top stays old
    MakeOld(P(Name(dead, 'a')));
    folder('b', false, 2 * kHours);
    folder('c', false, 25 * kHours);
    folder('d', true, 2 * kHours);
    testsupport::LeaveLockFile(P(Name(dead, 'e')));
    MakeOld(P(Name(dead, 'e') + ".lock"));
    testsupport::LeaveLockFile(P(Name(dead, 'f')));  // its folder may be about to be made

    EXPECT_EQ(plat::RemoveStaleTemporaries(root_), 2u);
    EXPECT_EQ(Names(root_), (std::set<std::string>{Name(dead, 'a'), Name(dead, 'a') + ".lock", Name(dead, 'b'),
                                                   Name(dead, 'f') + ".lock"}));
}

// A run in another pid namespace: the name's pid is gone from here, the whole tree is two hours
// old, but the run still holds its folder's lock. The folder goes only once the lock is free.
TEST_F(StaleTemporariesTest, AFolderWhoseLockIsHeldStays)
{
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t maker = ::fork();
    ASSERT_GE(maker, 0);
    if (maker == 0) {
        // The folder's maker hands its lock on to a child of its own and ends without cleaning up.
        ::close(pipeFds[0]);
        plat::TempFolder work;
        if (work.Create(root_) != plat::FsError::Ok)
            ::_exit(1);
        WriteBytes(work.FsPath() + "/entry.txt", "unpacked");
        const pid_t holder = ::fork();
        if (holder == 0) {
            while (true)
                ::pause();
        }
        const std::string message = std::to_string(holder) + " " + work.FsPath();
        const bool written =
            ::write(pipeFds[1], message.data(), message.size()) == static_cast<ssize_t>(message.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(pipeFds[1]);
    std::string message(4096, '\0');
    const ssize_t got = ::read(pipeFds[0], message.data(), message.size());
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(maker, &status, 0), maker);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_GT(got, 0);
    message.resize(static_cast<size_t>(got));
    const pid_t holder = static_cast<pid_t>(std::stol(message.substr(0, message.find(' '))));
    const std::string folder = message.substr(message.find(' ') + 1);
    ASSERT_EQ(plat::TempNameOwner(folder.substr(folder.rfind('/') + 1)), maker);
    testsupport::MakeOldTree(folder);
    MakeOld(folder + ".lock");

    EXPECT_EQ(plat::RemoveStaleTemporaries(root_), 0u);
    EXPECT_EQ(ReadBytes(folder + "/entry.txt"), "unpacked");

    ASSERT_EQ(::kill(holder, SIGKILL), 0);
    size_t removed = 0;
    const auto deadline = std::chrono::steady_clock::now() + testsupport::kHangDeadline;
    while (removed == 0 && std::chrono::steady_clock::now() < deadline) {  // until the holder is gone
        ::usleep(10000);
        removed = plat::RemoveStaleTemporaries(root_);
    }
    EXPECT_EQ(removed, 1u);
    EXPECT_TRUE(Names(root_).empty());
}

}  // namespace
