// The room left on a file system, as statvfs reports it for an unprivileged writer.
#include "platform/free_space.h"

#include <sys/statvfs.h>

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace {

class FreeSpaceTest : public testsupport::TempFolderTest {};

TEST_F(FreeSpaceTest, IsTheAvailableBlocksOfTheFileSystemHoldingThePath)
{
    uint64_t free = 0;
    ASSERT_EQ(plat::FreeSpaceOf(plat::FromFsBytes(root_), free), plat::FsError::Ok);
    struct statvfs info;
    ASSERT_EQ(::statvfs(root_.c_str(), &info), 0);
    const uint64_t expected = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
    // Other processes write meanwhile: the same within a few megabytes.
    EXPECT_NEAR(static_cast<double>(free), static_cast<double>(expected), 64.0 * (1 << 20));
    EXPECT_GT(free, 0u);
    EXPECT_EQ(plat::FreeSpaceOf(W("missing"), free), plat::FsError::NotFound);
}

}  // namespace
