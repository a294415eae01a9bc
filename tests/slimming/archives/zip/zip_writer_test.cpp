// What the writer packs and what it refuses: trees of every shape accepted by other readers,
// sources that change while they are read (a stored one also between its two reads), the limits
// of the classic format, the longest comments as the check after a repack reads them, links,
// cancel.
// A refused archive never reaches its target: the temporary goes and the target stays.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/foundation/failure_reason.h"
#include "engine/slimming/archives/zip/zip_check.h"
#include "engine/slimming/archives/zip/zip_entry_look.h"
#include "engine/slimming/archives/zip/zip_writer.h"
#include "engine/slimming/archives/zip/zip_writer_test_hooks.h"
#include "slimming/support/file_tree.h"
#include "slimming/support/zip_fixture.h"
#include "slimming/support/zip_validators.h"
#include "support/temp_folder.h"

namespace {

using testsupport::Exists;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

class ZipWriterTest : public testsupport::TempFolderTest {
protected:
    void TearDown() override
    {
        SetZipWriterBlockHookForTests({});
        TempFolderTest::TearDown();
    }

    // The names in root itself (not below): the archive, its target and any temporary.
    std::vector<std::string> TopLevelNames() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(root_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // A refused archive: the code, the target as it was, no temporary left beside it.
    void ExpectRefused(HRESULT result, HRESULT expected)
    {
        EXPECT_EQ(result, expected);
        EXPECT_EQ(ReadBytes(P("out.zip")), "the previous archive");
        EXPECT_EQ(TopLevelNames(), (std::vector<std::string>{"out.zip", "tree"}));
    }
};

struct TreeCase {
    const char* name = "";
    testsupport::TreeFiles files{};
    std::vector<std::string> folders{};
    bool folderEntries = true;
    int generated = 0;  // this many more small files below "many/"
};

class ZipWriterTrees : public testsupport::TempFolderTest, public ::testing::WithParamInterface<TreeCase> {};

TEST_P(ZipWriterTrees, AreAcceptedByOtherReaders)
{
    SKIP_WITHOUT_ZIP_VALIDATORS();
    const TreeCase& c = GetParam();
    testsupport::TreeFiles files = c.files;
    for (int i = 0; i < c.generated; ++i)
        files.emplace_back("many/f" + std::to_string(10000 + i) + ".txt", "file " + std::to_string(i) + "\n");
    testsupport::WriteTree(P("tree"), files, c.folders);
    ASSERT_EQ(WriteZipOfFolder(W("tree"), W("out.zip"), ZipWriteOptions{.folderEntries = c.folderEntries}), S_OK);
    const std::vector<std::string> complaints = ziptest::ValidatorComplaints(P("out.zip"), P("tree"), c.folderEntries);
    EXPECT_TRUE(complaints.empty()) << ::testing::PrintToString(complaints);
}

INSTANTIATE_TEST_SUITE_P(
    ZipShapes, ZipWriterTrees,
    ::testing::Values(
        TreeCase{
            .name = "EmptyFiles", .files = {{"a.txt", ""}, {"b/c.txt", ""}, {"b/d/e.bin", ""}}, .folderEntries = false},
        TreeCase{.name = "EmptyFolders", .files = {{"keep.txt", "kept"}}, .folders = {"empty", "deep/er/est"}},
        TreeCase{.name = "AThousandEntries", .files = {{"index.txt", "see many/"}}, .generated = 1000},
        TreeCase{.name = "JapaneseNames",
                 .files = {{"資料/報告書.txt", "日本語のテキスト"},
                           {"ｶﾀｶﾅ.txt", "half-width"},
                           {"表.txt", "0x5C trail byte"}}},
        TreeCase{.name = "Accents", .files = {{"café.txt", "au lait"}, {"crème brûlée/naïve.txt", "sucre"}}},
        TreeCase{.name = "Emoji", .files = {{"😀.txt", "smile"}, {"🎉/🚀 launch.txt", "lift-off"}}}),
    [](const ::testing::TestParamInfo<TreeCase>& test) { return std::string(test.param.name); });

#ifndef TRIMORA_SANITIZED_TREE
TEST_F(ZipWriterTest, A300MegabyteIncompressibleFileIsAcceptedByOtherReaders)
{
    SKIP_WITHOUT_ZIP_VALIDATORS();
    testsupport::WriteTree(P("tree"), {{"noise.bin", testsupport::Noise(300u << 20)}, {"small.txt", "beside it"}});
    ASSERT_EQ(WriteZipOfFolder(W("tree"), W("out.zip"), ZipWriteOptions{}), S_OK);
    const std::vector<std::string> complaints = ziptest::ValidatorComplaints(P("out.zip"), P("tree"), true);
    EXPECT_TRUE(complaints.empty()) << ::testing::PrintToString(complaints);
}
#endif

struct ChangeCase {
    const char* label;
    void (*change)(const std::string& path);
};

TEST_F(ZipWriterTest, ASourceThatChangesWhileItIsReadRefusesTheArchive)
{
    const std::vector<ChangeCase> cases = {
        {"grows",
         [](const std::string& path) {
             const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(::write(fd, "more", 4), 4);
             ::close(fd);
         }},
        {"shrinks", [](const std::string& path) { ASSERT_EQ(::truncate(path.c_str(), 1 << 20), 0); }},
        {"is rewritten in place",
         [](const std::string& path) {
             const int fd = ::open(path.c_str(), O_WRONLY);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(::pwrite(fd, "X", 1, 0), 1);
             const struct timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
             ASSERT_EQ(::futimens(fd, later), 0);
             ::close(fd);
         }},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove_all(P("tree"));
        testsupport::WriteTree(P("tree"), {{"a.txt", "first"}, {"big.bin", testsupport::Noise(3u << 20)}});
        WriteBytes(P("out.zip"), "the previous archive");
        const std::string big = P("tree/big.bin");
        bool changed = false;
        SetZipWriterBlockHookForTests([&](std::u16string_view source, uint64_t bytesRead) {
            if (!changed && source == plat::FromFsBytes(big) && bytesRead > 0) {
                changed = true;
                c.change(big);
            }
        });
        ExpectRefused(WriteZipOfFolder(W("tree"), W("out.zip"), ZipWriteOptions{}), E_FAIL);
        EXPECT_TRUE(changed);
    }
}

// A stored entry's CRC is read before its local header is written; a source that changes while
// it is copied after that ends the archive.
TEST_F(ZipWriterTest, AStoredSourceThatChangesWhileItIsCopiedEndsTheArchive)
{
    testsupport::WriteTree(P("tree"), {{"big.bin", testsupport::Noise(3u << 20)}});
    WriteBytes(P("out.zip"), "");
    const std::string big = P("tree/big.bin");
    uint64_t last = 0;
    int passes = 0;
    SetZipWriterBlockHookForTests([&](std::u16string_view, uint64_t bytesRead) {
        passes += bytesRead < last || passes == 0 ? 1 : 0;
        last = bytesRead;
        if (passes == 2) {
            ASSERT_EQ(::truncate(big.c_str(), 1 << 20), 0);
            passes = 3;
        }
    });
    ZipEntryLook look;
    look.storedName = "big.bin";
    look.method = 0;
    ZipWriter writer(ZipWriteOptions{});
    ASSERT_EQ(writer.Begin(W("out.zip")), S_OK);
    EXPECT_EQ(writer.AddFileAs(W("tree/big.bin"), look), E_FAIL);
    EXPECT_EQ(passes, 3);
    EXPECT_EQ(writer.Finish(), E_FAIL);
}

// minizip looks for the end record in the last 65,535 bytes only; the check still reads an
// archive with the longest comments, and refuses one whose comment is not what its end record
// states.
TEST_F(ZipWriterTest, TheLongestCommentsPassTheCheckAndOtherReaders)
{
    for (const size_t length : {size_t{65513}, size_t{65514}, size_t{65535}}) {
        SCOPED_TRACE(length);
        testsupport::WriteTree(P("tree"), {{"a.txt", "first"}});
        WriteBytes(P("out.zip"), "");
        ZipWriter writer(ZipWriteOptions{});
        ASSERT_EQ(writer.Begin(W("out.zip")), S_OK);
        ASSERT_EQ(writer.AddFile(W("tree/a.txt"), "a.txt"), S_OK);
        ASSERT_EQ(writer.SetComment(std::string(length, 'c')), S_OK);
        ASSERT_EQ(writer.Finish(), S_OK);

        EXPECT_EQ(CheckZipArchive(W("out.zip")), S_OK);
        if (!ziptest::kPython.empty()) {
            EXPECT_EQ(ziptest::PythonReading(P("out.zip"), "len(z.comment), z.read('a.txt')"),
                      std::to_string(length) + " b'first'");
        }
        WriteBytes(P("longer.zip"), ReadBytes(P("out.zip")) + "!");
        EXPECT_EQ(CheckZipArchive(W("longer.zip")), E_FAIL);
    }
}

TEST_F(ZipWriterTest, TheLastEntryTheClassicFormatHoldsIsWrittenAndOneMoreIsRefused)
{
    // 65,534 entries fit; the 65,535th would need Zip64.
    ASSERT_EQ(::mkdir(P("tree").c_str(), 0700), 0);
    for (int i = 0; i < 65534; ++i) {
        const int fd = ::open(P("tree/" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    ASSERT_EQ(WriteZipOfFolder(W("tree"), W("out.zip"), ZipWriteOptions{.fileTimes = false}), S_OK);
    const std::string zip = ReadBytes(P("out.zip"));
    ASSERT_GE(zip.size(), 22u);
    EXPECT_EQ(zipfixture::U16(zip, zip.size() - 22 + 8), 65534);

    WriteBytes(P("out.zip"), "the previous archive");
    WriteBytes(P("tree/one more"), "");
    FailureReasonScope why;
    ExpectRefused(WriteZipOfFolder(W("tree"), W("out.zip"), ZipWriteOptions{.fileTimes = false}),
                  TRIMORA_E_ARCHIVE_LIMIT);
    EXPECT_EQ(why.Take(), u"the repacked archive would hold more than 65,534 entries, which it is not written beyond");
}

TEST_F(ZipWriterTest, ASourceOfFourGigabytesIsRefusedBeforeItsDataIsRead)
{
    for (const int64_t size : {int64_t{0xFFFFFFFF}, int64_t{1} << 32}) {
        SCOPED_TRACE(size);
        std::filesystem::remove_all(P("tree"));
        testsupport::WriteTree(P("tree"), {{"a.txt", "small"}});
        WriteBytes(P("out.zip"), "the previous archive");
        const int fd = ::open(P("tree/huge.bin").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, size), 0);  // sparse: nothing is stored
        ::close(fd);
        std::vector<std::u16string> read;
        SetZipWriterBlockHookForTests([&](std::u16string_view source, uint64_t) { read.emplace_back(source); });
        FailureReasonScope why;
        ExpectRefused(WriteZipOfFolder(W("tree"), W("out.zip"), ZipWriteOptions{}), TRIMORA_E_ARCHIVE_LIMIT);
        EXPECT_EQ(why.Take(), plat::FromFsBytes(kZipTooLargeReason));
        EXPECT_EQ(read, std::vector<std::u16string>{W("tree/a.txt")});
    }
}

TEST_F(ZipWriterTest, LinksAndSpecialFilesAnywhereInTheTreeAreRefused)
{
    struct Case {
        const char* label;
        const char* linkTarget;  // a link at tree/sub/odd, or a FIFO when null
    };
    for (const Case& c : {Case{"a link to a file", "../a.txt"}, Case{"a link to a folder", "/tmp"},
                          Case{"a dangling link", "nowhere"}, Case{"a FIFO", nullptr}}) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove_all(P("tree"));
        testsupport::WriteTree(P("tree"), {{"a.txt", "plain"}, {"sub/b.txt", "plain"}});
        WriteBytes(P("out.zip"), "the previous archive");
        if (c.linkTarget)
            ASSERT_EQ(::symlink(c.linkTarget, P("tree/sub/odd").c_str()), 0);
        else
            ASSERT_EQ(::mkfifo(P("tree/sub/odd").c_str(), 0600), 0);
        ExpectRefused(WriteZipOfFolder(W("tree"), W("out.zip"), ZipWriteOptions{}), E_FAIL);
    }
}

TEST_F(ZipWriterTest, AddFileRefusesLinksAndNamesTheFormatOrAReaderCannotTakeBack)
{
    WriteBytes(P("a.txt"), "plain");
    ASSERT_EQ(::symlink("a.txt", P("link").c_str()), 0);
    ZipWriter writer(ZipWriteOptions{});
    WriteBytes(P("out.zip"), "");
    ASSERT_EQ(writer.Begin(W("out.zip")), S_OK);
    EXPECT_EQ(writer.AddFile(W("link"), "link"), E_FAIL);
    EXPECT_EQ(writer.AddFile(W("missing"), "missing"), E_FAIL);
    for (const std::string& name :
         {std::string(), std::string("/abs"), std::string("a/../b"), std::string("./a"), std::string("a//b"),
          std::string("a/"), std::string("dir\\file"), std::string("bad\x01"), std::string("C:x"),
          std::string("\xff.txt"), std::string(65536, 'n')}) {
        SCOPED_TRACE(name.substr(0, 20));
        EXPECT_EQ(writer.AddFile(W("a.txt"), name), E_FAIL);
    }
    EXPECT_EQ(writer.AddFolder("folder", {}), E_FAIL);  // a folder's name ends with "/"
    // Refusals before anything was written leave the archive usable.
    EXPECT_EQ(writer.AddFile(W("a.txt"), "a.txt"), S_OK);
    EXPECT_EQ(writer.EntryCount(), 1u);
    EXPECT_EQ(writer.Finish(), S_OK);
    SKIP_WITHOUT_PYTHON();
    testsupport::WriteTree(P("expected"), {{"a.txt", "plain"}});
    const corpus::ToolRun run = corpus::RunTool(
        {ziptest::kPython, "-c", ziptest::kPythonCompare, P("out.zip"), P("expected"), "0"}, std::chrono::seconds(60));
    EXPECT_TRUE(run.ExitedWith(0)) << run.Describe();
}

TEST_F(ZipWriterTest, TheArchiveBeingWrittenIntoTheTreeItPacksIsLeftOut)
{
    testsupport::WriteTree(P("tree"), {{"a.txt", "plain"}});
    ASSERT_EQ(WriteZipOfFolder(W("tree"), W("tree/self.zip"), ZipWriteOptions{}), S_OK);
    SKIP_WITHOUT_PYTHON();
    const corpus::ToolRun run =
        corpus::RunTool({ziptest::kPython, "-c", "import sys, zipfile; print(zipfile.ZipFile(sys.argv[1]).namelist())",
                         P("tree/self.zip")},
                        std::chrono::seconds(60));
    EXPECT_EQ(run.out, "['a.txt']\n") << run.Describe();
}

TEST_F(ZipWriterTest, CancelStopsBeforeAnEntryOrBetweenBlocks)
{
    testsupport::WriteTree(P("tree"), {{"a.txt", "plain"}, {"big.bin", testsupport::Noise(3u << 20)}});
    CancelFlag cancel{0};
    WriteBytes(P("out.zip"), "the previous archive");
    cancel = 1;
    ExpectRefused(WriteZipOfFolder(W("tree"), W("out.zip"), ZipWriteOptions{.cancel = &cancel}), E_ABORT);

    cancel = 0;
    SetZipWriterBlockHookForTests([&](std::u16string_view, uint64_t bytesRead) {
        if (bytesRead >= (1u << 20))
            cancel = 1;
    });
    ExpectRefused(WriteZipOfFolder(W("tree"), W("out.zip"), ZipWriteOptions{.cancel = &cancel}), E_ABORT);
}

TEST_F(ZipWriterTest, AFailedEntryAfterDataWasWrittenEndsTheArchive)
{
    testsupport::WriteTree(P("tree"), {{"big.bin", testsupport::Noise(3u << 20)}});
    WriteBytes(P("out.zip"), "");
    ZipWriter writer(ZipWriteOptions{});
    ASSERT_EQ(writer.Begin(W("out.zip")), S_OK);
    SetZipWriterBlockHookForTests([&](std::u16string_view, uint64_t) { ::truncate(P("tree/big.bin").c_str(), 10); });
    EXPECT_EQ(writer.AddFile(W("tree/big.bin"), "big.bin"), E_FAIL);
    SetZipWriterBlockHookForTests({});
    EXPECT_EQ(writer.AddFile(W("tree/big.bin"), "again.bin"), E_FAIL);
    EXPECT_EQ(writer.Finish(), E_FAIL);
}

TEST_F(ZipWriterTest, AnExistingTargetKeepsItsPermissions)
{
    testsupport::WriteTree(P("tree"), {{"a.txt", "plain"}});
    WriteBytes(P("out.zip"), "the previous archive");
    ASSERT_EQ(::chmod(P("out.zip").c_str(), 0640), 0);
    ASSERT_EQ(WriteZipOfFolder(W("tree"), W("out.zip"), ZipWriteOptions{}), S_OK);
    EXPECT_EQ(testsupport::ModeOf(P("out.zip")), 0640u);
    ASSERT_EQ(WriteZipOfFolder(W("tree"), W("new.zip"), ZipWriteOptions{}), S_OK);
    EXPECT_EQ(testsupport::ModeOf(P("new.zip")), 0644u);
    EXPECT_FALSE(Exists(P("missing.zip")));
    EXPECT_EQ(WriteZipOfFolder(W("no such folder"), W("missing.zip"), ZipWriteOptions{}), E_FAIL);
    EXPECT_FALSE(Exists(P("missing.zip")));
}

}  // namespace
