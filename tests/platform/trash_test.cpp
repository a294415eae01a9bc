/*
 * Moves files, folders and links to the trash and checks where they land and what is recorded
 * about them. An item arrives under files, and its record under info with .trashinfo added to the
 * same name. The fixture builds a private tree in which data holds the home trash and top plays a
 * second file system, through a replaced mount look-up, so the choice of trash is tested without
 * mounting anything. That look-up outlives a single test, so TearDown has to reset it.
 */
#include "platform/trash.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include <gtest/gtest.h>

#include "platform/trash_test_hooks.h"
#include "platform/utf.h"
#include "support/saved_env.h"
#include "support/temp_folder.h"

namespace {

using plat::FsError;
using testsupport::Exists;
using testsupport::ModeOf;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

// lstat looks at the link itself, so a dangling link counts too; a missing path gives false.
bool IsLink(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A folder that cannot be opened counts as 0, because the failed constructor yields the end
// iterator.
size_t CountEntries(const std::string& folder)
{
    std::error_code ignored;
    size_t count = 0;
    for (auto it = std::filesystem::directory_iterator(folder, ignored); it != std::filesystem::directory_iterator();
         ++it)
        ++count;
    return count;
}

// A private HOME and XDG_DATA_HOME, and a mount look-up that treats root/top as the top of a
// second file system and everything else as one mount whose top is root.
class TrashTest : public testsupport::TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function; without this check
        // the folders would be made under a root that may not exist.
        if (HasFatalFailure())
            return;
        // The data folder is not made here, so the first move to the home trash has to create the
        // whole path.
        ASSERT_EQ(::mkdir(P("home").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(P("docs").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(P("top").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(P("top/dir").c_str(), 0755), 0);
        ::setenv("HOME", P("home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", P("data").c_str(), 1);
        // Copied into locals and captured by value, because the look-up is called after SetUp has
        // returned.
        const std::string top = P("top");
        const std::string root = root_;
        plat::SetMountPointLookupForTests([top, root](const std::string& path) {
            // The slash in the prefix keeps a sibling such as top2 from counting as part of top.
            const bool onTop = path == top || path.rfind(top + "/", 0) == 0;
            return onTop ? top : root;
        });
    }
    void TearDown() override
    {
        plat::SetMountPointLookupForTests({});
        TempFolderTest::TearDown();
    }

    // Takes a path inside the trash: files/notes gives data/Trash/files/notes under the root.
    std::string HomeTrash(std::string_view name) const { return P("data/Trash/") + std::string(name); }
    std::string TopTrash() const { return P("top/.Trash-") + std::to_string(::getuid()); }

    // Members are constructed before SetUp changes the variables and destroyed after TearDown.
    testsupport::SavedEnv home_{"HOME"};
    testsupport::SavedEnv dataHome_{"XDG_DATA_HOME"};
};

void ExpectInfo(const std::string& infoFile, const std::string& encodedPath)
{
    const std::string text = ReadBytes(infoFile);
    // regex_match has to cover the whole text, so an extra line or a missing final newline fails.
    // The date is checked for its shape only; the path is captured and compared exactly.
    const std::regex shape("\\[Trash Info\\]\nPath=([^\n]*)\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(text, match, shape)) << infoFile << ":\n" << text;
    EXPECT_EQ(match[1].str(), encodedPath);
}

TEST_F(TrashTest, FileArrivesInHomeTrashWithItsInfo)
{
    WriteBytes(P("docs/my file \u00E9.txt"), "content");
    ASSERT_EQ(plat::MoveToTrash(W("docs/my file \u00E9.txt")), FsError::Ok);
    EXPECT_FALSE(Exists(P("docs/my file \u00E9.txt")));
    EXPECT_EQ(ReadBytes(HomeTrash("files/my file \u00E9.txt")), "content");
    ExpectInfo(HomeTrash("info/my file \u00E9.txt.trashinfo"), P("docs/my%20file%20%C3%A9.txt"));
    EXPECT_EQ(ModeOf(P("data/Trash")), 0700u);
    EXPECT_EQ(ModeOf(HomeTrash("info")), 0700u);
}

TEST_F(TrashTest, SameNameGetsADistinctTrashName)
{
    ASSERT_EQ(::mkdir(P("data").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(P("data/Trash").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(HomeTrash("files").c_str(), 0700), 0);
    // This name is taken in files but free in info. A choice made by looking at info alone would
    // let the rename replace the orphan.
    WriteBytes(HomeTrash("files/notes"), "orphan without info");
    for (const char* content : {"first", "second", "third"}) {
        WriteBytes(P("docs/report.pdf"), content);
        ASSERT_EQ(plat::MoveToTrash(W("docs/report.pdf")), FsError::Ok) << content;
    }
    WriteBytes(P("docs/notes"), "notes");
    ASSERT_EQ(plat::MoveToTrash(W("docs/notes")), FsError::Ok);

    EXPECT_EQ(ReadBytes(HomeTrash("files/report.pdf")), "first");
    // The number goes before the extension; notes has none, so there it goes at the end.
    EXPECT_EQ(ReadBytes(HomeTrash("files/report 2.pdf")), "second");
    EXPECT_EQ(ReadBytes(HomeTrash("files/report 3.pdf")), "third");
    // The record keeps the original path, without the number added to the trash name.
    ExpectInfo(HomeTrash("info/report 3.pdf.trashinfo"), P("docs/report.pdf"));
    EXPECT_EQ(ReadBytes(HomeTrash("files/notes")), "orphan without info");
    EXPECT_EQ(ReadBytes(HomeTrash("files/notes 2")), "notes");
    EXPECT_TRUE(Exists(HomeTrash("info/notes 2.trashinfo")));
}

TEST_F(TrashTest, FoldersAndLinksAreTrashedWhole)
{
    ASSERT_EQ(::mkdir(P("docs/folder").c_str(), 0755), 0);
    WriteBytes(P("docs/folder/inner"), "inner");
    WriteBytes(P("docs/target"), "target");
    ASSERT_EQ(::symlink(P("docs/target").c_str(), P("docs/link").c_str()), 0);

    // The trailing slash must not reach the trash name or the recorded path, which both end in
    // plain folder.
    ASSERT_EQ(plat::MoveToTrash(W("docs/folder/")), FsError::Ok);
    ASSERT_EQ(plat::MoveToTrash(W("docs/link")), FsError::Ok);
    EXPECT_EQ(ReadBytes(HomeTrash("files/folder/inner")), "inner");
    ExpectInfo(HomeTrash("info/folder.trashinfo"), P("docs/folder"));
    EXPECT_TRUE(IsLink(HomeTrash("files/link")));
    EXPECT_EQ(ReadBytes(P("docs/target")), "target");
    EXPECT_EQ(plat::MoveToTrash(W("docs/missing")), FsError::NotFound);
}

TEST_F(TrashTest, AnotherMountUsesTheTrashAtItsTop)
{
    WriteBytes(P("top/dir/away.txt"), "away");
    ASSERT_EQ(plat::MoveToTrash(W("top/dir/away.txt")), FsError::Ok);
    EXPECT_FALSE(Exists(P("top/dir/away.txt")));
    EXPECT_EQ(ReadBytes(TopTrash() + "/files/away.txt"), "away");
    // The recorded path is the full one here too, not one relative to the top of the mount.
    ExpectInfo(TopTrash() + "/info/away.txt.trashinfo", P("top/dir/away.txt"));
    EXPECT_EQ(ModeOf(TopTrash()), 0700u);
    EXPECT_FALSE(Exists(P("data/Trash")));  // the home trash is not for this mount
}

TEST_F(TrashTest, AStickySharedTrashAtTheTopIsPreferred)
{
    ASSERT_EQ(::mkdir(P("top/.Trash").c_str(), 0777), 0);
    // The umask cuts the mode given to mkdir, so chmod sets the wanted bits, sticky bit included.
    ASSERT_EQ(::chmod(P("top/.Trash").c_str(), 01777), 0);
    WriteBytes(P("top/dir/shared.txt"), "shared");
    ASSERT_EQ(plat::MoveToTrash(W("top/dir/shared.txt")), FsError::Ok);
    // Inside the shared folder each user has a folder named by the bare uid; .Trash-uid at the top
    // is only the fallback and is not made here.
    const std::string own = P("top/.Trash/") + std::to_string(::getuid());
    EXPECT_EQ(ReadBytes(own + "/files/shared.txt"), "shared");
    EXPECT_TRUE(Exists(own + "/info/shared.txt.trashinfo"));
    EXPECT_FALSE(Exists(TopTrash()));
}

TEST_F(TrashTest, AnUnsafeSharedTrashIsPassedOver)
{
    // The link case points at a folder that is itself sticky, so being a link is the only ground
    // for passing it over.
    ASSERT_EQ(::mkdir(P("sticky").c_str(), 0777), 0);
    ASSERT_EQ(::chmod(P("sticky").c_str(), 01777), 0);
    struct Case {
        const char* what;
        bool asLink;  // else a folder without the sticky bit
    };
    for (const Case c : {Case{"not sticky", false}, Case{"a link", true}}) {
        std::error_code ignored;
        // Clears the previous round's entry. On a link remove_all deletes the link, not the folder
        // behind it.
        std::filesystem::remove_all(P("top/.Trash"), ignored);
        if (c.asLink)
            ASSERT_EQ(::symlink(P("sticky").c_str(), P("top/.Trash").c_str()), 0);
        else
            ASSERT_EQ(::mkdir(P("top/.Trash").c_str(), 0777), 0);
        // chmod follows links: in the link case it sets the sticky folder's mode again, otherwise
        // it gives the new folder 0777 whatever the umask.
        ASSERT_EQ(::chmod(P("top/.Trash").c_str(), c.asLink ? 01777 : 0777), 0);

        WriteBytes(P("top/dir/file"), c.what);
        ASSERT_EQ(plat::MoveToTrash(W("top/dir/file")), FsError::Ok) << c.what;
        EXPECT_EQ(CountEntries(P("sticky")), 0u) << c.what;
        EXPECT_FALSE(Exists(P("top/.Trash/") + std::to_string(::getuid()))) << c.what;
    }
    EXPECT_EQ(ReadBytes(TopTrash() + "/files/file"), "not sticky");
    // Both rounds fall back to the same .Trash-uid folder, so the second file named file becomes
    // file 2.
    EXPECT_EQ(ReadBytes(TopTrash() + "/files/file 2"), "a link");
}

TEST_F(TrashTest, WithoutAUsableTrashTheFileStays)
{
    // Another mount whose .Trash-$uid cannot be a folder.
    WriteBytes(TopTrash(), "in the way");
    WriteBytes(P("top/dir/kept.txt"), "kept");
    EXPECT_NE(plat::MoveToTrash(W("top/dir/kept.txt")), FsError::Ok);
    EXPECT_EQ(ReadBytes(P("top/dir/kept.txt")), "kept");

    // The home trash's own mount, with a home trash that cannot be made: never a trash at the top.
    WriteBytes(P("blocker"), "");
    ::setenv("XDG_DATA_HOME", P("blocker/data").c_str(), 1);
    // The blocker is a plain file, so no folder can be made below it. The look-up puts docs and
    // the data path on the same mount, whose top is the root; the last check shows that no trash
    // was made there.
    WriteBytes(P("docs/kept.txt"), "kept");
    EXPECT_NE(plat::MoveToTrash(W("docs/kept.txt")), FsError::Ok);
    EXPECT_EQ(ReadBytes(P("docs/kept.txt")), "kept");
    EXPECT_FALSE(Exists(P(".Trash-") + std::to_string(::getuid())));
}

TEST_F(TrashTest, AFailedRenameTakesItsInfoFileBack)
{
    // Trashing one file first creates the trash, so the next move gets as far as its rename, which
    // the system refuses because a folder cannot go below itself.
    WriteBytes(P("docs/first"), "");
    ASSERT_EQ(plat::MoveToTrash(W("docs/first")), FsError::Ok);
    // The folder that holds the trash cannot move into it.
    EXPECT_NE(plat::MoveToTrash(W("data")), FsError::Ok);
    EXPECT_TRUE(Exists(HomeTrash("files/first")));
    EXPECT_FALSE(Exists(HomeTrash("info/data.trashinfo")));
    // The one record left is that of first.
    EXPECT_EQ(CountEntries(HomeTrash("info")), 1u);
}

TEST_F(TrashTest, TheRealMountTableFindsTheHomeTrash)
{
    // Drops the look-up from SetUp so that the system's own mounts are asked. The file and the
    // trash lie in the same temporary tree, so the home trash is expected wherever that tree is
    // mounted.
    plat::SetMountPointLookupForTests({});
    WriteBytes(P("docs/real"), "real");
    ASSERT_EQ(plat::MoveToTrash(W("docs/real")), FsError::Ok);
    EXPECT_EQ(ReadBytes(HomeTrash("files/real")), "real");
}

}  // namespace
