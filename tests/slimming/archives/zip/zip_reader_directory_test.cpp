// The central directory is what the reader walks, from the offset to the size the end record
// (or the Zip64 end record) states: a count that says otherwise, as a writer without Zip64
// leaves it past 65,535 entries, does not decide how many entries there are; bytes before the
// archive (a self-extractor's program) are allowed for; a directory that does not hold what its
// records state is damaged, never over a limit. Python's zipfile reads each fixture first, to
// show what the archive holds.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/slimming/archives/zip/archive_limits_test_hooks.h"
#include "engine/slimming/archives/zip/zip_reader.h"
#include "slimming/support/file_tree.h"
#include "slimming/support/zip_fixture.h"
#include "slimming/support/zip_validators.h"
#include "support/temp_folder.h"

namespace {

using testsupport::WriteBytes;
using zipfixture::Entry;

// How many entries Python's zipfile finds in zip; -1 when it refuses the archive.
int PythonEntryCount(const std::string& zip)
{
    const std::optional<std::string> count = ziptest::PythonReading(zip, "len(z.infolist())");
    return count ? std::stoi(*count) : -1;
}

std::vector<Entry> Texts(int count)
{
    std::vector<Entry> entries;
    for (int i = 0; i < count; ++i)
        entries.push_back(Entry{.name = "t" + std::to_string(i) + ".txt", .data = "text " + std::to_string(i)});
    return entries;
}

// The offset and size fields of the classic end record moved by the given amounts.
std::string WithDirectoryMoved(std::string zip, int64_t offsetBy, int64_t sizeBy)
{
    const size_t end = zip.size() - 22;
    std::string fields;
    zipfixture::PutU32(fields, static_cast<uint32_t>(zipfixture::U32(zip, end + 12) + sizeBy));
    zipfixture::PutU32(fields, static_cast<uint32_t>(zipfixture::U32(zip, end + 16) + offsetBy));
    zip.replace(end + 12, 8, fields);
    return zip;
}

const std::string kSelfExtractor = "#!/bin/sh\nexec unzip \"$0\"\n" + std::string(2000, '#') + "\n";

struct DirectoryCase {
    const char* name;
    std::string (*build)();
    HRESULT result;
    size_t files = 0;  // written on success; what Python finds too (it refuses every failing case)
};

void PrintTo(const DirectoryCase& c, std::ostream* out) { *out << c.name; }

class ZipReaderDirectory : public testsupport::TempFolderTest, public ::testing::WithParamInterface<DirectoryCase> {};

TEST_P(ZipReaderDirectory, IsWalkedToItsStatedSize)
{
    SKIP_WITHOUT_PYTHON();
    const DirectoryCase& c = GetParam();
    WriteBytes(P("in.zip"), c.build());
    EXPECT_EQ(PythonEntryCount(P("in.zip")), c.result == S_OK ? static_cast<int>(c.files) : -1);
    std::filesystem::create_directory(P("out"));

    ZipExtractSummary summary;
    EXPECT_EQ(ExtractZip(W("in.zip"), W("out"), {}, &summary), c.result);

    if (c.result == S_OK) {
        EXPECT_EQ(summary.files, c.files);
        EXPECT_EQ(testsupport::ReadTree(P("out")).size(), c.files);
    } else {
        EXPECT_TRUE(testsupport::ReadTree(P("out")).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    EndRecords, ZipReaderDirectory,
    ::testing::Values(
        DirectoryCase{"CountSaysOneOfThree", [] { return zipfixture::WithCount(zipfixture::BuildZip(Texts(3)), 1); },
                      S_OK, 3},
        DirectoryCase{"CountSaysMoreThanItHolds",
                      [] { return zipfixture::WithCount(zipfixture::BuildZip(Texts(3)), 5); }, S_OK, 3},
        DirectoryCase{"CountOf65535WithoutZip64",
                      [] { return zipfixture::WithCount(zipfixture::BuildZip(Texts(2)), 0xFFFF); }, S_OK, 2},
        DirectoryCase{"Zip64RecordSaysOneOfTwo",
                      [] { return zipfixture::WithZip64End(zipfixture::BuildZip(Texts(2)), 1); }, S_OK, 2},
        DirectoryCase{"Zip64WithBytesBeforeIt",
                      [] { return kSelfExtractor + zipfixture::WithZip64End(zipfixture::BuildZip(Texts(2)), 2); }, S_OK,
                      2},
        // minizip, missing the Zip64 record there, took the classic count: 65,535.
        DirectoryCase{"Zip64WithBytesBeforeItAndAClassicDirectory",
                      [] { return kSelfExtractor + zipfixture::WithZip64End(zipfixture::BuildZip(Texts(2)), 2, true); },
                      S_OK, 2},
        DirectoryCase{"ClassicWithBytesBeforeIt", [] { return kSelfExtractor + zipfixture::BuildZip(Texts(2)); }, S_OK,
                      2},
        DirectoryCase{"Zip64MarkersWithoutTheRecord",
                      [] {
                          std::string zip = zipfixture::WithZip64End(zipfixture::BuildZip(Texts(2)), 2);
                          return zip.erase(zip.size() - 22 - 76, 76);
                      },
                      TRIMORA_E_ARCHIVE_DAMAGED},
        DirectoryCase{"SizeCutsTheLastHeader", [] { return WithDirectoryMoved(zipfixture::BuildZip(Texts(3)), 0, -1); },
                      TRIMORA_E_ARCHIVE_DAMAGED},
        DirectoryCase{"SizeAndOffsetReachIntoTheData",
                      [] { return WithDirectoryMoved(zipfixture::BuildZip(Texts(3)), -10, 10); },
                      TRIMORA_E_ARCHIVE_DAMAGED},
        DirectoryCase{"EndRecordCutShort",
                      [] {
                          std::string zip = zipfixture::BuildZip(Texts(2));
                          return zip.substr(0, zip.size() - 5);
                      },
                      TRIMORA_E_ARCHIVE_DAMAGED}),
    [](const auto& test) { return std::string(test.param.name); });

class ZipReaderEntryCountTest : public testsupport::TempFolderTest {
protected:
    void TearDown() override
    {
        SetArchiveLimitsForTests(nullptr);
        TempFolderTest::TearDown();
    }
};

// 65,540 entries written without Zip64: the count wraps to 4. The archive is over the limit on
// entries, never read as 4 entries; allowed more, every entry is read.
TEST_F(ZipReaderEntryCountTest, AWrappedCountIsNotTheNumberOfEntries)
{
    SKIP_WITHOUT_PYTHON();
    std::vector<Entry> entries;
    for (int i = 0; i < 65540; ++i)
        entries.push_back(Entry{.name = "e" + std::to_string(i), .data = "", .method = 0});
    const std::string zip = zipfixture::BuildZip(entries);
    ASSERT_EQ(zipfixture::U16(zip, zip.size() - 22 + 10), 4);
    WriteBytes(P("in.zip"), zip);
    EXPECT_EQ(PythonEntryCount(P("in.zip")), 65540);
    std::filesystem::create_directory(P("out"));

    EXPECT_EQ(ExtractZip(W("in.zip"), W("out"), {}), TRIMORA_E_ARCHIVE_LIMIT);
    EXPECT_TRUE(testsupport::ReadTree(P("out")).empty());

    const ArchiveLimits more{.maxEntries = 70000};
    SetArchiveLimitsForTests(&more);
    ZipExtractSummary summary;
    EXPECT_EQ(ExtractZip(W("in.zip"), W("out"), {}, &summary), S_OK);
    EXPECT_EQ(summary.files, 65540u);
}

}  // namespace
