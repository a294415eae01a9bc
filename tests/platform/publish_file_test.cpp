#include <limits.h>
#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/fs.h"
#include "support/temp_folder.h"

namespace {

using plat::FsError;
using testsupport::Exists;
using testsupport::ModeOf;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

class PublishFileTest : public testsupport::TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        WriteBytes(P("result"), "slimmed");
        WriteBytes(P("original"), "original bytes");
        ASSERT_EQ(::chmod(P("original").c_str(), 0640), 0);
    }

    // Nothing but the files the test made: no temporary file is left behind.
    size_t EntryCount() const
    {
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(root_), {}));
    }
};

TEST_F(PublishFileTest, ReplacesTheTargetWithTheResultAndTheOriginalsMode)
{
    ASSERT_EQ(plat::PublishFile(W("result"), W("original"), true, W("original")), FsError::Ok);
    EXPECT_EQ(ReadBytes(P("original")), "slimmed");
    EXPECT_EQ(ModeOf(P("original")), 0640u);
    EXPECT_EQ(ReadBytes(P("result")), "slimmed");  // the result is copied, not moved
    EXPECT_EQ(EntryCount(), 2u);
}

TEST_F(PublishFileTest, NewTargetTakesTheModeOfTheModeSource)
{
    ASSERT_EQ(plat::PublishFile(W("result"), W("new"), false, W("original")), FsError::Ok);
    EXPECT_EQ(ReadBytes(P("new")), "slimmed");
    EXPECT_EQ(ModeOf(P("new")), 0640u);
}

TEST_F(PublishFileTest, WithoutModeSourceTheTargetStaysPrivate)
{
    ASSERT_EQ(plat::PublishFile(W("result"), W("new"), false, W("missing")), FsError::Ok);
    EXPECT_EQ(ModeOf(P("new")), 0600u);
}

TEST_F(PublishFileTest, WithoutReplaceAnExistingTargetIsKept)
{
    WriteBytes(P("other"), "someone else's");
    EXPECT_EQ(plat::PublishFile(W("result"), W("other"), false, W("original")), FsError::Exists);
    EXPECT_EQ(ReadBytes(P("other")), "someone else's");
    EXPECT_EQ(EntryCount(), 3u);
}

TEST_F(PublishFileTest, ReadOnlyOrFolderTargetIsAccessDeniedAndUntouched)
{
    ASSERT_EQ(::chmod(P("original").c_str(), 0444), 0);
    EXPECT_EQ(plat::PublishFile(W("result"), W("original"), true, W("original")), FsError::AccessDenied);
    EXPECT_EQ(ReadBytes(P("original")), "original bytes");

    ASSERT_EQ(::mkdir(P("folder").c_str(), 0755), 0);
    EXPECT_EQ(plat::PublishFile(W("result"), W("folder"), true, W("original")), FsError::AccessDenied);
    EXPECT_EQ(EntryCount(), 3u);
}

TEST_F(PublishFileTest, FailuresLeaveTheTargetUntouched)
{
    EXPECT_NE(plat::PublishFile(W("missing"), W("original"), true, W("original")), FsError::Ok);
    EXPECT_EQ(plat::PublishFile(W("original"), W("original"), true, W("original")), FsError::Other);
    EXPECT_NE(plat::PublishFile(W("result"), W("no-folder/target"), true, W("original")), FsError::Ok);
    EXPECT_EQ(ReadBytes(P("original")), "original bytes");
    EXPECT_FALSE(Exists(P("no-folder")));
    EXPECT_EQ(EntryCount(), 2u);
}

ino_t InodeOf(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The result itself becomes the target: renamed, not copied, with the original's mode.
TEST_F(PublishFileTest, PlaceResultRenamesTheResultIntoPlace)
{
    const ino_t result = InodeOf(P("result"));
    ASSERT_EQ(plat::PlaceResult(W("result"), W("original"), true, W("original"), nullptr), FsError::Ok);
    EXPECT_EQ(ReadBytes(P("original")), "slimmed");
    EXPECT_EQ(InodeOf(P("original")), result);
    EXPECT_EQ(ModeOf(P("original")), 0640u);
    EXPECT_FALSE(Exists(P("result")));
    EXPECT_EQ(EntryCount(), 1u);

    WriteBytes(P("result"), "again");
    WriteBytes(P("other"), "someone else's");
    EXPECT_EQ(plat::PlaceResult(W("result"), W("other"), false, W("original"), nullptr), FsError::Exists);
    EXPECT_EQ(ReadBytes(P("other")), "someone else's");
    ASSERT_EQ(::chmod(P("other").c_str(), 0444), 0);
    EXPECT_EQ(plat::PlaceResult(W("result"), W("other"), true, W("original"), nullptr), FsError::AccessDenied);
    EXPECT_EQ(ReadBytes(P("other")), "someone else's");
    EXPECT_EQ(ReadBytes(P("result")), "again");
}

// Over a target that is no longer the file that was read, nothing is replaced: another file
// saved under its name, or the same file rewritten.
TEST_F(PublishFileTest, PlaceResultKeepsATargetThatChanged)
{
    plat::FileIdentity read;
    ASSERT_EQ(plat::IdentityOf(W("original"), read), FsError::Ok);
    EXPECT_EQ(read.size, 14);
    plat::FileIdentity again;
    ASSERT_EQ(plat::IdentityOf(W("original"), again), FsError::Ok);
    EXPECT_EQ(again, read);

    WriteBytes(P("saving"), "newer bytes");
    ASSERT_EQ(::rename(P("saving").c_str(), P("original").c_str()), 0);
    EXPECT_EQ(plat::PlaceResult(W("result"), W("original"), true, W("original"), &read), FsError::Changed);
    EXPECT_EQ(ReadBytes(P("original")), "newer bytes");
    EXPECT_EQ(ReadBytes(P("result")), "slimmed");  // the caller's to remove

    ASSERT_EQ(plat::IdentityOf(W("original"), read), FsError::Ok);
    WriteBytes(P("original"), "rewritten in place");
    EXPECT_EQ(plat::PlaceResult(W("result"), W("original"), true, W("original"), &read), FsError::Changed);
    EXPECT_EQ(ReadBytes(P("original")), "rewritten in place");
    ASSERT_EQ(::unlink(P("original").c_str()), 0);
    EXPECT_EQ(plat::PlaceResult(W("result"), W("original"), true, W("original"), &read), FsError::Changed);
    EXPECT_FALSE(Exists(P("original")));
    EXPECT_EQ(EntryCount(), 1u);

    WriteBytes(P("original"), "original bytes");
    ASSERT_EQ(plat::IdentityOf(W("original"), read), FsError::Ok);
    EXPECT_EQ(plat::PlaceResult(W("result"), W("original"), true, W("original"), &read), FsError::Ok);
    EXPECT_EQ(ReadBytes(P("original")), "slimmed");
}

TEST_F(PublishFileTest, NamesTooLongForTheFileSystemAreTooLong)
{
    EXPECT_EQ(plat::CheckNameFits(W(std::string(NAME_MAX, 'n'))), FsError::Ok);
    EXPECT_EQ(plat::CheckNameFits(W(std::string(NAME_MAX + 1, 'n'))), FsError::TooLong);
    EXPECT_EQ(plat::CheckNameFits(u"/" + std::u16string(PATH_MAX, u'p') + u"/a"), FsError::TooLong);
    EXPECT_EQ(plat::CheckNameFits(W("missing-folder/" + std::string(NAME_MAX + 1, 'n'))), FsError::TooLong);
    EXPECT_EQ(plat::CheckNameFits(W("missing-folder/a")), FsError::Ok);
    WriteBytes(P("result"), "slimmed");
    EXPECT_EQ(plat::PlaceResult(W("result"), W(std::string(NAME_MAX + 1, 'n')), false, W("original"), nullptr),
              FsError::TooLong);
    EXPECT_EQ(EntryCount(), 2u);
}

}  // namespace
