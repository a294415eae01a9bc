// Files and folders made below a folder by relative names never land outside it: links in the
// tree are neither followed nor replaced, files are created exclusively, and the modes are
// the private ones whatever the umask.
#include "platform/confined_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace {

using plat::ConfinedFile;
using plat::ConfinedFolder;
using plat::FsError;
using testsupport::Exists;
using testsupport::ModeOf;
using testsupport::ReadBytes;
using testsupport::WriteBytes;
using Path = std::vector<std::string>;

class ConfinedFolderTest : public testsupport::TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        ASSERT_EQ(::mkdir(P("dest").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(P("outside").c_str(), 0700), 0);
        WriteBytes(P("outside/target"), "untouched");
        ASSERT_EQ(folder_.Open(W("dest")), FsError::Ok);
    }

    FsError Create(const Path& path, std::string_view content, bool replace = false)
    {
        ConfinedFile file;
        const FsError created = folder_.CreateFile(path, replace, file);
        if (created != FsError::Ok)
            return created;
        if (const FsError written = file.Write(content); written != FsError::Ok)
            return written;
        return file.Close();
    }

    ConfinedFolder folder_;
};

TEST_F(ConfinedFolderTest, MakesFilesAndTheirFoldersWithPrivateModesWhateverTheUmask)
{
    const mode_t previous = ::umask(0277);
    const FsError created = Create({"a", "b", "c.txt"}, "content");
    const FsError folders = folder_.CreateFolders(Path{"x", "y"});
    ::umask(previous);
    ASSERT_EQ(created, FsError::Ok);
    ASSERT_EQ(folders, FsError::Ok);
    EXPECT_EQ(ReadBytes(P("dest/a/b/c.txt")), "content");
    EXPECT_EQ(ModeOf(P("dest/a/b/c.txt")), 0600u);
    EXPECT_EQ(ModeOf(P("dest/a")), 0700u);
    EXPECT_EQ(ModeOf(P("dest/x/y")), 0700u);
    EXPECT_EQ(folder_.CreateFolders(Path{"x", "y"}), FsError::Ok);  // already there
}

TEST_F(ConfinedFolderTest, LinksInTheTreeAreNeverFollowedNorReplaced)
{
    ASSERT_EQ(::symlink(P("outside").c_str(), P("dest/folderLink").c_str()), 0);
    ASSERT_EQ(::symlink(P("outside/target").c_str(), P("dest/fileLink").c_str()), 0);
    EXPECT_EQ(Create({"folderLink", "escaped.txt"}, "evil"), FsError::Exists);
    EXPECT_EQ(folder_.CreateFolders(Path{"folderLink", "sub"}), FsError::Exists);
    EXPECT_EQ(Create({"fileLink"}, "evil"), FsError::Exists);
    EXPECT_EQ(Create({"fileLink"}, "evil", true), FsError::Exists);
    EXPECT_EQ(folder_.SetModifiedTime(Path{"folderLink", "target"}, 1000000000), FsError::Exists);
    struct stat target;
    ASSERT_EQ(::stat(P("outside/target").c_str(), &target), 0);
    EXPECT_EQ(folder_.SetModifiedTime(Path{"fileLink"}, 1000000000), FsError::Ok);  // the link's own time
    struct stat after;
    ASSERT_EQ(::stat(P("outside/target").c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, target.st_mtim.tv_sec);
    EXPECT_EQ(ReadBytes(P("outside/target")), "untouched");
    EXPECT_FALSE(Exists(P("outside/escaped.txt")));
    EXPECT_FALSE(Exists(P("outside/sub")));
}

TEST_F(ConfinedFolderTest, FilesAreExclusiveUnlessAnEarlierRegularFileIsReplaced)
{
    ASSERT_EQ(Create({"same.txt"}, "first"), FsError::Ok);
    EXPECT_EQ(Create({"same.txt"}, "second"), FsError::Exists);
    EXPECT_EQ(Create({"same.txt"}, "second", true), FsError::Ok);
    EXPECT_EQ(ReadBytes(P("dest/same.txt")), "second");
    // A folder is never replaced by a file, nor a file taken for a folder.
    ASSERT_EQ(folder_.CreateFolders(Path{"folder"}), FsError::Ok);
    EXPECT_EQ(Create({"folder"}, "file", true), FsError::Exists);
    EXPECT_EQ(Create({"same.txt", "under"}, "x"), FsError::Exists);
    EXPECT_EQ(folder_.CreateFolders(Path{"same.txt"}), FsError::Exists);
}

TEST_F(ConfinedFolderTest, RefusesComponentsThatAreNoPlainNames)
{
    for (const Path& path :
         {Path{}, Path{".."}, Path{"a", ".."}, Path{"."}, Path{""}, Path{"a/b"}, Path{std::string("a\0b", 3)}}) {
        EXPECT_EQ(Create(path, "x"), FsError::Other);
        EXPECT_EQ(folder_.CreateFolders(path), FsError::Other);
    }
    EXPECT_TRUE(std::filesystem::is_empty(P("dest")));
}

TEST_F(ConfinedFolderTest, SetsModificationTimesAndReportsNameLimits)
{
    ASSERT_EQ(Create({"a", "file.txt"}, "x"), FsError::Ok);
    EXPECT_EQ(folder_.SetModifiedTime(Path{"a", "file.txt"}, 1234567890), FsError::Ok);
    EXPECT_EQ(folder_.SetModifiedTime(Path{"a"}, 1234567000), FsError::Ok);
    struct stat st;
    ASSERT_EQ(::stat(P("dest/a/file.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1234567890);
    ASSERT_EQ(::stat(P("dest/a").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1234567000);
    EXPECT_EQ(folder_.SetModifiedTime(Path{"missing"}, 1), FsError::NotFound);
    EXPECT_GE(folder_.NameMax(), 255u);
    EXPECT_EQ(Create({std::string(folder_.NameMax() + 1, 'n')}, "x"), FsError::TooLong);
    ConfinedFolder missing;
    EXPECT_EQ(missing.Open(W("no such folder")), FsError::NotFound);
}

}  // namespace
