// Archives made to hurt: names that climb out of the destination, link entries, two entries at
// one place, sizes and CRCs that lie, overlapping entries, bombs past the limits, trees too
// deep, encryption and methods the reader does not take, truncated files. Each gives its code,
// and nothing is ever written outside the destination; a reader that need not take every entry
// skips and counts the refused ones (of two entries at one place, the later).
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/slimming/archives/zip/archive_limits.h"
#include "engine/slimming/archives/zip/archive_limits_test_hooks.h"
#include "engine/slimming/archives/zip/zip_reader.h"
#include "engine/slimming/archives/zip/zip_reader_test_hooks.h"
#include "engine/slimming/archives/zip/zip_writer.h"
#include "slimming/support/file_tree.h"
#include "slimming/support/zip_fixture.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Exists;
using testsupport::ReadTree;
using testsupport::WriteBytes;
using zipfixture::Entry;
using Tree = std::map<std::string, std::string>;

// The archive at root/in.zip, the destination at root/work/dest: a name that climbs out of the
// destination lands in root/work or root, where the listing shows it.
class ZipReaderHostileTest : public testsupport::TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        fs::create_directories(P("work/dest"));
    }
    void TearDown() override
    {
        SetArchiveLimitsForTests(nullptr);
        SetZipReaderEntryHookForTests({});
        TempFolderTest::TearDown();
    }

    HRESULT Extract(const ZipExtractOptions& options, ZipExtractSummary* summary = nullptr)
    {
        return ExtractZip(W("in.zip"), W("work/dest"), options, summary);
    }

    // Empties the destination for the next extraction.
    void ClearDestination()
    {
        fs::remove_all(P("work/dest"));
        fs::create_directories(P("work/dest"));
    }

    // Everything but the destination's contents is as the test made it.
    void ExpectNothingOutsideTheDestination()
    {
        Tree outside;
        for (const auto& [name, content] : ReadTree(root_)) {
            if (name.rfind("work/dest/", 0) != 0)
                outside[name] = content.size() > 40 ? content.substr(0, 40) : content;
        }
        outside.erase("in.zip");
        EXPECT_EQ(outside, (Tree{{"work/", ""}}));
        EXPECT_FALSE(Exists("/abs"));
    }
};

struct HostileCase {
    const char* name = "";
    std::vector<Entry> entries{};
    std::vector<size_t> central{};  // the central directory's entries by index (default: each once)
    std::string (*build)() = nullptr;  // the archive's bytes, in place of entries
    std::optional<ArchiveLimits> limits{};
    int nesting = 0;
    HRESULT strict = S_OK;  // with every entry required
    bool strictWritesNothing = true;  // a strict failure found before anything was written
    HRESULT lenient = S_OK;  // with refused entries skipped
    uint32_t skipped = 0;
    Tree tree{};  // what the destination holds after a lenient success
    std::string refusal{};  // why the strict extraction refused it, when the case says
};

class ZipReaderHostile : public ZipReaderHostileTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(ZipReaderHostile, GivesItsCodeAndWritesNothingOutside)
{
    const HostileCase& c = GetParam();
    WriteBytes(P("in.zip"), c.build ? c.build() : zipfixture::BuildZip(c.entries, c.central));
    if (c.limits)
        SetArchiveLimitsForTests(&*c.limits);

    ZipExtractSummary summary;
    EXPECT_EQ(Extract(ZipExtractOptions{.nestingDepth = c.nesting}, &summary), c.strict);
    if (!c.refusal.empty()) {
        EXPECT_EQ(summary.refusal, c.refusal);
    }
    if (c.strict == S_OK) {
        EXPECT_EQ(ReadTree(P("work/dest")), c.tree);
    } else if (c.strictWritesNothing) {
        EXPECT_EQ(ReadTree(P("work/dest")), Tree{});
    }
    ExpectNothingOutsideTheDestination();

    ClearDestination();
    EXPECT_EQ(Extract(ZipExtractOptions{.requireEveryEntry = false, .nestingDepth = c.nesting}, &summary), c.lenient);
    if (c.lenient == S_OK) {
        EXPECT_EQ(summary.skipped, c.skipped);
        EXPECT_EQ(ReadTree(P("work/dest")), c.tree);
    }
    ExpectNothingOutsideTheDestination();
}

// A name that would leave the destination, or holds a control character, beside a good entry.
HostileCase RefusedName(const char* name, std::string stored, std::string refusal = {})
{
    return HostileCase{
        .name = name,
        .entries = {Entry{.name = std::move(stored), .data = "evil"}, Entry{.name = "ok.txt", .data = "fine"}},
        .strict = TRIMORA_E_UNSAFE_ENTRY,
        .skipped = 1,
        .tree = {{"ok.txt", "fine"}},
        .refusal = std::move(refusal)};
}

// An entry of an archive over a limit lowered for the test.
HostileCase OverLimit(const char* name, std::vector<Entry> entries, ArchiveLimits limits)
{
    return HostileCase{.name = name,
                       .entries = std::move(entries),
                       .limits = limits,
                       .strict = TRIMORA_E_ARCHIVE_LIMIT,
                       .lenient = TRIMORA_E_ARCHIVE_LIMIT};
}

HostileCase Method(const char* name, uint16_t method)
{
    return HostileCase{.name = name,
                       .entries = {Entry{.name = "ok.txt", .data = "fine"},
                                   Entry{.name = "packed.bin",
                                         .data = "unreadable",
                                         .method = method,
                                         .stored = std::string("\x5d\x00\x00\x80\x00 not for us", 16)}},
                       .strict = E_FAIL,
                       .lenient = E_FAIL};
}

// Two entries that land on one place: with every entry required nothing is written; otherwise
// the first keeps it and the second is skipped.
HostileCase OnePlace(const char* name, std::string first, std::string second, Tree tree)
{
    const auto entry = [](std::string stored, const char* data) {
        const bool folder = stored.back() == '/';
        return Entry{
            .name = std::move(stored), .data = folder ? "" : data, .method = static_cast<uint16_t>(folder ? 0 : 8)};
    };
    return HostileCase{.name = name,
                       .entries = {entry(std::move(first), "first"), entry(std::move(second), "second")},
                       .strict = E_FAIL,
                       .skipped = 1,
                       .tree = std::move(tree)};
}

// "d/" levels times.
std::string Deep(int levels)
{
    std::string name;
    for (int i = 0; i < levels; ++i)
        name += "d/";
    return name;
}

// The tree of Deep(levels) + file.
Tree DeepTree(int levels, const std::string& file)
{
    Tree tree;
    for (int i = 1; i <= levels; ++i)
        tree[Deep(i)] = "";
    tree[Deep(levels) + file] = file;
    return tree;
}

std::vector<Entry> ZeroEntries(int count, size_t size)
{
    std::vector<Entry> entries;
    for (int i = 0; i < count; ++i)
        entries.push_back(Entry{.name = "zeros" + std::to_string(i), .data = std::string(size, '\0')});
    return entries;
}

const Entry kLinkEntry{.name = "link",
                       .data = "../../outside",
                       .madeBy = zipfixture::kMadeByUnix,
                       .external = zipfixture::kUnixLinkAttributes};

INSTANTIATE_TEST_SUITE_P(
    ZipArchives, ZipReaderHostile,
    ::testing::Values(
        RefusedName("Parent", "../x", "entry ../x climbs out of the archive"),
        RefusedName("ParentAfterAFolder", "a/../../x"),
        RefusedName("Absolute", "/abs", "entry /abs is an absolute path"),
        RefusedName("Drive", "C:x", "entry C:x names a drive"), RefusedName("DriveAndSlash", "C:/x"),
        RefusedName("ParentWithBackslash", "..\\x", "entry ..\\x climbs out of the archive"),
        RefusedName("Nul", std::string("a\0b", 3), "entry a\\x00b holds a control character"),
        RefusedName("ControlByte", "a\x01z"), RefusedName("Delete", "a\x7f"),
        // A link cannot be packed back as a link: a repacking caller refuses it. Otherwise it is
        // a file holding the link's text, and nothing is reached through it.
        HostileCase{
            .name = "LinkEntry", .entries = {kLinkEntry}, .strict = E_FAIL, .tree = {{"link", "../../outside"}}},
        HostileCase{.name = "FileThroughALinkEntry",
                    .entries = {kLinkEntry, Entry{.name = "link/escaped.txt", .data = "evil"}},
                    .strict = E_FAIL,
                    .skipped = 1,
                    .tree = {{"link", "../../outside"}}},
        // Two entries at one place: a repack could hold only one of them.
        OnePlace("FileWhereAFolderIsNeeded", "x", "x/y.txt", {{"x", "first"}}),
        OnePlace("FolderWhereAFileIs", "x/y.txt", "x", {{"x/", ""}, {"x/y.txt", "first"}}),
        OnePlace("SameNameTwice", "same.txt", "same.txt", {{"same.txt", "first"}}),
        OnePlace("DotSlash", "./a.txt", "a.txt", {{"a.txt", "first"}}),
        OnePlace("DoubleSlash", "d//b.txt", "d/b.txt", {{"d/", ""}, {"d/b.txt", "first"}}),
        OnePlace("Backslash", "d\\b.txt", "d/b.txt", {{"d/", ""}, {"d/b.txt", "first"}}),
        OnePlace("Cp932AndUtf8", "\x93\xfa\x96\x7b.txt", "\xe6\x97\xa5\xe6\x9c\xac.txt",
                 {{"\xe6\x97\xa5\xe6\x9c\xac.txt", "first"}}),
        OnePlace("FileAndFolderOfOneName", "x", "x/", {{"x", "first"}}),
        OnePlace("FolderEntryTwice", "x/", "./x/", {{"x/", ""}}),
        HostileCase{.name = "FolderEntryAfterItsFiles",
                    .entries = {Entry{.name = "d/b.txt", .data = "b"}, Entry{.name = "d/", .data = "", .method = 0}},
                    .tree = {{"d/", ""}, {"d/b.txt", "b"}}},
        HostileCase{.name = "CaseOnlyDuplicatesBothKept",
                    .entries = {Entry{.name = "Readme.txt", .data = "a"}, Entry{.name = "README.TXT", .data = "b"}},
                    .tree = {{"Readme.txt", "a"}, {"README.TXT", "b"}}},
        HostileCase{.name = "FoldersDeeperThanTheLimit",
                    .entries = {Entry{.name = "ok.txt", .data = "fine"}, Entry{.name = Deep(9) + "x", .data = "x"}},
                    .limits = ArchiveLimits{.maxFolderDepth = 8},
                    .strict = TRIMORA_E_ARCHIVE_LIMIT,
                    .lenient = TRIMORA_E_ARCHIVE_LIMIT},
        HostileCase{.name = "FolderEntryDeeperThanTheLimit",
                    .entries = {Entry{.name = Deep(9), .data = "", .method = 0}},
                    .limits = ArchiveLimits{.maxFolderDepth = 8},
                    .strict = TRIMORA_E_ARCHIVE_LIMIT,
                    .lenient = TRIMORA_E_ARCHIVE_LIMIT},
        HostileCase{.name = "FoldersAtTheLimit",
                    .entries = {Entry{.name = Deep(8) + "x", .data = "x"}},
                    .limits = ArchiveLimits{.maxFolderDepth = 8},
                    .tree = DeepTree(8, "x")},
        HostileCase{.name = "DeclaresMoreThanItInflatesTo",
                    .entries = {Entry{.name = "short.txt", .data = "only this", .declaredSize = 109}},
                    .strict = E_FAIL,
                    .strictWritesNothing = false,
                    .lenient = E_FAIL},
        HostileCase{.name = "StoredDeclaresMoreThanItHolds",
                    .entries = {Entry{.name = "short.txt", .data = "only this", .method = 0, .declaredSize = 109}},
                    .strict = E_FAIL,
                    .strictWritesNothing = false,
                    .lenient = E_FAIL},
        HostileCase{.name = "CrcMismatch",
                    .entries = {Entry{.name = "bent.txt", .data = "bytes", .crc = 0x12345678}},
                    .strict = E_FAIL,
                    .strictWritesNothing = false,
                    .lenient = E_FAIL},
        HostileCase{.name = "TwoCentralEntriesOneLocalHeader",
                    .entries = {Entry{.name = "a.txt", .data = "shared"}},
                    .central = {0, 0},
                    .strict = TRIMORA_E_ARCHIVE_LIMIT,
                    .lenient = TRIMORA_E_ARCHIVE_LIMIT},
        HostileCase{.name = "OverlapBomb",
                    .build = [] { return zipfixture::BuildOverlapBomb(3, std::string(256 << 10, 'A')); },
                    .strict = TRIMORA_E_ARCHIVE_LIMIT,
                    .lenient = TRIMORA_E_ARCHIVE_LIMIT},
        OverLimit("MoreEntriesThanAllowed", ZeroEntries(3, 1), ArchiveLimits{.maxEntries = 2}),
        OverLimit("EntryOverItsCap", ZeroEntries(1, 200), ArchiveLimits{.maxEntrySize = 100}),
        OverLimit("TotalOverItsCap", ZeroEntries(2, 600), ArchiveLimits{.maxTotalSize = 1000}),
        OverLimit("EntryOfAHighRatio", ZeroEntries(1, 64 << 10), ArchiveLimits{.maxRatio = 10, .ratioFloor = 1024}),
        // Each entry below the floor, the whole far above the archive's size times the ratio.
        OverLimit("SmallEntriesOfAHighTotalRatio", ZeroEntries(48, 32 << 10),
                  ArchiveLimits{.maxRatio = 20, .ratioFloor = 64 << 10}),
        HostileCase{.name = "NoRoomLeftOnTheDisk",
                    .entries = ZeroEntries(1, 10),
                    .limits = ArchiveLimits{.freeSpaceMargin = 1ull << 62},
                    .strict = TRIMORA_E_UNPACK_NO_ROOM,
                    .lenient = TRIMORA_E_UNPACK_NO_ROOM},
        HostileCase{.name = "NestedAtTheLimit",
                    .entries = {Entry{.name = "a.txt", .data = "x"}},
                    .nesting = 4,
                    .strict = TRIMORA_E_ARCHIVE_LIMIT,
                    .lenient = TRIMORA_E_ARCHIVE_LIMIT},
        HostileCase{.name = "NestedBelowTheLimit",
                    .entries = {Entry{.name = "a.txt", .data = "x"}},
                    .nesting = 3,
                    .tree = {{"a.txt", "x"}}},
        HostileCase{.name = "Encrypted",
                    .entries = {Entry{.name = "ok.txt", .data = "fine"},
                                Entry{.name = "secret.txt", .data = "ciphertext", .method = 0, .flags = 0x0001}},
                    .strict = TRIMORA_E_PASSWORD_PROTECTED,
                    .lenient = TRIMORA_E_PASSWORD_PROTECTED},
        Method("Shrink", 1), Method("Implode", 6), Method("Deflate64", 9), Method("Bzip2", 12), Method("Lzma", 14),
        Method("Xz", 95), Method("Ppmd", 98), Method("AesWithoutTheFlag", 99)),
    [](const ::testing::TestParamInfo<HostileCase>& test) { return std::string(test.param.name); });

// The archives of one nest spend one budget: each is within its own limits, together they are
// not, and once one is refused every later one of the nest is too; a new nest starts afresh.
TEST_F(ZipReaderHostileTest, ArchivesOfOneNestSpendOneBudget)
{
    const ArchiveLimits limits{.maxEntries = 5, .maxTotalSize = 1000};
    SetArchiveLimitsForTests(&limits);
    const auto extract = [&](ArchiveBudget& budget, std::vector<Entry> entries) {
        WriteBytes(P("in.zip"), zipfixture::BuildZip(entries));
        ClearDestination();
        return Extract(ZipExtractOptions{.budget = &budget});
    };
    ArchiveBudget nest;
    EXPECT_EQ(extract(nest, ZeroEntries(2, 400)), S_OK);
    EXPECT_EQ(extract(nest, ZeroEntries(2, 400)), TRIMORA_E_ARCHIVE_LIMIT);  // 1,600 bytes in all
    EXPECT_EQ(ReadTree(P("work/dest")), Tree{});
    EXPECT_EQ(extract(nest, ZeroEntries(1, 1)), TRIMORA_E_ARCHIVE_LIMIT);  // the nest was refused

    ArchiveBudget entries;
    EXPECT_EQ(extract(entries, ZeroEntries(3, 1)), S_OK);
    EXPECT_EQ(extract(entries, ZeroEntries(3, 1)), TRIMORA_E_ARCHIVE_LIMIT);  // 6 entries in all

    ArchiveBudget fresh;
    EXPECT_EQ(extract(fresh, ZeroEntries(2, 400)), S_OK);
    ExpectNothingOutsideTheDestination();
}

// A destination without room for the declared sizes and the margin: no room, not a limit, and
// how much was needed beside what there was.
TEST_F(ZipReaderHostileTest, NoRoomSaysHowMuchIsNeeded)
{
    const ArchiveLimits limits{.freeSpaceMargin = 1ull << 60};
    SetArchiveLimitsForTests(&limits);
    WriteBytes(P("in.zip"), zipfixture::BuildZip(ZeroEntries(2, 500)));
    ZipExtractSummary summary;
    EXPECT_EQ(Extract(ZipExtractOptions{}, &summary), TRIMORA_E_UNPACK_NO_ROOM);
    EXPECT_EQ(summary.roomNeeded, (1ull << 60) + 1000);
    EXPECT_GT(summary.roomFree, 0u);
    EXPECT_LT(summary.roomFree, summary.roomNeeded);
    EXPECT_EQ(ReadTree(P("work/dest")), Tree{});
}

// Every prefix of a good archive, and its entries cut at every offset with the central
// directory kept behind them (pointing past the cut): a code or exactly what it declares,
// never a crash.
TEST_F(ZipReaderHostileTest, TruncatedArchivesFailOrExtractWhatTheyDeclare)
{
    testsupport::WriteTree(P("tree"), {{"a.txt", "alpha"}, {"b/c.txt", testsupport::Text(3000)}, {"d.bin", ""}}, {"e"});
    ASSERT_EQ(WriteZipOfFolder(W("tree"), W("whole.zip"), ZipWriteOptions{}), S_OK);
    const std::string whole = testsupport::ReadBytes(P("whole.zip"));
    const Tree complete = ReadTree(P("tree"));
    fs::remove_all(P("tree"));
    fs::remove(P("whole.zip"));
    const size_t end = whole.size() - 22;
    const uint32_t centralOffset = zipfixture::U32(whole, end + 16);
    const std::string directory = whole.substr(centralOffset);
    const auto check = [&](const std::string& archive, bool mayBeWhole) {
        WriteBytes(P("in.zip"), archive);
        ClearDestination();
        const HRESULT result = Extract(ZipExtractOptions{});
        if (SUCCEEDED(result) && mayBeWhole) {
            EXPECT_EQ(result, S_OK);
            EXPECT_EQ(ReadTree(P("work/dest")), complete);
        } else {
            EXPECT_TRUE(FAILED(result)) << std::hex << result;
        }
        ExpectNothingOutsideTheDestination();
    };
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        check(whole.substr(0, cut), false);
        if (cut < centralOffset) {
            std::string kept = whole.substr(0, cut) + directory;
            std::string offset;
            zipfixture::PutU32(offset, static_cast<uint32_t>(cut));
            kept.replace(kept.size() - 22 + 16, 4, offset);
            check(kept, false);
        }
    }
}

TEST_F(ZipReaderHostileTest, AnArchiveWithoutEntriesWritesNothing)
{
    ASSERT_EQ(::mkdir(P("empty").c_str(), 0700), 0);
    ASSERT_EQ(WriteZipOfFolder(W("empty"), W("in.zip"), ZipWriteOptions{}), S_OK);
    ASSERT_EQ(fs::file_size(P("in.zip")), 22u);
    ::rmdir(P("empty").c_str());
    EXPECT_EQ(Extract(ZipExtractOptions{}), S_FALSE);
    EXPECT_EQ(ReadTree(P("work/dest")), Tree{});
    WriteBytes(P("in.zip"), "not an archive at all");
    EXPECT_EQ(Extract(ZipExtractOptions{}), TRIMORA_E_UNKNOWN_FORMAT);
    // Removed after it was listed (a folder's file deleted before its turn): said to be gone.
    fs::remove(P("in.zip"));
    ZipExtractSummary summary;
    EXPECT_EQ(Extract(ZipExtractOptions{}, &summary), TRIMORA_E_SOURCE_GONE);
    EXPECT_EQ(summary.refusal, "the file is gone (removed or renamed before its turn); nothing was written");
    ExpectNothingOutsideTheDestination();
}

TEST_F(ZipReaderHostileTest, CancelStopsBeforeTheFirstOrAMiddleEntry)
{
    WriteBytes(P("in.zip"),
               zipfixture::BuildZip({Entry{.name = "0.txt", .data = "a"}, Entry{.name = "1.txt", .data = "b"},
                                     Entry{.name = "2.txt", .data = "c"}, Entry{.name = "3.txt", .data = "d"}}));
    CancelFlag cancel{1};
    EXPECT_EQ(Extract(ZipExtractOptions{.cancel = &cancel}), E_ABORT);
    EXPECT_EQ(ReadTree(P("work/dest")), Tree{});

    cancel = 0;
    SetZipReaderEntryHookForTests([&](uint32_t index) {
        if (index == 2)
            cancel = 1;
    });
    EXPECT_EQ(Extract(ZipExtractOptions{.cancel = &cancel}), E_ABORT);
    EXPECT_EQ(ReadTree(P("work/dest")), (Tree{{"0.txt", "a"}, {"1.txt", "b"}}));
}

// The write error's own code, here a file larger than the process may write.
TEST_F(ZipReaderHostileTest, AWriteErrorFailsWithItsCode)
{
    WriteBytes(P("in.zip"), zipfixture::BuildZip({Entry{.name = "big.bin", .data = std::string(2 << 20, 'z')}}));
    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lowered = saved;
    lowered.rlim_cur = 1 << 20;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
    const HRESULT result = Extract(ZipExtractOptions{});
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(result, TRIMORA_E_FILE_WRITE);
}

}  // namespace
