// The zip reader over the real-world archives of zip/zip2: each is either extracted with every
// file entry at the place its name gives (its Unicode path field's where it has one), at its
// declared size and CRC (read back and compared with the central directory,
// parsed here on its own), or refused with a failure code; archives whose entries use methods
// other than stored and deflate, or encryption, are always refused. Each case prints the code
// it got.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "corpus/support/corpus_files.h"
#include "engine/slimming/archives/zip/zip_entry_name.h"
#include "engine/slimming/archives/zip/zip_entry_path.h"
#include "engine/slimming/archives/zip/zip_reader.h"
#include "platform/utf.h"
#include "support/case_name.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

const std::string kCorpus = TRIMORA_ZIP_CORPUS;

// Archives of the folder whose entries use shrink, reduce, implode, Deflate64, PPMd, XZ or AES,
// named here because some of them are too damaged for the directory parser below to list.
const std::set<std::string> kUnsupportedMethods = {
    "aes_archive.zip",
    "deflate64_issue_25.zip",
    "legacy-implode.zip",
    "legacy-reduce.zip",
    "legacy-shrink.zip",
    "ppmd.zip",
    "raw_deflate64_index_out_of_bounds.zip",
    "xz.zip",
};

struct DirectoryEntry {
    std::string name;
    std::string extra;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t crc = 0;
    uint64_t size = 0;
};

uint32_t Le(std::string_view bytes, size_t at, size_t width)
{
    uint32_t value = 0;
    for (size_t i = width; i-- > 0;)
        value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
    return value;
}

// The classic central directory, read from the last end record (with a Zip64 size from an
// entry's extra field); nullopt when it does not parse.
std::optional<std::vector<DirectoryEntry>> ParseDirectory(const std::string& zip)
{
    try {
        const size_t end = zip.rfind(std::string_view("PK\x05\x06", 4));
        if (end == std::string::npos || zip.size() - end < 22)
            return std::nullopt;
        const size_t count = Le(zip, end + 10, 2);
        const size_t size = Le(zip, end + 12, 4);
        if (end < size)
            return std::nullopt;
        size_t at = end - size;  // where the directory really is, whatever the offset field says
        std::vector<DirectoryEntry> entries;
        for (size_t i = 0; i < count; ++i) {
            if (Le(zip, at, 4) != 0x02014B50)
                return std::nullopt;
            DirectoryEntry entry;
            entry.flags = static_cast<uint16_t>(Le(zip, at + 8, 2));
            entry.method = static_cast<uint16_t>(Le(zip, at + 10, 2));
            entry.crc = Le(zip, at + 16, 4);
            entry.size = Le(zip, at + 24, 4);
            const size_t nameLength = Le(zip, at + 28, 2);
            const size_t extraLength = Le(zip, at + 30, 2);
            const size_t commentLength = Le(zip, at + 32, 2);
            if (zip.size() < at + 46 + nameLength)
                return std::nullopt;
            entry.name = zip.substr(at + 46, nameLength);
            entry.extra = zip.substr(at + 46 + nameLength, extraLength);
            if (entry.size == 0xFFFFFFFF) {
                const std::string& extra = entry.extra;
                for (size_t x = 0; x + 4 <= extra.size(); x += 4 + Le(extra, x + 2, 2)) {
                    if (Le(extra, x, 2) == 0x0001)
                        entry.size = Le(extra, x + 4, 4) | static_cast<uint64_t>(Le(extra, x + 8, 4)) << 32;
                }
            }
            entries.push_back(std::move(entry));
            at += 46 + nameLength + extraLength + commentLength;
        }
        return entries;
    } catch (const std::out_of_range&) {
        return std::nullopt;
    }
}

uint32_t Crc32(const std::string& bytes)
{
    return static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

std::vector<std::string> Archives()
{
    std::vector<std::string> archives;
    for (const std::string& name : corpus::SortedNamesIn(kCorpus)) {
        if (name.size() > 4 && name.substr(name.size() - 4) == ".zip")
            archives.push_back(name);
    }
    return archives;
}

class ZipCorpus : public testsupport::TempFolderTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(ZipCorpus, ExtractsEveryEntryExactlyOrRefuses)
{
    const std::string& name = GetParam();
    const std::string path = kCorpus + "/" + name;
    fs::create_directory(P("dest"));
    ZipExtractSummary summary;
    const HRESULT result = ExtractZip(plat::FromFsBytes(path), W("dest"), ZipExtractOptions{}, &summary);
    std::printf("[zip corpus] %-58s 0x%08X files %u folders %u\n", name.c_str(), static_cast<unsigned>(result),
                summary.files, summary.folders);
    RecordProperty("result", std::to_string(static_cast<unsigned>(result)));

    const std::string zip = testsupport::ReadBytes(path);
    const std::optional<std::vector<DirectoryEntry>> directory = ParseDirectory(zip);
    bool unsupported = kUnsupportedMethods.count(name) != 0;
    if (directory) {
        for (const DirectoryEntry& entry : *directory)
            unsupported = unsupported || (entry.flags & 1) != 0 || (entry.method != 0 && entry.method != 8);
    }
    if (unsupported) {
        EXPECT_TRUE(FAILED(result)) << std::hex << result;
        return;
    }
    if (FAILED(result))
        return;  // refused with a code

    // Extracted: the directory must be readable and every file entry at its place, exactly.
    ASSERT_TRUE(directory) << "extracted, yet its directory does not parse";
    std::map<std::string, const DirectoryEntry*> files;  // no two entries of an extracted archive at one place
    for (const DirectoryEntry& entry : *directory) {
        std::string text;
        ZipEntryPath placed;
        // A Unicode path field of the central header names the entry as Info-ZIP and 7-Zip show it.
        ASSERT_TRUE(
            DecodeZipEntryName(ZipEntryNameSource{entry.name, (entry.flags & 0x0800) != 0, entry.extra, {}}, text))
            << entry.name;
        ASSERT_TRUE(ConfineZipEntryPath(text, ZipPathRoom{255, 3000}, placed)) << text;
        if (!placed.folder)
            files[JoinedZipPath(placed)] = &entry;
    }
    EXPECT_EQ(summary.files, files.size());
    for (const auto& [relative, entry] : files) {
        SCOPED_TRACE(relative);
        ASSERT_TRUE(fs::is_regular_file(P("dest/" + relative)));
        const std::string bytes = testsupport::ReadBytes(P("dest/" + relative));
        EXPECT_EQ(bytes.size(), entry->size);
        EXPECT_EQ(Crc32(bytes), entry->crc);
    }
}

INSTANTIATE_TEST_SUITE_P(Zip2, ZipCorpus, ::testing::ValuesIn(Archives()),
                         [](const ::testing::TestParamInfo<std::string>& test) {
                             return testsupport::CaseName(test.param);
                         });

}  // namespace
