// The writer and then the reader give back the tree: the same bytes, the same empty folders,
// and modification times either kept at the two-second steps of DOS time or, for packages
// without times, all at 1 January 1980 00:00 local time.
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/slimming/archives/zip/dos_date_time.h"
#include "engine/slimming/archives/zip/zip_reader.h"
#include "engine/slimming/archives/zip/zip_writer.h"
#include "slimming/support/file_tree.h"
#include "support/saved_env.h"
#include "support/temp_folder.h"

namespace {

using testsupport::ModifiedSeconds;
using testsupport::ReadTree;

// Times in a zone without daylight saving, so that every expectation is plain arithmetic.
class ZipRoundTripTest : public testsupport::TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        ::setenv("TZ", "Asia/Tokyo", 1);
        ::tzset();
    }
    void TearDown() override
    {
        savedTz_.reset();
        ::tzset();
        TempFolderTest::TearDown();
    }

    void SetTime(const std::string& name, int64_t seconds)
    {
        const struct timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, P(name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << name;
    }

    std::unique_ptr<testsupport::SavedEnv> savedTz_ = std::make_unique<testsupport::SavedEnv>("TZ");
};

// 2021-06-15 12:34:57 in Tokyo (UTC+9): odd seconds, kept as 12:34:56.
constexpr int64_t kOddSecond = 1623728097;

void WriteSampleTree(const std::string& root)
{
    testsupport::WriteTree(root,
                           {{"report.txt", testsupport::Text(200000)},
                            {"empty.bin", ""},
                            {"noise.bin", testsupport::Noise(2u << 20)},
                            {"資料/報告書.txt", "日本語"},
                            {"deep/er/est/leaf.txt", "leaf"}},
                           {"empty folder", "deep/empty"});
}

TEST_F(ZipRoundTripTest, BytesFoldersAndTimesSurviveAtTwoSecondSteps)
{
    WriteSampleTree(P("tree"));
    const std::vector<std::string> names = {
        "report.txt", "empty.bin", "noise.bin", "資料/報告書.txt", "deep/er/est/leaf.txt", "empty folder",
        "deep/empty", "資料",      "deep"};
    for (size_t i = 0; i < names.size(); ++i)
        SetTime("tree/" + names[i], kOddSecond + static_cast<int64_t>(i) * 86401);
    ASSERT_EQ(WriteZipOfFolder(W("tree"), W("out.zip"), ZipWriteOptions{.folderEntries = true, .fileTimes = true}),
              S_OK);
    ASSERT_EQ(::mkdir(P("back").c_str(), 0700), 0);
    ZipExtractSummary summary;
    ASSERT_EQ(ExtractZip(W("out.zip"), W("back"), ZipExtractOptions{}, &summary), S_OK);

    EXPECT_EQ(ReadTree(P("back")), ReadTree(P("tree")));
    EXPECT_EQ(summary.files, 5u);
    EXPECT_EQ(summary.folders, 6u);  // every folder of the tree has its entry
    EXPECT_EQ(summary.skipped, 0u);
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const int64_t written = kOddSecond + static_cast<int64_t>(i) * 86401;
        EXPECT_EQ(ModifiedSeconds(P("back/" + names[i])), written - written % 2);
    }
}

TEST_F(ZipRoundTripTest, WithoutTimesEveryEntryIsDatedTheFirstOfJanuary1980)
{
    WriteSampleTree(P("tree"));
    ASSERT_EQ(WriteZipOfFolder(W("tree"), W("out.zip"), ZipWriteOptions{.folderEntries = false, .fileTimes = false}),
              S_OK);
    ASSERT_EQ(::mkdir(P("back").c_str(), 0700), 0);
    ASSERT_EQ(ExtractZip(W("out.zip"), W("back"), ZipExtractOptions{}), S_OK);
    // No folder entries: only the folders that hold files come back.
    std::map<std::string, std::string> expected = ReadTree(P("tree"));
    expected.erase("empty folder/");
    expected.erase("deep/empty/");
    EXPECT_EQ(ReadTree(P("back")), expected);
    const int64_t midnight1980Tokyo = 315500400;  // 1979-12-31 15:00 UTC
    for (const auto& [name, content] : expected) {
        if (name.back() == '/')
            continue;
        SCOPED_TRACE(name);
        EXPECT_EQ(ModifiedSeconds(P("back/" + name)), midnight1980Tokyo);
    }
}

struct DosCase {
    const char* label;
    int64_t unixSeconds;
    DosDateTime dos;
};

TEST_F(ZipRoundTripTest, DosTimesAreLocalClampedAndInTwoSecondSteps)
{
    const std::vector<DosCase> toDos = {
        {"before 1980", 0, kDosEpoch},
        {"the first second of 1980", 315500400, kDosEpoch},
        {"odd seconds round down", kOddSecond, {.time = 12 << 11 | 34 << 5 | 28, .date = 41 << 9 | 6 << 5 | 15}},
        {"the last of 2107", 4354786798, {.time = 23 << 11 | 59 << 5 | 29, .date = 127 << 9 | 12 << 5 | 31}},
        {"after 2107", 5000000000, {.time = 23 << 11 | 59 << 5 | 29, .date = 127 << 9 | 12 << 5 | 31}},
    };
    for (const DosCase& c : toDos) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(DosDateTimeOfUnixTime(c.unixSeconds), c.dos);
    }
    const std::vector<DosCase> fromDos = {
        {"a plain date", kOddSecond - 1, {.time = 12 << 11 | 34 << 5 | 28, .date = 41 << 9 | 6 << 5 | 15}},
        {"29 February of a leap year", 951750000, {.time = 0, .date = 20 << 9 | 2 << 5 | 29}},
        {"month 0", 315500400, {.time = 0, .date = 20 << 9 | 0 << 5 | 1}},
        {"month 13", 315500400, {.time = 0, .date = 20 << 9 | 13 << 5 | 1}},
        {"day 0", 315500400, {.time = 0, .date = 20 << 9 | 1 << 5 | 0}},
        {"30 February", 315500400, {.time = 0, .date = 20 << 9 | 2 << 5 | 30}},
        {"hour 24", 315500400, {.time = 24 << 11, .date = 20 << 9 | 1 << 5 | 1}},
        {"minute 60", 315500400, {.time = 60 << 5, .date = 20 << 9 | 1 << 5 | 1}},
        {"seconds field 30", 315500400, {.time = 30, .date = 20 << 9 | 1 << 5 | 1}},
    };
    for (const DosCase& c : fromDos) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(UnixTimeOfDosDateTime(c.dos), c.unixSeconds);
    }
}

}  // namespace
