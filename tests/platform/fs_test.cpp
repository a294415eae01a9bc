#include "platform/fs.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "platform/unique_fd.h"
#include "platform/utf.h"
#include "support/deep_tree.h"
#include "support/saved_env.h"
#include "support/temp_folder.h"

namespace {

using plat::FileKind;
using plat::FsError;
using testsupport::Exists;
using testsupport::ModeOf;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

// Each test works in a folder of its own.
class FsTest : public testsupport::TempFolderTest {
protected:
    void MakeFolder(std::string_view name) const { ASSERT_EQ(::mkdir(P(name).c_str(), 0755), 0) << name; }
    void Link(std::string_view target, std::string_view name) const
    {
        ASSERT_EQ(::symlink(std::string(target).c_str(), P(name).c_str()), 0) << name;
    }

    // A new folder on another file system (/dev/shm, a tmpfs on Debian), removed with the test;
    // empty when there is none to write to.
    std::string OtherFileSystemFolder()
    {
        struct stat here;
        struct stat there;
        if (::stat(root_.c_str(), &here) != 0 || ::stat("/dev/shm", &there) != 0 || there.st_dev == here.st_dev ||
            ::access("/dev/shm", W_OK) != 0)
            return {};
        char folder[] = "/dev/shm/trimora-fs-XXXXXX";
        if (::mkdtemp(folder) == nullptr)
            return {};
        other_ = folder;
        return other_;
    }

    void TearDown() override
    {
        std::error_code ignored;
        if (!other_.empty())
            std::filesystem::remove_all(other_, ignored);
        TempFolderTest::TearDown();
    }

private:
    std::string other_;
};

TEST_F(FsTest, StatReportsSizesBeyondFourGiB)
{
    WriteBytes(P("empty"), "");
    WriteBytes(P("small"), "hello");
    constexpr int64_t kFiveGiB = int64_t{5} << 30;
    {
        const plat::UniqueFd fd(::open(P("sparse").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        ASSERT_TRUE(fd);
        ASSERT_EQ(::ftruncate(fd.get(), kFiveGiB), 0);  // a hole: no disk space used
    }
    plat::FileInfo info;
    ASSERT_EQ(plat::Stat(W("empty"), info, true), FsError::Ok);
    EXPECT_EQ(info.size, 0);
    EXPECT_EQ(info.kind, FileKind::File);
    ASSERT_EQ(plat::Stat(W("small"), info, true), FsError::Ok);
    EXPECT_EQ(info.size, 5);
    ASSERT_EQ(plat::Stat(W("sparse"), info, true), FsError::Ok);
    EXPECT_EQ(info.size, kFiveGiB);
    EXPECT_EQ(plat::Stat(W("missing"), info, true), FsError::NotFound);
    EXPECT_EQ(info.size, 0);
    EXPECT_EQ(plat::Stat(W("small/below"), info, true), FsError::NotFound);
}

TEST_F(FsTest, StatDescribesALinkOrWhatItPointsTo)
{
    WriteBytes(P("target"), "1234567");
    ASSERT_EQ(::chmod(P("target").c_str(), 0444), 0);
    Link("target", "link");
    Link("nowhere", "dangling");
    MakeFolder("folder");

    plat::FileInfo info;
    ASSERT_EQ(plat::Stat(W("link"), info, false), FsError::Ok);
    EXPECT_EQ(info.kind, FileKind::Link);
    EXPECT_FALSE(info.readOnly);

    ASSERT_EQ(plat::Stat(W("link"), info, true), FsError::Ok);
    EXPECT_EQ(info.kind, FileKind::File);
    EXPECT_EQ(info.size, 7);
    EXPECT_TRUE(info.readOnly);
    struct stat st;
    ASSERT_EQ(::stat(P("target").c_str(), &st), 0);
    EXPECT_EQ(info.device, static_cast<uint64_t>(st.st_dev));
    EXPECT_EQ(info.inode, static_cast<uint64_t>(st.st_ino));
    EXPECT_EQ(info.modifiedNs, int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec);

    EXPECT_EQ(plat::Stat(W("dangling"), info, false), FsError::Ok);
    EXPECT_EQ(info.kind, FileKind::Link);
    EXPECT_EQ(plat::Stat(W("dangling"), info, true), FsError::NotFound);
    ASSERT_EQ(plat::Stat(W("folder"), info, false), FsError::Ok);
    EXPECT_EQ(info.kind, FileKind::Directory);
}

TEST(PathToFs, CountsUtf8BytesAgainstPathMaxAndNeverCuts)
{
    struct Case {
        std::u16string path;
        FsError expected;
    };
    const Case cases[] = {
        {u"/" + std::u16string(PATH_MAX - 2, u'a'), FsError::Ok},  // PATH_MAX - 1 bytes + NUL
        {u"/" + std::u16string(PATH_MAX - 1, u'a'), FsError::TooLong},
        {u"/" + std::u16string(PATH_MAX / 2, u'\u00E9'), FsError::TooLong},  // few units, many bytes
        {u"/a\xD800"
         u"b",
         FsError::Other},  // unpaired high surrogate
        {std::u16string(u"/a\0b", 4), FsError::Other},
        {u"", FsError::NotFound},
    };
    for (const Case& c : cases) {
        std::string out = "previous";
        EXPECT_EQ(plat::PathToFs(c.path, out), c.expected) << c.path.size();
        if (c.expected == FsError::Ok)
            EXPECT_EQ(out.size(), c.path.size());
        else
            EXPECT_TRUE(out.empty());
    }
    plat::FileInfo info;
    EXPECT_EQ(plat::Stat(u"/" + std::u16string(PATH_MAX, u'a'), info, true), FsError::TooLong);
    EXPECT_EQ(plat::DeleteTree(u"/" + std::u16string(PATH_MAX, u'a')), FsError::TooLong);
}

TEST_F(FsTest, IsSameFileByTextOrByInode)
{
    WriteBytes(P("a"), "a");
    WriteBytes(P("b"), "b");
    ASSERT_EQ(::link(P("a").c_str(), P("hard").c_str()), 0);
    Link("a", "soft");
    MakeFolder("dir");

    EXPECT_TRUE(plat::IsSameFile(W("a"), W("a")));
    EXPECT_TRUE(plat::IsSameFile(W("a"), W("dir/../a")));
    EXPECT_TRUE(plat::IsSameFile(W("a"), W("./a")));
    EXPECT_TRUE(plat::IsSameFile(W("missing"), W(".//missing")));
    EXPECT_TRUE(plat::IsSameFile(W("a"), W("hard")));
    EXPECT_TRUE(plat::IsSameFile(W("soft"), W("a")));
    EXPECT_FALSE(plat::IsSameFile(W("a"), W("b")));
    EXPECT_FALSE(plat::IsSameFile(W("missing"), W("other")));
    EXPECT_FALSE(plat::IsSameFile(u"", u""));
}

TEST_F(FsTest, ListDirectoryOrdersByCaseFoldThenOrdinal)
{
    for (const char* name : {"b", "A", "a", "B", "\u00E9", "\u00C9", "\u03C9", "\u03A9", "a*"})
        WriteBytes(P(name), "");
    MakeFolder("dir");
    Link("dir", "linked");

    std::vector<plat::DirEntry> entries;
    ASSERT_EQ(plat::ListDirectory(plat::FromFsBytes(root_), entries), FsError::Ok);
    std::vector<std::u16string> names;
    for (const auto& entry : entries)
        names.push_back(entry.name);
    const std::vector<std::u16string> expected = {u"A",      u"a",      u"a*",     u"B",      u"b",     u"dir",
                                                  u"linked", u"\u00C9", u"\u00E9", u"\u03A9", u"\u03C9"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(entries[0].kind, FileKind::File);
    EXPECT_EQ(entries[5].kind, FileKind::Directory);
    EXPECT_EQ(entries[6].kind, FileKind::Link);  // never followed

    EXPECT_EQ(plat::ListDirectory(W("missing"), entries), FsError::NotFound);
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(plat::ListDirectory(W("a"), entries), FsError::NotFound);
}

TEST_F(FsTest, NamesThatAreNotUtf8SurviveTheRoundTrip)
{
    const std::string raw = "x\xFF\xC3(.txt";
    WriteBytes(P(raw), "bytes");
    std::vector<plat::DirEntry> entries;
    ASSERT_EQ(plat::ListDirectory(plat::FromFsBytes(root_), entries), FsError::Ok);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, std::u16string(u"x\xDCFF\xDCC3(.txt"));

    const std::u16string path = plat::FromFsBytes(root_) + u"/" + entries[0].name;
    plat::FileInfo info;
    ASSERT_EQ(plat::Stat(path, info, true), FsError::Ok);
    EXPECT_EQ(info.size, 5);
    ASSERT_EQ(plat::CopyFile(path, W("copy")), FsError::Ok);
    EXPECT_EQ(ReadBytes(P("copy")), "bytes");
    EXPECT_EQ(plat::DeleteFile(path), FsError::Ok);
    EXPECT_FALSE(Exists(P(raw)));
}

TEST_F(FsTest, TempEntriesAreNewPrivateAndDistinct)
{
    const mode_t oldMask = ::umask(0);  // the modes must not depend on the umask
    const std::string ours = P(".trimora-" + std::to_string(::getpid()) + "-");
    std::set<std::u16string> seen;
    for (int i = 0; i < 50; ++i) {
        std::u16string file;
        std::u16string folder;
        ASSERT_EQ(plat::CreateTempFile(plat::FromFsBytes(root_), file), FsError::Ok);
        ASSERT_EQ(plat::CreateTempFolder(plat::FromFsBytes(root_) + u"/", folder), FsError::Ok);
        EXPECT_TRUE(seen.insert(file).second);
        EXPECT_TRUE(seen.insert(folder).second);
        std::string bytes;
        ASSERT_TRUE(plat::ToFsBytes(file, bytes));
        EXPECT_EQ(ModeOf(bytes), 0600u);
        EXPECT_EQ(bytes.size(), ours.size() + 16);
        EXPECT_EQ(bytes.rfind(ours, 0), 0u);
        ASSERT_TRUE(plat::ToFsBytes(folder, bytes));
        plat::FileInfo info;
        ASSERT_EQ(plat::Stat(folder, info, false), FsError::Ok);
        EXPECT_EQ(info.kind, FileKind::Directory);
        EXPECT_EQ(ModeOf(bytes), 0700u);
        EXPECT_EQ(bytes.rfind(ours, 0), 0u);
    }
    ::umask(oldMask);

    std::u16string path;
    EXPECT_EQ(plat::CreateTempFile(W("missing"), path), FsError::NotFound);
    EXPECT_EQ(plat::CreateTempFolder(u"", path), FsError::Other);
    EXPECT_TRUE(path.empty());
}

class TempDirEnv : public FsTest {
protected:
    testsupport::SavedEnv tmpdir_{"TMPDIR"};
};

TEST_F(TempDirEnv, GetTempDirTakesTmpdirOnlyWhenItIsAnAbsoluteFolder)
{
    WriteBytes(P("file"), "");
    ::setenv("TMPDIR", root_.c_str(), 1);
    EXPECT_EQ(plat::GetTempDir(), plat::FromFsBytes(root_ + "/"));
    ::setenv("TMPDIR", (root_ + "/").c_str(), 1);
    EXPECT_EQ(plat::GetTempDir(), plat::FromFsBytes(root_ + "/"));
    ::setenv("TMPDIR", P("file").c_str(), 1);
    EXPECT_EQ(plat::GetTempDir(), u"/tmp/");
    ::setenv("TMPDIR", "relative", 1);
    EXPECT_EQ(plat::GetTempDir(), u"/tmp/");
    ::unsetenv("TMPDIR");
    EXPECT_EQ(plat::GetTempDir(), u"/tmp/");
}

TEST_F(FsTest, CreateDirectoryTellsExistingFromMissingParent)
{
    EXPECT_EQ(plat::CreateDirectory(W("new")), FsError::Ok);
    EXPECT_EQ(plat::CreateDirectory(W("new")), FsError::Exists);
    EXPECT_EQ(plat::CreateDirectory(W("absent/new")), FsError::NotFound);
}

TEST_F(FsTest, CopyFileCopiesBytesModeAndTimeAndReplaces)
{
    WriteBytes(P("source"), std::string("binary\0data", 11));
    ASSERT_EQ(::chmod(P("source").c_str(), 0640), 0);
    const struct timespec times[2] = {{1'000'000'000, 5}, {1'200'000'000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, P("source").c_str(), times, 0), 0);
    WriteBytes(P("target"), "an older and longer content");

    ASSERT_EQ(plat::CopyFile(W("source"), W("target")), FsError::Ok);
    EXPECT_EQ(ReadBytes(P("target")), std::string("binary\0data", 11));
    EXPECT_EQ(ModeOf(P("target")), 0640u);
    plat::FileInfo info;
    ASSERT_EQ(plat::Stat(W("target"), info, true), FsError::Ok);
    EXPECT_EQ(info.modifiedNs, int64_t{1'200'000'000} * 1'000'000'000 + 123456789);

    ASSERT_EQ(plat::CopyFile(W("source"), W("fresh")), FsError::Ok);
    EXPECT_EQ(ReadBytes(P("fresh")), std::string("binary\0data", 11));

    std::vector<plat::DirEntry> entries;  // no temporary file left behind
    ASSERT_EQ(plat::ListDirectory(plat::FromFsBytes(root_), entries), FsError::Ok);
    EXPECT_EQ(entries.size(), 3u);
}

TEST_F(FsTest, CopyFileRefusesReadOnlyTargetsEvenForRoot)
{
    WriteBytes(P("source"), "new");
    WriteBytes(P("locked"), "old");
    ASSERT_EQ(::chmod(P("locked").c_str(), 0444), 0);
    MakeFolder("folder");
    EXPECT_EQ(plat::CopyFile(W("source"), W("locked")), FsError::AccessDenied);
    EXPECT_EQ(ReadBytes(P("locked")), "old");
    EXPECT_EQ(plat::CopyFile(W("source"), W("folder")), FsError::AccessDenied);
}

TEST_F(FsTest, CopyFileOntoTheSameFileNeverTruncatesTheSource)
{
    WriteBytes(P("source"), "precious");
    ASSERT_EQ(::link(P("source").c_str(), P("hard").c_str()), 0);
    Link("source", "soft");
    MakeFolder("dir");
    for (const char* target : {"hard", "soft", "dir/../source", "./source"}) {
        EXPECT_EQ(plat::CopyFile(W("source"), W(target)), FsError::Other) << target;
        EXPECT_EQ(ReadBytes(P("source")), "precious") << target;
    }
    EXPECT_EQ(plat::CopyFile(W("soft"), W("source")), FsError::Other);
    EXPECT_EQ(ReadBytes(P("source")), "precious");
}

TEST_F(FsTest, CopyFileReportsMissingSourceAndFolder)
{
    WriteBytes(P("source"), "x");
    MakeFolder("dir");
    EXPECT_EQ(plat::CopyFile(W("missing"), W("target")), FsError::NotFound);
    EXPECT_EQ(plat::CopyFile(W("source"), W("absent/target")), FsError::NotFound);
    EXPECT_EQ(plat::CopyFile(W("dir"), W("target")), FsError::Other);
    EXPECT_FALSE(Exists(P("target")));
}

TEST_F(FsTest, MoveFileWithoutReplaceKeepsTheTarget)
{
    WriteBytes(P("source"), "moving");
    WriteBytes(P("target"), "protected");
    EXPECT_EQ(plat::MoveFile(W("source"), W("target"), false), FsError::Exists);
    EXPECT_EQ(ReadBytes(P("source")), "moving");
    EXPECT_EQ(ReadBytes(P("target")), "protected");

    ASSERT_EQ(plat::MoveFile(W("source"), W("moved"), false), FsError::Ok);
    EXPECT_FALSE(Exists(P("source")));
    EXPECT_EQ(ReadBytes(P("moved")), "moving");

    MakeFolder("folder");
    WriteBytes(P("folder/inside"), "in");
    ASSERT_EQ(plat::MoveFile(W("folder"), W("renamed"), false), FsError::Ok);
    EXPECT_EQ(ReadBytes(P("renamed/inside")), "in");
    EXPECT_EQ(plat::MoveFile(W("missing"), W("other"), false), FsError::NotFound);
}

TEST_F(FsTest, MoveFileWithReplace)
{
    WriteBytes(P("source"), "new");
    WriteBytes(P("target"), "old");
    ASSERT_EQ(plat::MoveFile(W("source"), W("target"), true), FsError::Ok);
    EXPECT_FALSE(Exists(P("source")));
    EXPECT_EQ(ReadBytes(P("target")), "new");

    WriteBytes(P("source"), "newer");
    ASSERT_EQ(::chmod(P("target").c_str(), 0444), 0);
    EXPECT_EQ(plat::MoveFile(W("source"), W("target"), true), FsError::AccessDenied);
    EXPECT_EQ(ReadBytes(P("source")), "newer");
    EXPECT_EQ(ReadBytes(P("target")), "new");
}

TEST_F(FsTest, MoveFileBetweenLinksOfOneFileIsRefused)
{
    WriteBytes(P("source"), "one");
    ASSERT_EQ(::link(P("source").c_str(), P("hard").c_str()), 0);
    EXPECT_EQ(plat::MoveFile(W("source"), W("hard"), true), FsError::Other);
    EXPECT_EQ(plat::MoveFile(W("source"), W("./source"), true), FsError::Other);
    EXPECT_EQ(ReadBytes(P("source")), "one");
    EXPECT_EQ(ReadBytes(P("hard")), "one");
}

TEST_F(FsTest, MoveFileAcrossFileSystemsCopiesThenRemovesTheSource)
{
    const std::string other = OtherFileSystemFolder();
    if (other.empty())
        GTEST_SKIP() << "no second writable file system at /dev/shm";
    const std::u16string otherW = plat::FromFsBytes(other);

    WriteBytes(P("source"), "travels");
    const struct timespec times[2] = {{1'000'000'000, 0}, {1'100'000'000, 42}};
    ASSERT_EQ(::utimensat(AT_FDCWD, P("source").c_str(), times, 0), 0);
    ASSERT_EQ(plat::MoveFile(W("source"), otherW + u"/moved", false), FsError::Ok);
    EXPECT_FALSE(Exists(P("source")));
    EXPECT_EQ(ReadBytes(other + "/moved"), "travels");
    plat::FileInfo info;
    ASSERT_EQ(plat::Stat(otherW + u"/moved", info, true), FsError::Ok);
    EXPECT_EQ(info.modifiedNs, int64_t{1'100'000'000} * 1'000'000'000 + 42);

    WriteBytes(P("second"), "second");
    EXPECT_EQ(plat::MoveFile(W("second"), otherW + u"/moved", false), FsError::Exists);
    EXPECT_EQ(ReadBytes(P("second")), "second");
    ASSERT_EQ(plat::MoveFile(W("second"), otherW + u"/moved", true), FsError::Ok);
    EXPECT_EQ(ReadBytes(other + "/moved"), "second");
    EXPECT_FALSE(Exists(P("second")));

    MakeFolder("folder");
    EXPECT_EQ(plat::MoveFile(W("folder"), otherW + u"/folder", false), FsError::CrossDevice);
    EXPECT_TRUE(Exists(P("folder")));
}

// A move to another file system that must not replace copies beside the target first: a copy
// cut short, by a kill (SIGXFSZ at the file-size limit) or by a failed write (the signal
// ignored), never leaves a partial file under the target's name, and the source stays whole.
TEST_F(FsTest, MoveAcrossFileSystemsCutShortLeavesNothingAtTheTarget)
{
    const std::string other = OtherFileSystemFolder();
    if (other.empty())
        GTEST_SKIP() << "no second writable file system at /dev/shm";
    const std::string content(1 << 20, 'x');
    WriteBytes(P("source"), content);

    for (const bool killed : {true, false}) {
        SCOPED_TRACE(killed ? "killed in mid-copy" : "write refused in mid-copy");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const struct rlimit limit = {64 * 1024, 64 * 1024};
            ::signal(SIGXFSZ, killed ? SIG_DFL : SIG_IGN);
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ::_exit(3);
            const FsError moved = plat::MoveFile(W("source"), plat::FromFsBytes(other + "/target"), false);
            ::_exit(moved == FsError::Ok ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (killed) {
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
        } else {
            ASSERT_TRUE(WIFEXITED(status)) << status;
            EXPECT_EQ(WEXITSTATUS(status), 1);
        }
        EXPECT_FALSE(Exists(other + "/target"));
        EXPECT_EQ(ReadBytes(P("source")), content);
    }
}

TEST_F(FsTest, DeleteFileEmulatesReadOnlyAndNeverFollowsLinks)
{
    WriteBytes(P("plain"), "");
    WriteBytes(P("locked"), "keep");
    ASSERT_EQ(::chmod(P("locked").c_str(), 0444), 0);
    WriteBytes(P("target"), "kept");
    Link("target", "link");
    MakeFolder("folder");
    WriteBytes(P("a*"), "");
    WriteBytes(P("ab"), "");

    EXPECT_EQ(plat::DeleteFile(W("plain")), FsError::Ok);
    EXPECT_FALSE(Exists(P("plain")));
    EXPECT_EQ(plat::DeleteFile(W("locked")), FsError::AccessDenied);
    EXPECT_EQ(ReadBytes(P("locked")), "keep");
    EXPECT_EQ(plat::DeleteFile(W("link")), FsError::Ok);
    EXPECT_FALSE(Exists(P("link")));
    EXPECT_EQ(ReadBytes(P("target")), "kept");
    EXPECT_EQ(plat::DeleteFile(W("folder")), FsError::Other);
    EXPECT_TRUE(Exists(P("folder")));
    EXPECT_EQ(plat::DeleteFile(W("missing")), FsError::NotFound);
    EXPECT_EQ(plat::DeleteFile(W("a*")), FsError::Ok);
    EXPECT_TRUE(Exists(P("ab")));
}

TEST_F(FsTest, DeleteTreeRemovesLinksButNotWhatTheyPointTo)
{
    MakeFolder("outside");
    WriteBytes(P("outside/keep.txt"), "outside");
    MakeFolder("tree");
    MakeFolder("tree/a");
    MakeFolder("tree/a/b");
    WriteBytes(P("tree/a/b/deep"), "deep");
    WriteBytes(P("tree/locked"), "ro");
    ASSERT_EQ(::chmod(P("tree/locked").c_str(), 0444), 0);
    MakeFolder("tree/closed");
    WriteBytes(P("tree/closed/inside"), "");
    ASSERT_EQ(::chmod(P("tree/closed").c_str(), 0555), 0);
    Link(P("outside"), "tree/folder-link");
    Link(P("outside/keep.txt"), "tree/file-link");

    ASSERT_EQ(plat::DeleteTree(W("tree")), FsError::Ok);
    EXPECT_FALSE(Exists(P("tree")));
    EXPECT_EQ(ReadBytes(P("outside/keep.txt")), "outside");

    Link(P("outside"), "top-link");
    ASSERT_EQ(plat::DeleteTree(W("top-link")), FsError::Ok);
    EXPECT_FALSE(Exists(P("top-link")));
    EXPECT_EQ(ReadBytes(P("outside/keep.txt")), "outside");

    EXPECT_EQ(plat::DeleteTree(W("missing")), FsError::NotFound);
}

// A tree of 1,500 levels, with few descriptors to spare: the whole tree goes all the same.
TEST_F(FsTest, DeleteTreeRemovesATreeOfAnyDepthWithFewDescriptors)
{
    MakeFolder("deep");
    testsupport::MakeDeepChain(P("deep"), "d", 1500);
    {
        const testsupport::LowDescriptorLimit limit(8);
        ASSERT_EQ(plat::DeleteTree(W("deep")), FsError::Ok);
    }
    EXPECT_FALSE(Exists(P("deep")));
}

TEST_F(FsTest, DeleteTreeTakesWildcardCharactersLiterally)
{
    MakeFolder("dir");
    for (const char* name : {"dir/a*", "dir/a?", "dir/ab", "dir/a1"})
        MakeFolder(name);
    WriteBytes(P("dir/a*/inner"), "");
    WriteBytes(P("dir/ab/inner"), "");

    ASSERT_EQ(plat::DeleteTree(W("dir/a*")), FsError::Ok);
    ASSERT_EQ(plat::DeleteTree(W("dir/a?")), FsError::Ok);
    EXPECT_FALSE(Exists(P("dir/a*")));
    EXPECT_FALSE(Exists(P("dir/a?")));
    EXPECT_TRUE(Exists(P("dir/ab/inner")));
    EXPECT_TRUE(Exists(P("dir/a1")));
}

}  // namespace
