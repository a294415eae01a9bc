// How the reader decodes and places entry names: the UTF-8 flag, unflagged UTF-8, code page
// 932 and code page 437, "\" as a separator (after decoding, so a 0x5C trail byte stays part of
// its character), folders, dropped "." parts, and names too long to write or to read.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/slimming/archives/zip/cp437.h"
#include "engine/slimming/archives/zip/zip_entry_name.h"
#include "engine/slimming/archives/zip/zip_extra_field.h"
#include "engine/slimming/archives/zip/zip_reader.h"
#include "slimming/support/file_tree.h"
#include "slimming/support/zip_fixture.h"
#include "slimming/support/zip_validators.h"
#include "support/temp_folder.h"

namespace {

using testsupport::WriteBytes;
using zipfixture::Entry;

// One entry and where it should land. The default `placed` is empty, so a case that leaves it out
// expects a refusal.
struct NameCase {
    const char* name = "";
    std::string stored{};
    // The entry's flag bits; 0x0800 is the one that declares the name to be UTF-8.
    uint16_t flags = 0;
    std::string placed{};  // the relative path it is written at; empty: refused; ".": the destination
    bool folder = false;
};

class ZipReaderNames : public testsupport::TempFolderTest, public ::testing::WithParamInterface<NameCase> {};

// The entry under test sits between two good ones, so a refusal must show its effect on what comes
// before it and after it. The same archive goes through a strict run and a lenient run.
TEST_P(ZipReaderNames, AreDecodedAndPlacedOrRefused)
{
    const NameCase& c = GetParam();
    WriteBytes(P("in.zip"),
               zipfixture::BuildZip({Entry{.name = "first.txt", .data = "before"},
                                     Entry{.name = c.stored, .data = c.folder ? "" : "content", .flags = c.flags},
                                     Entry{.name = "last.txt", .data = "after"}}));
    // Each run gets a destination of its own, so files from the strict run cannot pass for output
    // of the lenient one.
    std::filesystem::create_directory(P("strict"));
    std::filesystem::create_directory(P("lenient"));
    ZipExtractSummary summary;
    const HRESULT strict = ExtractZip(W("in.zip"), W("strict"), ZipExtractOptions{}, &summary);
    // Shares `summary` with the strict run, so the skip counts checked below are read after this
    // lenient run.
    const HRESULT lenient =
        ExtractZip(W("in.zip"), W("lenient"), ZipExtractOptions{.requireEveryEntry = false}, &summary);
    std::map<std::string, std::string> expected = {{"first.txt", "before"}, {"last.txt", "after"}};
    // Strict must leave an empty folder: not even first.txt, which precedes the refused entry, may
    // be there. Lenient loses just the refused entry.
    if (c.placed.empty()) {
        EXPECT_EQ(strict, E_FAIL);
        EXPECT_TRUE(testsupport::ReadTree(P("strict")).empty());
        EXPECT_EQ(lenient, S_OK);
        EXPECT_EQ(summary.skipped, 1u);
        EXPECT_EQ(testsupport::ReadTree(P("lenient")), expected);
        return;
    }
    EXPECT_EQ(strict, S_OK);
    EXPECT_EQ(lenient, S_OK);
    EXPECT_EQ(summary.skipped, 0u);
    // The listing marks folders with a trailing slash and has no entry for the destination itself,
    // so "." adds nothing. For "win/sub" this adds "win/sub/" and the loop below adds "win/"; for
    // the file "a/b/c.txt" the loop adds "a/" and "a/b/".
    if (c.folder) {
        if (c.placed != ".")
            expected[c.placed + "/"] = "";
    } else {
        expected[c.placed] = "content";
    }
    // The folders on the way.
    for (size_t slash = c.placed.find('/'); slash != std::string::npos; slash = c.placed.find('/', slash + 1))
        expected[c.placed.substr(0, slash) + "/"] = "";
    EXPECT_EQ(testsupport::ReadTree(P("strict")), expected);
}

// Several cases pin the order in which decodings are tried. The UTF-8 bytes of "é", C3 A9, are
// also two valid code page 932 characters, so unflagged UTF-8 has to be tried first. In
// "caf\x82.txt" the 0x82 is invalid UTF-8 and a 932 lead byte that "." cannot complete, which
// leaves code page 437. A flagged name gets no such fallback: bad UTF-8 is refused.
INSTANTIATE_TEST_SUITE_P(
    ZipNames, ZipReaderNames,
    ::testing::Values(
        NameCase{.name = "Ascii", .stored = "docs/readme.txt", .placed = "docs/readme.txt"},
        NameCase{.name = "Utf8Flagged", .stored = "資料/報告.txt", .flags = 0x0800, .placed = "資料/報告.txt"},
        NameCase{
            .name = "Cp932Unflagged", .stored = "\x8e\x91\x97\xbf/\x95\xf1\x8d\x90.txt", .placed = "資料/報告.txt"},
        // 表 is 0x95 0x5C: its trail byte is a backslash, which must not split it.
        NameCase{.name = "Cp932TrailByteBackslash", .stored = "\x95\x5c\\a.txt", .placed = "表/a.txt"},
        NameCase{.name = "Utf8Unflagged", .stored = "café.txt", .placed = "café.txt"},
        NameCase{.name = "Cp437Unflagged", .stored = "caf\x82.txt", .placed = "café.txt"},
        NameCase{.name = "FolderEntry", .stored = "folder/", .placed = "folder", .folder = true},
        NameCase{.name = "FolderEntryWithBackslash", .stored = "win\\sub\\", .placed = "win/sub", .folder = true},
        NameCase{.name = "BackslashSeparators", .stored = "dir\\file.txt", .placed = "dir/file.txt"},
        NameCase{.name = "DotAndEmptyPartsDropped", .stored = "./a//b/./c.txt", .placed = "a/b/c.txt"},
        NameCase{.name = "FlaggedButNotUtf8", .stored = "\xff\xfe.txt", .flags = 0x0800},
        NameCase{.name = "ComponentLongerThanTheFileSystemTakes", .stored = std::string(1200, 'n')},
        NameCase{.name = "LongerThanAnyNameRead", .stored = "d/" + std::string(4998, 'n')},
        NameCase{.name = "FileWithNothingLeft", .stored = "./."},
        NameCase{.name = "TheArchivesOwnRoot", .stored = "./", .placed = ".", .folder = true}),
    [](const ::testing::TestParamInfo<NameCase>& test) { return std::string(test.param.name); });

// Which Unicode path field names an entry: one of either header that belongs to the stored name
// and holds a name of the same kind (file or folder) in valid UTF-8, never for a flagged name.
TEST(ZipUnicodeEntryName, TakesOnlyAFieldThatBelongsToTheStoredName)
{
    // 0xE6 is a lead byte in code page 932 and "." cannot follow it, so without a usable field
    // this name falls through to code page 437 and differs visibly from the field's name.
    const std::string stored = "\xD0\xB4\xD5\xE6.png";  // GBK, no CP932
    const std::string field = ZipUnicodePathBlock(stored, "写真.png");
    // A two-byte id, then the length 4 in little-endian order, then four bytes of data. The
    // explicit 4 keeps the NUL bytes in the string.
    const std::string other = std::string("\x0A\x00\x04\x00", 4) + "abcd";  // another block first
    struct Case {
        const char* what;
        ZipEntryNameSource source;
        std::string named;  // empty: the stored bytes decoded
    };
    // The blocks are named variables because the cases refer to these bytes through views; a
    // temporary would be gone before the loop reads it.
    const std::string ofOther = ZipUnicodePathBlock("other.png", "写真.png");
    const std::string badUtf8 = ZipUnicodePathBlock(stored, "\xFF.png");
    const std::string empty = ZipUnicodePathBlock(stored, "");
    const std::string folder = ZipUnicodePathBlock(stored, "写真/");
    const std::string afterOther = other + field;
    const std::string ofFlagged = ZipUnicodePathBlock("写真.png", "x.png");
    // Each source lists the stored name, the UTF-8 flag, the central header's extra field and the
    // local header's. In "flagged UTF-8" the block does match its name, so the flag alone keeps it
    // from being used.
    const Case cases[] = {
        {"central", {stored, false, afterOther, {}}, "写真.png"},
        {"local alone", {stored, false, {}, field}, "写真.png"},
        {"flagged UTF-8", {"写真.png", true, ofFlagged, {}}, ""},
        {"another name's CRC-32", {stored, false, ofOther, ofOther}, ""},
        {"not UTF-8", {stored, false, badUtf8, {}}, ""},
        {"empty", {stored, false, empty, {}}, ""},
        {"a folder for a file", {stored, false, folder, {}}, ""},
        {"cut short", {stored, false, std::string_view(field).substr(0, 8), {}}, ""},
    };
    // The lookup must succeed just when a field is acceptable, and both the decoded and the shown
    // name must then follow it. Otherwise both must equal what the overload without extra fields
    // makes of the stored bytes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string utf8;
        EXPECT_EQ(UnicodeZipEntryName(c.source, utf8), !c.named.empty());
        std::string text;
        ASSERT_TRUE(DecodeZipEntryName(c.source, text));
        std::string decoded;
        ASSERT_TRUE(DecodeZipEntryName(c.source.stored, c.source.utf8Flag, decoded));
        EXPECT_EQ(text, c.named.empty() ? decoded : c.named);
        EXPECT_EQ(ShownZipEntryName(c.source), c.named.empty() ? decoded : c.named);
    }
}

// Compares the upper 128 characters of the code page with an independent decoder, both sides as
// UTF-8.
TEST(ZipCp437, MatchesPythonsCodec)
{
    SKIP_WITHOUT_PYTHON();
    std::string upper;
    // The counter is an int because an unsigned char could never exceed 0xFF and the loop would
    // not end.
    for (int byte = 0x80; byte <= 0xFF; ++byte)
        upper.push_back(static_cast<char>(byte));
    std::u16string decoded;
    AppendCp437(upper, decoded);
    std::string utf8;
    ASSERT_TRUE(plat::Utf16ToUtf8(decoded, utf8));
    // Writing through `sys.stdout.buffer` sends the raw UTF-8 bytes, so the locale's output
    // encoding cannot alter them.
    const corpus::ToolRun run =
        corpus::RunTool({ziptest::kPython, "-c",
                         "import sys; sys.stdout.buffer.write(bytes(range(128, 256)).decode('cp437').encode())"},
                        std::chrono::seconds(30));
    ASSERT_TRUE(run.ExitedWith(0)) << run.Describe();
    EXPECT_EQ(utf8, run.out);
}

}  // namespace
