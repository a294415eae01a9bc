// Entries whose sizes sit in the Zip64 extended-information field (as Info-ZIP writes with
// -fz): their 64-bit values are taken from it, and the data is checked against them. A Zip64
// archive with bytes before it, as a self-extractor has, reads as unzip reads it. The other
// blocks of an extra field are kept whole but for a malformed rest, and a Unicode path field
// belongs to a name only by its version and CRC.
#include <filesystem>

#include <gtest/gtest.h>

#include "engine/slimming/archives/zip/zip64_extra.h"
#include "engine/slimming/archives/zip/zip_extra_field.h"
#include "engine/slimming/archives/zip/zip_reader.h"
#include "slimming/support/file_tree.h"
#include "slimming/support/zip_fixture.h"
#include "slimming/support/zip_validators.h"
#include "support/temp_folder.h"

namespace {

std::string Field(uint16_t id, const std::string& data)
{
    std::string out;
    out.push_back(static_cast<char>(id & 0xFF));
    out.push_back(static_cast<char>(id >> 8));
    out.push_back(static_cast<char>(data.size() & 0xFF));
    out.push_back(static_cast<char>(data.size() >> 8));
    return out + data;
}

std::string U64(uint64_t value)
{
    std::string out;
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return out;
}

constexpr uint64_t kOnes = 0xFFFFFFFF;

struct ExtraCase {
    const char* name;
    std::string extra;
    Zip64Values classic;
    bool ok;
    Zip64Values wanted;  // when ok
};

void PrintTo(const ExtraCase& c, std::ostream* out) { *out << c.name; }

class Zip64ExtraTest : public ::testing::TestWithParam<ExtraCase> {};

TEST_P(Zip64ExtraTest, TakesTheFieldsThatHoldAllOnes)
{
    const ExtraCase& c = GetParam();
    Zip64Values values = c.classic;
    EXPECT_EQ(ApplyZip64Extra(c.extra, values), c.ok);
    const Zip64Values expected = c.ok ? c.wanted : c.classic;
    EXPECT_EQ(values.uncompressedSize, expected.uncompressedSize);
    EXPECT_EQ(values.compressedSize, expected.compressedSize);
    EXPECT_EQ(values.localHeaderOffset, expected.localHeaderOffset);
}

const std::string kTimestamp = Field(0x5455, std::string(5, 'x'));

INSTANTIATE_TEST_SUITE_P(
    Zip64Extras, Zip64ExtraTest,
    ::testing::Values(
        ExtraCase{"NothingAsked", "", {5, 3}, true, {5, 3}},
        ExtraCase{"UncompressedAfterAnotherField", kTimestamp + Field(1, U64(5770)), {kOnes, 5635}, true, {5770, 5635}},
        ExtraCase{"BothInTheirOrder", Field(1, U64(7) + U64(9)), {kOnes, kOnes}, true, {7, 9}},
        ExtraCase{"AllThreeInTheirOrder", Field(1, U64(7) + U64(9) + U64(11)), {kOnes, kOnes, kOnes}, true, {7, 9, 11}},
        ExtraCase{"OffsetAlone", Field(1, U64(77)), {3, 5, kOnes}, true, {3, 5, 77}},
        ExtraCase{"FieldMissing", kTimestamp, {kOnes, 3}, false, {}},
        ExtraCase{"FieldTooShort", Field(1, U64(7)), {kOnes, kOnes}, false, {}},
        ExtraCase{"SizeBeyondTheExtra", Field(1, U64(7)).substr(0, 8), {kOnes, 3}, false, {}}),
    [](const auto& test) { return std::string(test.param.name); });

struct KeptBlocksCase {
    const char* name;
    std::string extra;
    std::string kept;  // without the Zip64 field
};

void PrintTo(const KeptBlocksCase& c, std::ostream* out) { *out << c.name; }

class KeptExtraBlocksTest : public ::testing::TestWithParam<KeptBlocksCase> {};

TEST_P(KeptExtraBlocksTest, WholeWellFormedBlocksButZip64AreKept)
{
    const KeptBlocksCase& c = GetParam();
    EXPECT_EQ(SelectZipExtraBlocks(c.extra, {0x0001}, false), c.kept);
    EXPECT_EQ(SelectZipExtraBlocks(c.extra, {0x5455}, true), c.kept.substr(0, kTimestamp.size()));
}

const std::string kNtfs = Field(0x000A, std::string(32, 'n'));
const std::string kUnknown = Field(0xCAFE, "?");

INSTANTIATE_TEST_SUITE_P(
    Blocks, KeptExtraBlocksTest,
    ::testing::Values(KeptBlocksCase{"None", "", ""},
                      KeptBlocksCase{"InTheirOrder", kTimestamp + kNtfs + kUnknown, kTimestamp + kNtfs + kUnknown},
                      KeptBlocksCase{"Zip64LeftOut", kTimestamp + Field(1, U64(7)) + kNtfs, kTimestamp + kNtfs},
                      KeptBlocksCase{"EmptyBlock", kTimestamp + Field(0xCAFE, ""), kTimestamp + Field(0xCAFE, "")},
                      KeptBlocksCase{"HeaderCutShort", kTimestamp + kNtfs + "\x0A", kTimestamp + kNtfs},
                      KeptBlocksCase{"SizePastTheEnd", kTimestamp + kNtfs.substr(0, 20), kTimestamp},
                      KeptBlocksCase{"LargestSizePastTheEnd", kTimestamp + std::string("\xFE\xCA\xFF\xFF", 4) + "x",
                                     kTimestamp}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(UnicodePathTest, BelongsToTheNameItsCrcNamesInVersionOne)
{
    const std::string name = "\xC4\xE3\xBA\xC3.txt";
    const std::string utf8 = "\xE4\xBD\xA0\xE5\xA5\xBD.txt";
    const std::string block = ZipUnicodePathBlock(name, utf8);
    std::string read;
    ASSERT_TRUE(ReadZipUnicodePath(block, name, read));
    EXPECT_EQ(read, utf8);
    EXPECT_FALSE(ReadZipUnicodePath(block, "other.txt", read));  // renamed without it
    std::string version2 = block;
    version2[4] = 2;
    EXPECT_FALSE(ReadZipUnicodePath(version2, name, read));
    EXPECT_FALSE(ReadZipUnicodePath(block.substr(0, 8), name, read));
    EXPECT_FALSE(ReadZipUnicodePath(kTimestamp, name, read));
    EXPECT_TRUE(ZipUnicodePathBlock(name, std::string(0xFFFB, 'u')).empty());  // no room in one block
}

class ZipReaderZip64Test : public testsupport::TempFolderTest {};

TEST_F(ZipReaderZip64Test, InfoZipForcedZip64ArchiveExtractsExactly)
{
    const std::string zip = TRIMORA_ZIP_PATH;
    if (zip.empty())
        GTEST_SKIP() << "Info-ZIP zip is needed (scripts/install-deps.sh)";
    std::filesystem::create_directories(P("tree/sub"));
    std::filesystem::create_directories(P("tree/empty"));
    testsupport::WriteBytes(P("tree/a.txt"), "stored or deflated, either way small");
    testsupport::WriteBytes(P("tree/sub/b.bin"), std::string(200000, 'b'));
    const corpus::ToolRun packed = corpus::RunTool(
        {"/usr/bin/env", "-C", P("tree"), zip, "-q", "-r", "-fz", P("z64.zip"), "."}, std::chrono::seconds(60));
    ASSERT_TRUE(packed.ExitedWith(0)) << packed.Describe();
    std::filesystem::create_directory(P("out"));

    ASSERT_EQ(ExtractZip(W("z64.zip"), W("out"), {}), S_OK);

    EXPECT_EQ(testsupport::ReadTree(P("out")), testsupport::ReadTree(P("tree")));
}

// Both sizes only in the Zip64 field of both headers, stored and deflated.
TEST_F(ZipReaderZip64Test, SizesKeptOnlyInTheExtraFieldAreRead)
{
    SKIP_WITHOUT_PYTHON();
    const std::string text = testsupport::Text(5000);
    testsupport::WriteBytes(P("in.zip"),
                            zipfixture::BuildZip({{.name = "stored.txt", .data = text, .method = 0, .zip64Sizes = true},
                                                  {.name = "deflated.txt", .data = text, .zip64Sizes = true}}));
    EXPECT_EQ(ziptest::PythonReading(P("in.zip"), "*[i.file_size for i in z.infolist()]"), "5000 5000");
    std::filesystem::create_directory(P("out"));

    ASSERT_EQ(ExtractZip(W("in.zip"), W("out"), {}), S_OK);

    EXPECT_EQ(testsupport::ReadTree(P("out")),
              (std::map<std::string, std::string>{{"deflated.txt", text}, {"stored.txt", text}}));
}

// A program put before an archive Info-ZIP made with -fz, its offsets left as they were (as
// `cat stub archive` leaves them, the Zip64 end record then not where its locator says):
// unzip reads it whole, with a warning, and so does the reader.
TEST_F(ZipReaderZip64Test, Zip64ArchiveWithAProgramBeforeItIsRead)
{
    const std::string zip = TRIMORA_ZIP_PATH;
    if (zip.empty() || ziptest::kUnzip.empty())
        GTEST_SKIP() << "Info-ZIP zip and unzip are needed (scripts/install-deps.sh)";
    std::filesystem::create_directories(P("tree/sub"));
    testsupport::WriteBytes(P("tree/a.txt"), "first");
    testsupport::WriteBytes(P("tree/sub/b.txt"), testsupport::Text(3000));
    const corpus::ToolRun packed = corpus::RunTool(
        {"/usr/bin/env", "-C", P("tree"), zip, "-q", "-r", "-fz", P("z64.zip"), "."}, std::chrono::seconds(60));
    ASSERT_TRUE(packed.ExitedWith(0)) << packed.Describe();
    const std::string stub = "#!/bin/sh\nexec unzip \"$0\"\n" + std::string(4000, '#') + "\n";
    testsupport::WriteBytes(P("sfx.zip"), stub + testsupport::ReadBytes(P("z64.zip")));
    const corpus::ToolRun tested = corpus::RunTool({ziptest::kUnzip, "-tq", P("sfx.zip")}, std::chrono::seconds(60));
    EXPECT_TRUE(tested.ExitedWith(1)) << tested.Describe() << tested.out;  // a warning
    EXPECT_NE(tested.out.find("No errors detected"), std::string::npos) << tested.out;
    std::filesystem::create_directory(P("out"));

    ASSERT_EQ(ExtractZip(W("sfx.zip"), W("out"), {}), S_OK);

    EXPECT_EQ(testsupport::ReadTree(P("out")), testsupport::ReadTree(P("tree")));
}

}  // namespace
