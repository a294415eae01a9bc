// Temporaries remove themselves with whatever was put at their name unless they were committed
// into place or released; a commit is the atomic replacement's last step.
#include "platform/temp_entry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/atomic_replace.h"
#include "platform/fs_bytes.h"
#include "platform/temp_names.h"
#include "support/temp_folder.h"

namespace {

using plat::FsError;
using testsupport::Exists;
using testsupport::ModeOf;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

class TempEntryTest : public testsupport::TempFolderTest {
protected:
    size_t EntryCount() const
    {
        // Counts direct entries only: hidden names and lock files are included, the contents of
        // subfolders are not.
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(root_), {}));
    }
};

TEST_F(TempEntryTest, AFileOrFolderGoesWithWhateverWasPutThere)
{
    std::string file;
    std::string folder;
    {
        plat::TempFile temp;
        ASSERT_EQ(temp.Create(root_), FsError::Ok);
        file = temp.FsPath();
        // TempNameOwner takes the bare name, so the folder part is cut off after the last slash.
        EXPECT_EQ(plat::TempNameOwner(file.substr(file.rfind('/') + 1)), ::getpid());
        EXPECT_EQ(ModeOf(file), 0600u);
        ASSERT_EQ(temp.CloseDescriptor(), FsError::Ok);
        // What a writer may leave: a read-only file in place of the one made.
        ASSERT_EQ(::unlink(file.c_str()), 0);
        WriteBytes(file, "partial");
        // Mode 0444 does not stop the removal: unlinking needs write permission on the folder, not
        // on the file.
        ASSERT_EQ(::chmod(file.c_str(), 0444), 0);

        plat::TempFolder made;
        ASSERT_EQ(made.Create(plat::FromFsBytes(root_)), FsError::Ok);
        folder = made.FsPath();
        EXPECT_EQ(ModeOf(folder), 0700u);
        ASSERT_EQ(::mkdir((folder + "/inner").c_str(), 0700), 0);
        WriteBytes(folder + "/inner/page", "work");
        EXPECT_TRUE(Exists(folder + ".lock"));  // held while the folder is in use
        // The three are the file, the folder and the folder's lock; inner and its page lie one
        // level down.
        EXPECT_EQ(EntryCount(), 3u);
    }
    EXPECT_FALSE(Exists(file));
    EXPECT_FALSE(Exists(folder));
    // Zero also proves that the lock file went with its folder.
    EXPECT_EQ(EntryCount(), 0u);
}

TEST_F(TempEntryTest, AReleasedNameStays)
{
    std::string file;
    std::string folder;
    {
        plat::TempFile temp;
        ASSERT_EQ(temp.Create(root_), FsError::Ok);
        file = temp.FsPath();
        // Called while the object still owns the name; the end of the scope then leaves the file
        // alone.
        temp.Release();
        plat::TempFolder made;
        ASSERT_EQ(made.Create(root_), FsError::Ok);
        folder = made.FsPath();
        made.Release();
    }
    EXPECT_TRUE(Exists(file));
    EXPECT_TRUE(Exists(folder));
    EXPECT_FALSE(Exists(folder + ".lock"));  // the caller's folder: judged by its age
}

TEST_F(TempEntryTest, CommitRenamesIntoPlaceWithTheModeAndNeverReplacesUnasked)
{
    WriteBytes(P("taken"), "someone else's");
    {
        plat::TempFile temp;
        ASSERT_EQ(temp.Create(root_), FsError::Ok);
        ASSERT_TRUE(plat::WriteAll(temp.Descriptor(), "new"));
        // With false as the third argument an existing target is refused. The refusal does not use
        // up the temporary: the same object, with its content, is committed to a free name next.
        EXPECT_EQ(temp.Commit(P("taken"), 0644, false, nullptr), FsError::Exists);
        EXPECT_EQ(ReadBytes(P("taken")), "someone else's");
        ASSERT_EQ(temp.Commit(P("fresh"), 0640, false, nullptr), FsError::Ok);
        // After a successful commit the object holds nothing, so its destructor cannot remove the
        // file just put in place.
        EXPECT_TRUE(temp.Empty());
    }
    EXPECT_EQ(ReadBytes(P("fresh")), "new");
    EXPECT_EQ(ModeOf(P("fresh")), 0640u);
    // Only taken and fresh remain; the temporary's own name was renamed away.
    EXPECT_EQ(EntryCount(), 2u);
}

TEST_F(TempEntryTest, CommitKeepsATargetThatIsNoLongerTheExpectedFile)
{
    WriteBytes(P("doc"), "as read");
    struct stat st;
    ASSERT_EQ(::stat(P("doc").c_str(), &st), 0);
    // The identity is taken before the swap below, as a program would note it when reading the
    // document.
    const plat::FileIdentity read = plat::IdentityOfStat(st);
    // The second file is made while the first still exists, so the two cannot share an inode
    // number; the rename then puts the new inode under the old name.
    WriteBytes(P("newer"), "saved meanwhile");
    ASSERT_EQ(::rename(P("newer").c_str(), P("doc").c_str()), 0);
    {
        plat::TempFile temp;
        ASSERT_EQ(temp.Create(root_), FsError::Ok);
        ASSERT_TRUE(plat::WriteAll(temp.Descriptor(), "slimmed"));
        // Replacing is allowed here, yet the identity passed in no longer matches what lies at the
        // name, so the commit reports Changed.
        EXPECT_EQ(temp.Commit(P("doc"), 0600, true, &read), FsError::Changed);
    }
    EXPECT_EQ(ReadBytes(P("doc")), "saved meanwhile");
    EXPECT_EQ(EntryCount(), 1u);
}

// A replacement whose content cannot be written leaves the target and no temporary.
TEST_F(TempEntryTest, AFailedFillLeavesTheTargetAsItWas)
{
    WriteBytes(P("doc"), "original");
    // The callback fills the temporary through its descriptor. Its error stops the replacement and
    // comes back as the result, though some bytes had already been written.
    const FsError failed = plat::ReplaceAtomically(P("doc"), 0600, true, nullptr, [](int fd) {
        plat::WriteAll(fd, "half");
        return FsError::Other;
    });
    EXPECT_EQ(failed, FsError::Other);
    EXPECT_EQ(ReadBytes(P("doc")), "original");
    EXPECT_EQ(EntryCount(), 1u);
}

}  // namespace
