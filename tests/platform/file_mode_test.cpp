// The permission bits of an existing file, which a replacement keeps.
#include "platform/file_mode.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace {

class FileModeTest : public testsupport::TempFolderTest {};

TEST_F(FileModeTest, AnswersTheBitsOfWhatThePathNames)
{
    testsupport::WriteBytes(P("a.txt"), "plain");
    ASSERT_EQ(::chmod(P("a.txt").c_str(), 0640), 0);
    ASSERT_EQ(::symlink("a.txt", P("link").c_str()), 0);
    uint32_t mode = 0;
    EXPECT_EQ(plat::PermissionBitsOf(W("a.txt"), mode), plat::FsError::Ok);
    EXPECT_EQ(mode, 0640u);
    EXPECT_EQ(plat::PermissionBitsOf(W("link"), mode), plat::FsError::Ok);
    EXPECT_EQ(mode, 0640u);
    EXPECT_EQ(plat::PermissionBitsOf(W("missing"), mode), plat::FsError::NotFound);
}

}  // namespace
