// Archives and Office packages that a repack could not hold whole, or that would cost without
// bound, taken as queue items: each fails with its code, the original stays byte for byte, and
// nothing is written beside it or left in the temporary folder. An archive whose end record
// counts fewer entries than its directory holds is packed again with every one of them.
#include <filesystem>
#include <mutex>
#include <optional>

#include "engine/slimming/archives/zip/archive_limits_test_hooks.h"
#include "slimming/folder_fixture.h"
#include "slimming/support/office_package.h"
#include "slimming/support/zip_fixture.h"
#include "slimming/support/zip_validators.h"
#include "support/deep_tree.h"

namespace foldertest {
namespace {

using zipfixture::Entry;

class ArchiveRefusalTest : public FolderTest {
protected:
    void TearDown() override
    {
        SetArchiveLimitsForTests(nullptr);
        FolderTest::TearDown();
    }

    // The item the queue makes for the file at name (an archive or an Office package), queued.
    ComPtr<ITrimoraItem> Item(const std::string& name)
    {
        ComPtr<ITrimoraItem> item;
        EXPECT_EQ(queue_->CreateItemForPath(item.Put(), W(name).c_str(), nullptr, -1), S_OK);
        EXPECT_GE(queue_->Insert(item.Get(), -1, 0, nullptr), 0);
        return item;
    }

    size_t FolderBegins()
    {
        size_t begins = 0;
        for (const DWORD code : Codes())
            begins += (code & 0xFFF) == EventFolderBegin ? 1 : 0;
        return begins;
    }
};

// 65,540 entries of a writer without Zip64: the count wraps to 4.
std::string WrappedCount()
{
    std::vector<Entry> entries{{.name = "a.png", .data = PhotoPng()}};
    for (int i = 1; i < 65540; ++i)
        entries.push_back({.name = "e" + std::to_string(i), .data = "", .method = 0});
    return zipfixture::BuildZip(entries);
}

// A name twice over: two photos that land on one place.
std::string Twice(const std::string& first, const std::string& second)
{
    return zipfixture::BuildZip(
        {{.name = first, .data = PhotoPng(160, 120)}, {.name = second, .data = PhotoPng(90, 60)}});
}

std::string DocxWithAPicture()
{
    return officetest::Zip(officetest::WordPackage(officetest::WordPicture("rId7", 2, 1.5),
                                                   {{"rId7", officetest::kImageType, "media/image1.png"}},
                                                   {{"word/media/image1.png", PhotoPng(400, 300)}}));
}

std::string DocxWithAPictureTwice()
{
    return officetest::Zip(officetest::WordPackage(
        officetest::WordPicture("rId7", 2, 1.5), {{"rId7", officetest::kImageType, "media/image1.png"}},
        {{"word/media/image1.png", PhotoPng(400, 300)}, {"word/media/image1.png", PhotoPng(300, 200)}}));
}

std::string TooDeep()
{
    std::string name;
    for (int i = 0; i < 257; ++i)
        name += "d/";
    return zipfixture::BuildZip({{.name = "a.png", .data = PhotoPng()}, {.name = name + "b.png", .data = PhotoPng()}});
}

// Four archives deep, sixteen copies a level, 64 KiB of zeros in each innermost file: within
// every limit one archive at a time, 4,369 archives and 4 GiB together.
std::string Nest()
{
    std::string level =
        zipfixture::BuildZip(std::vector<Entry>(16, Entry{.name = "zeros.bin", .data = std::string(64 << 10, '\0')}));
    for (int depth = 1; depth < 4; ++depth) {
        std::vector<Entry> copies;
        for (int i = 0; i < 16; ++i)
            copies.push_back({.name = "copy" + std::to_string(i) + ".zip", .data = level});
        level = zipfixture::BuildZip(copies);
    }
    return level;
}

std::string Damaged()
{
    std::string zip = zipfixture::BuildZip({{.name = "a.png", .data = PhotoPng()}, {.name = "b.txt", .data = "b"}});
    std::string size;
    zipfixture::PutU32(size, zipfixture::U32(zip, zip.size() - 22 + 12) - 1);
    return zip.replace(zip.size() - 22 + 12, 4, size);
}

struct RefusalCase {
    const char* name;
    const char* file;
    std::string (*build)();
    std::optional<ArchiveLimits> limits;
    HRESULT result;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class ArchiveRefused : public ArchiveRefusalTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ArchiveRefused, FailsWithTheOriginalUntouched)
{
    const RefusalCase& c = GetParam();
    WriteBytes(P(c.file), c.build());
    const std::string original = ReadBytes(P(c.file));
    if (c.limits)
        SetArchiveLimitsForTests(&*c.limits);
    const ComPtr<ITrimoraItem> item = Item(c.file);

    EXPECT_EQ(item->Process(nullptr), c.result);

    EXPECT_EQ(item->GetStatus(), StatusFailed);
    EXPECT_EQ(item->GetResultCode(), c.result);
    EXPECT_EQ(ReadBytes(P(c.file)), original);
    EXPECT_EQ(TreeOf(root_), (std::vector<std::string>{c.file, "tmp/"}));
    // A nest over its budget stops at the first archive past it: its later archives are
    // refused one by one, their contents never unpacked.
    EXPECT_LT(FolderBegins(), 100u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiveRefused,
    ::testing::Values(
        RefusalCase{"WrappedEntryCount", "many.zip", WrappedCount, std::nullopt, TRIMORA_E_ARCHIVE_LIMIT},
        RefusalCase{"OneNameTwice", "album.zip", [] { return Twice("a.png", "a.png"); }, std::nullopt, E_FAIL},
        RefusalCase{"NamesThatMeetOnceNormalised", "album.zip", [] { return Twice("sub\\a.png", "./sub//a.png"); },
                    std::nullopt, E_FAIL},
        RefusalCase{"PackageWithAPartTwice", "report.docx", DocxWithAPictureTwice, std::nullopt, E_FAIL},
        RefusalCase{"FoldersDeeperThanTheLimit", "deep.zip", TooDeep, std::nullopt, TRIMORA_E_ARCHIVE_LIMIT},
        RefusalCase{"NestOverItsBudget", "nest.zip", Nest, ArchiveLimits{.maxTotalSize = 4 << 20},
                    TRIMORA_E_ARCHIVE_LIMIT},
        RefusalCase{"DirectoryCutShort", "album.zip", Damaged, std::nullopt, TRIMORA_E_ARCHIVE_DAMAGED},
        RefusalCase{"NoRoomToUnpack", "album.zip", [] { return Twice("a.png", "b.png"); },
                    ArchiveLimits{.freeSpaceMargin = 1ull << 60}, TRIMORA_E_UNPACK_NO_ROOM}),
    [](const auto& test) { return std::string(test.param.name); });

// The end event of an archive or Office package the temporary folder has no room for says how
// much it needed, and how much of that is the margin kept free.
TEST_F(ArchiveRefusalTest, NoRoomToUnpackSaysHowMuchWasNeeded)
{
    static std::mutex mutex;
    static std::vector<std::u16string> texts;
    texts.clear();
    queue_->SetCallback([](DWORD code, HRESULT, ITrimoraQueue*, ITrimoraItem*, QueueProgress*, const char16_t* text) {
        std::lock_guard lock(mutex);
        if (text && ((code & 0xFFF) == EventFolderDone || (code & 0xFFF) == EventItemDone))
            texts.push_back(text);
        return S_OK;
    });
    const ArchiveLimits noRoom{.freeSpaceMargin = 1ull << 60};
    SetArchiveLimitsForTests(&noRoom);
    WriteBytes(P("album.zip"), Twice("a.png", "b.png"));
    WriteBytes(P("report.docx"), DocxWithAPicture());

    EXPECT_EQ(Item("album.zip")->Process(nullptr), TRIMORA_E_UNPACK_NO_ROOM);
    EXPECT_EQ(Item("report.docx")->Process(nullptr), TRIMORA_E_UNPACK_NO_ROOM);

    std::lock_guard lock(mutex);
    ASSERT_EQ(texts.size(), 2u);
    const std::string lacking = "the temporary folder " + P("tmp") + " has no room to unpack it: it needs ";
    const uint64_t needed = (1ull << 60) + PhotoPng(160, 120).size() + PhotoPng(90, 60).size();
    const std::u16string zipNeeds = plat::FromFsBytes(lacking + std::to_string(needed) + " bytes, ");
    EXPECT_EQ(texts[0].substr(0, zipNeeds.size()), zipNeeds);
    EXPECT_EQ(texts[1].substr(0, lacking.size()), plat::FromFsBytes(lacking));
    // What is needed beyond the unpacked files is said, not hidden in the sum.
    const std::u16string margin =
        plat::FromFsBytes(" are free (the unpacked files take " + std::to_string(needed - (1ull << 60)) + ", and " +
                          std::to_string(1ull << 60) + " more are kept free)");
    EXPECT_NE(texts[0].find(margin), std::u16string::npos);
}

// A photo 256 folders down, the deepest the reader takes, with few descriptors to spare: the
// archive is unpacked, packed again and its work folder removed whole.
TEST_F(ArchiveRefusalTest, TheDeepestTreeTakenIsUnpackedAndRemovedWithFewDescriptors)
{
    std::string folders;
    for (int i = 0; i < 256; ++i)
        folders += "d/";
    WriteBytes(P("deep.zip"), zipfixture::BuildZip({{.name = folders + "a.png", .data = PhotoPng(800, 600)}}));
    const ComPtr<ITrimoraItem> item = Item("deep.zip");
    ComPtr<ITrimoraFolder> archive;
    ASSERT_EQ(item.As(archive), S_OK);
    archive->SetSubFolderDepth(-1);
    {
        const testsupport::LowDescriptorLimit limit(24);
        EXPECT_EQ(item->Process(nullptr), S_OK);
    }
    EXPECT_EQ(item->GetStatus(), StatusDone);
    EXPECT_TRUE(TemporaryFolderEntries().empty());
    const std::vector<std::string> entries = EntriesOf("deep.zip");
    EXPECT_NE(std::find(entries.begin(), entries.end(), folders + "a.jpg"), entries.end());
}

struct KeptCase {
    const char* name;
    std::string (*build)();
};

void PrintTo(const KeptCase& c, std::ostream* out) { *out << c.name; }

class ArchiveKeptWhole : public ArchiveRefusalTest, public ::testing::WithParamInterface<KeptCase> {};

std::vector<Entry> Album()
{
    return {{.name = "a.png", .data = PhotoPng()}, {.name = "b.txt", .data = "bee"}, {.name = "c.txt", .data = "sea"}};
}

// Slimmed in place: the new archive holds every entry of the directory, as Python reads it.
TEST_P(ArchiveKeptWhole, IsPackedAgainWithEveryEntry)
{
    SKIP_WITHOUT_PYTHON();
    const KeptCase& c = GetParam();
    WriteBytes(P("album.zip"), c.build());
    const ComPtr<ITrimoraItem> item = Item("album.zip");

    ASSERT_EQ(item->Process(nullptr), S_OK);

    EXPECT_EQ(item->GetStatus(), StatusDone);
    EXPECT_EQ(EntriesOf("album.zip"), (std::vector<std::string>{"a.jpg", "b.txt", "c.txt"}));
    EXPECT_EQ(ziptest::PythonReading(P("album.zip"), "*sorted(i.filename for i in z.infolist())"), "a.jpg b.txt c.txt");
    EXPECT_TRUE(TemporaryFolderEntries().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiveKeptWhole,
    ::testing::Values(KeptCase{"CountSaysOne", [] { return zipfixture::WithCount(zipfixture::BuildZip(Album()), 1); }},
                      KeptCase{"Zip64RecordSaysOne",
                               [] { return zipfixture::WithZip64End(zipfixture::BuildZip(Album()), 1); }}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace foldertest
