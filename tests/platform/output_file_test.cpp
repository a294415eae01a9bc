#include "platform/output_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/temp_folder.h"

namespace {

using testsupport::ReadBytes;
using testsupport::TempFolderTest;
using testsupport::WriteBytes;

class OutputFileTest : public TempFolderTest {};

// Small writes, a write larger than the buffer and empty writes come out in order; an existing
// file is only emptied by Truncate.
TEST_F(OutputFileTest, WritesEverythingInOrder)
{
    WriteBytes(P("out.bin"), "old contents");
    plat::OutputFile out;
    ASSERT_EQ(out.Open(W("out.bin")), plat::FsError::Ok);
    EXPECT_EQ(ReadBytes(P("out.bin")), "old contents");
    ASSERT_TRUE(out.Truncate());
    const std::string large(3u << 20, 'L');
    std::string expected;
    for (const std::string& piece : {std::string("head"), std::string(), large, std::string("tail")}) {
        EXPECT_TRUE(out.Write(piece));
        expected += piece;
    }
    EXPECT_EQ(out.Written(), expected.size());
    ASSERT_TRUE(out.Finish());
    EXPECT_EQ(ReadBytes(P("out.bin")), expected);
    EXPECT_FALSE(out.Write("after"));
}

// Bytes written again land where they were, whether they were flushed already or still wait in
// the buffer; a range not all written is refused and changes nothing.
TEST_F(OutputFileTest, RewritesWrittenBytesInPlace)
{
    plat::OutputFile out;
    ASSERT_EQ(out.Open(W("out.bin")), plat::FsError::Ok);
    std::string expected = "head" + std::string(3u << 20, 'L') + "tail";
    ASSERT_TRUE(out.Write(expected));
    ASSERT_TRUE(out.Write("more"));
    expected += "more";
    EXPECT_TRUE(out.Rewrite(expected.size() - 4, "MORE"));  // still buffered
    EXPECT_TRUE(out.Rewrite(0, "HEAD"));  // flushed
    EXPECT_FALSE(out.Rewrite(expected.size() - 2, "past"));
    EXPECT_FALSE(out.Rewrite(expected.size() + 1, ""));
    ASSERT_TRUE(out.Finish());
    expected.replace(0, 4, "HEAD");
    expected.replace(expected.size() - 4, 4, "MORE");
    EXPECT_EQ(ReadBytes(P("out.bin")), expected);
}

TEST_F(OutputFileTest, KnowsItsOwnFileUnderOtherNamesAndRefusesFolders)
{
    WriteBytes(P("a.bin"), "a");
    WriteBytes(P("b.bin"), "b");
    ASSERT_EQ(::link(P("a.bin").c_str(), P("hard.bin").c_str()), 0);
    plat::OutputFile out;
    ASSERT_EQ(out.Open(W("a.bin")), plat::FsError::Ok);
    EXPECT_TRUE(out.IsSameFileAs(W("hard.bin")));
    EXPECT_FALSE(out.IsSameFileAs(W("b.bin")));
    EXPECT_FALSE(out.IsSameFileAs(W("missing.bin")));

    plat::OutputFile folder;
    EXPECT_NE(folder.Open(W("")), plat::FsError::Ok);
    EXPECT_EQ(plat::OutputFile().Open(W("missing/x.bin")), plat::FsError::NotFound);
}

}  // namespace
