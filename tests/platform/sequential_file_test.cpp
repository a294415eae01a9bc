// A source read once from start to end: never through a link, never waiting on a FIFO, and a
// change after the open shows.
#include "platform/sequential_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace {

using plat::FsError;
using plat::SequentialFile;
using testsupport::WriteBytes;

class SequentialFileTest : public testsupport::TempFolderTest {};

TEST_F(SequentialFileTest, ReadsTheWholeFileInFullBlocks)
{
    // Ten thousand bytes are no multiple of the 4096-byte block: two full reads leave 10000 - 8192
    // = 1808 for the third. That short read ends the loop below; a size that is an exact multiple
    // would take one more read, returning 0.
    const std::string content(10000, 'c');
    WriteBytes(P("a.bin"), content);
    SequentialFile file;
    ASSERT_EQ(file.Open(W("a.bin")), FsError::Ok);
    EXPECT_EQ(file.Opened().size, 10000);
    std::vector<char> block(4096);
    std::string read;
    size_t got = 0;
    std::vector<size_t> sizes;
    do {
        ASSERT_EQ(file.Read(block, got), FsError::Ok);
        sizes.push_back(got);
        read.append(block.data(), got);
    } while (got == block.size());
    EXPECT_EQ(read, content);
    EXPECT_EQ(sizes, (std::vector<size_t>{4096, 4096, 1808}));
    EXPECT_TRUE(file.Unchanged());
}

TEST_F(SequentialFileTest, RefusesLinksFoldersAndFifosWithoutWaiting)
{
    WriteBytes(P("a.txt"), "plain");
    // The target is relative to the link's own folder, so the link leads to a readable plain file
    // and only being a link can get it refused.
    ASSERT_EQ(::symlink("a.txt", P("link").c_str()), 0);
    ASSERT_EQ(::mkfifo(P("fifo").c_str(), 0600), 0);
    SequentialFile file;
    EXPECT_EQ(file.Open(W("link")), FsError::Other);
    // Nobody has the FIFO open for writing, so a plain blocking open for reading would hang the
    // test here.
    EXPECT_EQ(file.Open(W("fifo")), FsError::Other);
    EXPECT_EQ(file.Open(plat::FromFsBytes(root_)), FsError::Other);
    EXPECT_EQ(file.Open(W("missing")), FsError::NotFound);
    EXPECT_FALSE(file.IsOpen());
}

TEST_F(SequentialFileTest, AChangeInSizeOrTimeAfterTheOpenShows)
{
    for (const bool grow : {true, false}) {
        WriteBytes(P("a.txt"), "plain");
        SequentialFile file;
        ASSERT_EQ(file.Open(W("a.txt")), FsError::Ok);
        if (grow) {
            // The append takes the size from 5 to 6 bytes.
            const int fd = ::open(P("a.txt").c_str(), O_WRONLY | O_APPEND);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::write(fd, "!", 1), 1);
            ::close(fd);
        } else {
            // UTIME_OMIT keeps the access time; only the modification time moves, while the size
            // stays at 5.
            const struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, P("a.txt").c_str(), times, 0), 0);
        }
        EXPECT_FALSE(file.Unchanged()) << grow;
    }
}

}  // namespace
