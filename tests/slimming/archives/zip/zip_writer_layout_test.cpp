// The archive the writer makes, field by field: local headers with the examined size and no
// CRC, raw deflate data (an empty file is the two-byte empty stream), 12-byte descriptors,
// central headers in the order added, the end record; and other readers accept it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/slimming/archives/zip/zip_writer.h"
#include "slimming/support/file_tree.h"
#include "slimming/support/zip_fixture.h"
#include "slimming/support/zip_validators.h"
#include "support/temp_folder.h"

namespace {

using testsupport::ReadBytes;
using zipfixture::Crc32;
using zipfixture::U16;
using zipfixture::U32;

class ZipWriterLayoutTest : public testsupport::TempFolderTest {};

struct Expected {
    std::string name;
    std::string content;
};

TEST_F(ZipWriterLayoutTest, EveryFieldIsWhereTheFormatPutsIt)
{
    // In the order of the foundation's listing: names by case fold, folders entered in place.
    const std::vector<Expected> expected = {
        {"empty.bin", ""},
        {"noise.bin", testsupport::Noise(300 * 1000)},
        {"sub/inner.txt", "inside a folder\n"},
        {"text.txt", testsupport::Text(320 * 1000)},
    };
    testsupport::TreeFiles files;
    for (const Expected& entry : expected)
        files.emplace_back(entry.name, entry.content);
    testsupport::WriteTree(P("tree"), files);
    ASSERT_EQ(WriteZipOfFolder(W("tree"), W("out.zip"), ZipWriteOptions{.folderEntries = false, .fileTimes = false}),
              S_OK);
    const std::string zip = ReadBytes(P("out.zip"));

    ASSERT_GE(zip.size(), 22u);
    const size_t end = zip.size() - 22;
    EXPECT_EQ(U32(zip, end), 0x06054B50u);
    EXPECT_EQ(U16(zip, end + 4), 0);
    EXPECT_EQ(U16(zip, end + 6), 0);
    EXPECT_EQ(U16(zip, end + 8), expected.size());
    EXPECT_EQ(U16(zip, end + 10), expected.size());
    const uint32_t centralSize = U32(zip, end + 12);
    const uint32_t centralOffset = U32(zip, end + 16);
    EXPECT_EQ(U16(zip, end + 20), 0);
    ASSERT_EQ(static_cast<size_t>(centralOffset) + centralSize, end);

    size_t local = 0;
    size_t central = centralOffset;
    for (const Expected& entry : expected) {
        SCOPED_TRACE(entry.name);
        const uint32_t crc = Crc32(entry.content);
        // Central header.
        ASSERT_EQ(U32(zip, central), 0x02014B50u);
        EXPECT_EQ(U16(zip, central + 4), 0x0A14);
        EXPECT_EQ(U16(zip, central + 6), 20);
        EXPECT_EQ(U16(zip, central + 8), 0x0008);
        EXPECT_EQ(U16(zip, central + 10), 8);
        EXPECT_EQ(U16(zip, central + 12), 0);
        EXPECT_EQ(U16(zip, central + 14), 0x0021);
        EXPECT_EQ(U32(zip, central + 16), crc);
        const uint32_t compressed = U32(zip, central + 20);
        EXPECT_EQ(U32(zip, central + 24), entry.content.size());
        ASSERT_EQ(U16(zip, central + 28), entry.name.size());
        EXPECT_EQ(U16(zip, central + 30), 0);
        EXPECT_EQ(U16(zip, central + 32), 0);
        EXPECT_EQ(U16(zip, central + 34), 0);
        EXPECT_EQ(U16(zip, central + 36), 0);
        EXPECT_EQ(U32(zip, central + 38), 0x20u);
        EXPECT_EQ(U32(zip, central + 42), local);
        EXPECT_EQ(zip.substr(central + 46, entry.name.size()), entry.name);
        central += 46 + entry.name.size();

        // Local header: the examined size, no CRC and no compressed size yet.
        ASSERT_EQ(U32(zip, local), 0x04034B50u);
        EXPECT_EQ(U16(zip, local + 4), 20);
        EXPECT_EQ(U16(zip, local + 6), 0x0008);
        EXPECT_EQ(U16(zip, local + 8), 8);
        EXPECT_EQ(U16(zip, local + 10), 0);
        EXPECT_EQ(U16(zip, local + 12), 0x0021);
        EXPECT_EQ(U32(zip, local + 14), 0u);
        EXPECT_EQ(U32(zip, local + 18), 0u);
        EXPECT_EQ(U32(zip, local + 22), entry.content.size());
        ASSERT_EQ(U16(zip, local + 26), entry.name.size());
        EXPECT_EQ(U16(zip, local + 28), 0);
        EXPECT_EQ(zip.substr(local + 30, entry.name.size()), entry.name);

        // The data, one complete raw deflate stream, and the descriptor right after it.
        const size_t data = local + 30 + entry.name.size();
        ASSERT_LE(data + compressed + 12, centralOffset);
        const std::string deflated = zip.substr(data, compressed);
        if (entry.content.empty()) {
            EXPECT_EQ(deflated, std::string("\x03\x00", 2));
        }
        EXPECT_EQ(zipfixture::RawInflate(deflated), entry.content);
        const size_t descriptor = data + compressed;
        EXPECT_EQ(U32(zip, descriptor), crc);
        EXPECT_EQ(U32(zip, descriptor + 4), compressed);
        EXPECT_EQ(U32(zip, descriptor + 8), entry.content.size());
        local = descriptor + 12;
    }
    EXPECT_EQ(local, centralOffset);
    EXPECT_EQ(central, end);

    SKIP_WITHOUT_ZIP_VALIDATORS();
    const std::vector<std::string> complaints = ziptest::ValidatorComplaints(P("out.zip"), P("tree"), false);
    EXPECT_TRUE(complaints.empty()) << ::testing::PrintToString(complaints);
}

TEST_F(ZipWriterLayoutTest, AnEmptyFolderIsTheEndRecordAlone)
{
    ASSERT_EQ(::mkdir(P("empty").c_str(), 0700), 0);
    ASSERT_EQ(WriteZipOfFolder(W("empty"), W("out.zip"), ZipWriteOptions{}), S_OK);
    EXPECT_EQ(ReadBytes(P("out.zip")), std::string("PK\x05\x06", 4) + std::string(18, '\0'));
}

TEST_F(ZipWriterLayoutTest, FolderEntriesAreStoredWithoutDescriptorAndNonAsciiNamesAreFlagged)
{
    testsupport::WriteTree(P("tree"), {{"café/menu.txt", "soup"}}, {"empty"});
    ASSERT_EQ(WriteZipOfFolder(W("tree"), W("out.zip"), ZipWriteOptions{.folderEntries = true, .fileTimes = false}),
              S_OK);
    const std::string zip = ReadBytes(P("out.zip"));
    // café/ (a folder entry), café/menu.txt, empty/
    const std::string folderName = "café/";
    ASSERT_EQ(U32(zip, 0), 0x04034B50u);
    EXPECT_EQ(U16(zip, 6), 0x0800);  // UTF-8, no descriptor
    EXPECT_EQ(U16(zip, 8), 0);  // stored
    EXPECT_EQ(U32(zip, 14), 0u);
    EXPECT_EQ(U32(zip, 18), 0u);
    EXPECT_EQ(U32(zip, 22), 0u);
    EXPECT_EQ(zip.substr(30, folderName.size()), folderName);
    // The file's header follows at once: a folder entry has no data and no descriptor.
    const size_t file = 30 + folderName.size();
    ASSERT_EQ(U32(zip, file), 0x04034B50u);
    EXPECT_EQ(U16(zip, file + 6), 0x0808);

    const size_t end = zip.size() - 22;
    ASSERT_EQ(U16(zip, end + 8), 3);
    size_t central = U32(zip, end + 16);
    const std::vector<std::pair<std::string, uint32_t>> attributes = {
        {"café/", 0x10}, {"café/menu.txt", 0x20}, {"empty/", 0x10}};
    for (const auto& [name, external] : attributes) {
        SCOPED_TRACE(name);
        ASSERT_EQ(U32(zip, central), 0x02014B50u);
        const size_t nameLength = U16(zip, central + 28);
        EXPECT_EQ(zip.substr(central + 46, nameLength), name);
        EXPECT_EQ(U32(zip, central + 38), external);
        central += 46 + nameLength;
    }
}

}  // namespace
