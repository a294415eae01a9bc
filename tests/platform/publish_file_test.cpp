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

}  // namespace
