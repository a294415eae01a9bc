// Zip archives as queue items: unpacked into a private work folder, their images slimmed there,
// packed again beside the output and put in place only when smaller; hostile archives fail with
// the original untouched and nothing left in the temporary folder.
#include <fcntl.h>
#include <sys/stat.h>

#include <thread>
#include <utility>

#include "corpus/support/tool_run.h"
#include "engine/slimming/archives/zip/archive_limits_test_hooks.h"
#include "engine/slimming/archives/zip/zip_reader_test_hooks.h"
#include "engine/slimming/archives/zip/zip_writer_test_hooks.h"
#include "engine/slimming/slim_step.h"
#include "slimming/folder_fixture.h"
#include "slimming/support/event_recorder.h"
#include "slimming/support/file_tree.h"
#include "slimming/support/zip_fixture.h"
#include "slimming/support/zip_validators.h"
#include "support/trace_capture.h"

namespace foldertest {
namespace {

using zipfixture::BuildZip;
using zipfixture::Entry;

class ArchiveItemTest : public FolderTest {
protected:
    void WriteZip(const std::string& name, const std::vector<Entry>& entries)
    {
        WriteBytes(P(name), BuildZip(entries));
    }

    // Processes archive while another thread cancels it as soon as its first file is being
    // slimmed; the slimming of that file waits for the cancel (5 s at most). sawCancel tells
    // whether the cancel reached it.
    HRESULT ProcessCancelledAtTheFirstFile(ITrimoraFolder* archive, bool& sawCancel)
    {
        std::atomic<bool> entered{false};
        std::atomic<bool> saw{false};
        const SlimStep previous = SetSlimStepForTests(
            [&](const char16_t*, const char16_t*, const TrimoraParam*, TrimoraDataType*, const CancelFlag* cancel) {
                entered = true;
                for (int i = 0; i < 5000 && !cancel->load(); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                saw = cancel->load() != 0;
                return saw ? E_ABORT : S_OK;
            });
        std::thread canceller([&] {
            while (!entered)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            archive->Cancel();
        });
        const HRESULT hr = archive->Process(nullptr);
        canceller.join();
        SetSlimStepForTests(previous);
        sawCancel = saw;
        return hr;
    }

    // The end event of item among those recorded, once it came; none after a wait.
    static QueueEventPtr EndOf(testsupport::EventRecorder& events, ITrimoraItem* item)
    {
        QueueEventPtr end;
        events.WaitFor([&](const testsupport::EventRecorder::Events& recorded) {
            for (const QueueEventPtr& e : recorded)
                if ((e->code & ~EventFlagQueueRun) == EventFolderDone && e->item.Get() == item)
                    end = e;
            return end != nullptr;
        });
        return end;
    }

    // The archive as the user has it: a photo, texts, an empty folder.
    std::vector<Entry> Album()
    {
        return {{.name = "a.png", .data = PhotoPng()},
                {.name = "notes.txt", .data = std::string(3000, 'n')},
                {.name = "empty/", .data = "", .method = 0},
                {.name = "sub/c.txt", .data = "inside"}};
    }
};

TEST_F(ArchiveItemTest, RepacksInPlaceWhenSmaller)
{
    WriteZip("album.zip", Album());
    const ComPtr<ITrimoraFolder> archive = Folder("album.zip");

    ASSERT_EQ(archive->Process(nullptr), S_OK);

    EXPECT_EQ(archive->GetStatus(), StatusDone);
    EXPECT_EQ(EntriesOf("album.zip"), (std::vector<std::string>{"a.jpg", "empty/", "notes.txt", "sub/", "sub/c.txt"}));
    EXPECT_TRUE(DecodesAsJpeg(EntryBytes("a.jpg")));
    EXPECT_EQ(EntryBytes("notes.txt"), std::string(3000, 'n'));
    EXPECT_EQ(EntryBytes("sub/c.txt"), "inside");
    EXPECT_EQ(archive->GetOutputFileSize(), static_cast<INT64>(ReadBytes(P("album.zip")).size()));
    EXPECT_TRUE(TemporaryFolderEntries().empty());
    EXPECT_EQ(TreeOf(root_),
              (std::vector<std::string>{"album.zip", "tmp/", "unpacked-1/", "unpacked-1/a.jpg", "unpacked-1/empty/",
                                        "unpacked-1/notes.txt", "unpacked-1/sub/", "unpacked-1/sub/c.txt"}));
}

struct KeptCase {
    const char* name;
    std::vector<Entry> (*entries)();  // built in the test, not when the cases are registered
    int32_t minRate;
    HRESULT result;
};

void PrintTo(const KeptCase& c, std::ostream* out) { *out << c.name; }

class ArchiveKeptTest : public ArchiveItemTest, public ::testing::WithParamInterface<KeptCase> {};

// A repack that is not small enough, or has nothing to slim, never replaces the original.
TEST_P(ArchiveKeptTest, OriginalStaysAsItWas)
{
    const KeptCase& c = GetParam();
    WriteZip("album.zip", c.entries());
    const std::string before = ReadBytes(P("album.zip"));
    SetRecord(DataTypeZip, c.minRate, 0);
    const ComPtr<ITrimoraFolder> archive = Folder("album.zip");

    EXPECT_EQ(archive->Process(nullptr), c.result);

    EXPECT_EQ(archive->GetStatus(), StatusAlreadySlimmed);
    EXPECT_EQ(ReadBytes(P("album.zip")), before);
    EXPECT_EQ(TreeOf(root_), (std::vector<std::string>{"album.zip", "tmp/"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiveKeptTest,
    ::testing::Values(KeptCase{"not_small_enough",
                               [] { return std::vector<Entry>{{.name = "a.png", .data = PhotoPng()}}; }, 99, S_OK},
                      KeptCase{"nothing_to_slim",
                               [] { return std::vector<Entry>{{.name = "notes.txt", .data = "text"}}; }, 5,
                               TRIMORA_S_NOT_PROCESSED}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(ArchiveItemTest, OutputElsewhereThenTheOriginalsRule)
{
    WriteZip("album.zip", Album());
    queue_->SetFileNameChanges(
        MakePair(RuleFields().Path(u"filenamechange://delete"), RuleFields().Suffix(u"_small").Ext(1)).Get());
    const ComPtr<ITrimoraFolder> archive = Folder("album.zip");

    ASSERT_EQ(archive->Process(nullptr), S_OK);

    EXPECT_EQ(archive->GetOutputFileName(), W("album_small.zip"));
    EXPECT_FALSE(Exists(P("album.zip")));
    EXPECT_EQ(EntriesOf("album_small.zip"),
              (std::vector<std::string>{"a.jpg", "empty/", "notes.txt", "sub/", "sub/c.txt"}));
}

// The archive saved anew (one byte rewritten in place) while it is packed again: the result of
// the old version is not placed beside it either.
TEST_F(ArchiveItemTest, AnArchiveSavedMeanwhileGetsNoResult)
{
    WriteZip("album.zip", Album());
    queue_->SetFileNameChanges(MakePair({}, RuleFields().Suffix(u"_small").Ext(1)).Get());
    const ComPtr<ITrimoraFolder> archive = Folder("album.zip");
    const std::string source = P("album.zip");
    bool saved = false;
    SetZipWriterBlockHookForTests([&](std::u16string_view, uint64_t) {
        if (std::exchange(saved, true))
            return;
        const int fd = ::open(source.c_str(), O_WRONLY | O_CLOEXEC);
        EXPECT_EQ(::pwrite(fd, "S", 1, 40), 1);
        ::close(fd);
    });
    const HRESULT result = archive->Process(nullptr);
    SetZipWriterBlockHookForTests({});

    EXPECT_TRUE(saved);
    EXPECT_EQ(result, TRIMORA_E_ORIGINAL_CHANGED);
    EXPECT_EQ(archive->GetStatus(), StatusFailed);
    EXPECT_EQ(ReadBytes(source), BuildZip(Album()).replace(40, 1, "S"));
    EXPECT_FALSE(Exists(P("album_small.zip")));
    EXPECT_TRUE(TemporaryFolderEntries().empty());
}

std::string Nested(int depth)
{
    std::string zip = BuildZip({{.name = "a.png", .data = PhotoPng(40, 30)}});
    for (int level = 1; level < depth; ++level)
        zip = BuildZip({{.name = "level" + std::to_string(level) + ".zip", .data = zip, .method = 0}});
    return zip;
}

struct HostileCase {
    const char* name;
    std::string (*zip)();  // built in the test, not when the cases are registered
    HRESULT result;
    // What the trace line and the end event's text say of the refusal, and its step.
    const char* reason;
    const char* step = "unpack";
};

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

class HostileArchiveTest : public ArchiveItemTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileArchiveTest, FailsWithTheOriginalUntouchedAndNothingLeft)
{
    const HostileCase& c = GetParam();
    const std::string zip = c.zip();
    ASSERT_EQ(::mkdir(P("box").c_str(), 0755), 0);
    WriteBytes(P("box/hostile.zip"), zip);
    const ComPtr<ITrimoraFolder> archive = Folder("box/hostile.zip");
    testsupport::EventRecorder events;
    queue_->SetNotifyWindow(events.Handle());
    const testsupport::TraceCapture trace;

    EXPECT_EQ(archive->Process(nullptr), c.result);

    EXPECT_EQ(archive->GetStatus(), StatusFailed);
    EXPECT_EQ(archive->GetResultCode(), c.result);
    EXPECT_EQ(ReadBytes(P("box/hostile.zip")), zip);
    EXPECT_EQ(TreeOf(root_), (std::vector<std::string>{"box/", "box/hostile.zip", "tmp/"}));
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(c.result));
    const std::string path = P("box/hostile.zip");
    std::vector<std::string> lines;
    for (const std::string& line : trace.Starting("Archive refused at "))
        if (line.ends_with("): " + path + "\n"))
            lines.push_back(line);  // not those of the archives inside
    EXPECT_EQ(lines, std::vector<std::string>{"Archive refused at " + std::string(c.step) + ": " + c.reason + " (" +
                                              code + "): " + path + "\n"});
    ITrimoraItem* const self = archive.Get();
    QueueEventPtr end;
    ASSERT_TRUE(events.WaitFor([&](const testsupport::EventRecorder::Events& recorded) {
        for (const QueueEventPtr& e : recorded)
            if (e->code == EventFolderDone && e->item.Get() == self)
                end = e;
        return end != nullptr;
    }));
    EXPECT_EQ(end->message, plat::FromFsBytes(c.reason));
}

INSTANTIATE_TEST_SUITE_P(
    Archives, HostileArchiveTest,
    ::testing::Values(
        HostileCase{"climbing_name",
                    [] {
                        return BuildZip({{.name = "a.png", .data = PhotoPng()}, {.name = "../x", .data = "x"}});
                    },
                    TRIMORA_E_UNSAFE_ENTRY, "entry ../x climbs out of the archive"},
        HostileCase{"backslash_climb",
                    [] {
                        return BuildZip({{.name = "a.png", .data = PhotoPng()}, {.name = "..\\x", .data = "x"}});
                    },
                    TRIMORA_E_UNSAFE_ENTRY, "entry ..\\x climbs out of the archive"},
        HostileCase{"absolute_name",
                    [] {
                        return BuildZip({{.name = "a.png", .data = PhotoPng()}, {.name = "/abs", .data = "x"}});
                    },
                    TRIMORA_E_UNSAFE_ENTRY, "entry /abs is an absolute path"},
        HostileCase{"drive_letter",
                    [] {
                        return BuildZip({{.name = "a.png", .data = PhotoPng()}, {.name = "C:x", .data = "x"}});
                    },
                    TRIMORA_E_UNSAFE_ENTRY, "entry C:x names a drive"},
        HostileCase{"nul_in_a_name",
                    [] {
                        return BuildZip(
                            {{.name = "a.png", .data = PhotoPng()}, {.name = std::string("b\0.txt", 6), .data = "x"}});
                    },
                    TRIMORA_E_UNSAFE_ENTRY, "entry b\\x00.txt holds a control character"},
        HostileCase{"link_entry",
                    [] {
                        return BuildZip({{.name = "a.png", .data = PhotoPng()},
                                         {.name = "link",
                                          .data = "/etc",
                                          .madeBy = zipfixture::kMadeByUnix,
                                          .external = zipfixture::kUnixLinkAttributes}});
                    },
                    E_FAIL, "entry link is a symbolic link"},
        HostileCase{"truncated", [] { return BuildZip({{.name = "a.png", .data = PhotoPng()}}).substr(0, 900); },
                    TRIMORA_E_ARCHIVE_DAMAGED, "the archive's central directory is missing"},
        HostileCase{"not_a_zip", [] { return std::string("plain text, named .zip\n"); }, TRIMORA_E_UNKNOWN_FORMAT,
                    "the file is no zip archive"},
        HostileCase{"crc_mismatch", [] { return BuildZip({{.name = "a.png", .data = PhotoPng(), .crc = 1234}}); },
                    E_FAIL, "entry a.png does not inflate to its stated size and CRC-32"},
        HostileCase{"encrypted_entry", [] { return BuildZip({{.name = "a.png", .data = PhotoPng(), .flags = 1}}); },
                    TRIMORA_E_PASSWORD_PROTECTED, "entry a.png is encrypted"},
        HostileCase{"nested_six_deep", [] { return Nested(6); }, TRIMORA_E_ARCHIVE_LIMIT,
                    "an archive inside it exceeds the limits", "slim its entries"},
        HostileCase{"overlapping_entries", [] { return zipfixture::BuildOverlapBomb(20, std::string(5000, 'k')); },
                    TRIMORA_E_ARCHIVE_LIMIT,
                    "the archive exceeds the limits of entry sizes, compression ratio or overlap"}),
    [](const auto& test) { return std::string(test.param.name); });

// The bytes the writer writes before an archive's end record, lowered from 4 GiB for the cases
// below.
constexpr uint64_t kLoweredWriterBound = 256 * 1024;

struct TooLargeCase {
    const char* name;
    std::vector<Entry> (*entries)();  // built in the test, not when the cases are registered
    // Whether what is kept as it is already passes the bound: then nothing is unpacked.
    bool knownBeforeUnpacking;
};

void PrintTo(const TooLargeCase& c, std::ostream* out) { *out << c.name; }

class ArchiveTooLargeTest : public ArchiveItemTest, public ::testing::WithParamInterface<TooLargeCase> {};

// An archive whose repack would not fit the classic fields fails with its reason, nothing left:
// before it is unpacked when the entries kept as they are (stored, of no type that is slimmed)
// already pass the bound, else when the writer reaches it.
TEST_P(ArchiveTooLargeTest, FailsWithItsReasonAndNothingLeft)
{
    const TooLargeCase& c = GetParam();
    ASSERT_EQ(::mkdir(P("box").c_str(), 0755), 0);
    WriteBytes(P("box/album.zip"), BuildZip(c.entries()));
    const std::string zip = ReadBytes(P("box/album.zip"));
    queue_->SetFileNameChanges(MakePair({}, RuleFields().Suffix(u"_small").Ext(1)).Get());
    const ComPtr<ITrimoraFolder> archive = Folder("box/album.zip");
    testsupport::EventRecorder events;
    queue_->SetNotifyWindow(events.Handle());
    uint32_t unpacked = 0;
    SetZipReaderEntryHookForTests([&](uint32_t) { ++unpacked; });
    SetZipWriterMostBytesForTests(kLoweredWriterBound);
    const HRESULT result = archive->Process(nullptr);
    SetZipWriterMostBytesForTests(0);
    SetZipReaderEntryHookForTests({});

    EXPECT_EQ(result, TRIMORA_E_ARCHIVE_LIMIT);
    EXPECT_EQ(archive->GetStatus(), StatusFailed);
    EXPECT_EQ(unpacked == 0, c.knownBeforeUnpacking) << unpacked;
    EXPECT_EQ(archive->GetInnerQueue()->GetCount() == 0, c.knownBeforeUnpacking);
    EXPECT_EQ(ReadBytes(P("box/album.zip")), zip);
    EXPECT_EQ(TreeOf(root_), (std::vector<std::string>{"box/", "box/album.zip", "tmp/"}));
    const QueueEventPtr end = EndOf(events, archive.Get());
    ASSERT_NE(end, nullptr);
    const std::u16string reason = u"the repacked archive would be larger than 4 GiB, which it is not written beyond";
    EXPECT_EQ(end->message, reason);
    EXPECT_EQ(archive->GetFailureReason(), reason);
}

INSTANTIATE_TEST_SUITE_P(
    Archives, ArchiveTooLargeTest,
    ::testing::Values(TooLargeCase{"stored_entries_kept_as_they_are",
                                   [] {
                                       return std::vector<Entry>{
                                           {.name = "a.png", .data = PhotoPng()},
                                           {.name = "video.mp4", .data = testsupport::Noise(150'000), .method = 0},
                                           {.name = "audio.m4a", .data = testsupport::Noise(150'000), .method = 0}};
                                   },
                                   true},
                      // Deflated again, their new size is known only once written.
                      TooLargeCase{"deflated_entries_written_past_it",
                                   [] {
                                       return std::vector<Entry>{
                                           {.name = "a.png", .data = PhotoPng()},
                                           {.name = "video.mp4", .data = testsupport::Noise(150'000)},
                                           {.name = "audio.m4a", .data = testsupport::Noise(150'000)}};
                                   },
                                   false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(ArchiveItemTest, NestedArchivesWithinTheLimitAreSlimmedToo)
{
    WriteBytes(P("nest.zip"), Nested(4));
    const ComPtr<ITrimoraFolder> archive = Folder("nest.zip");

    ASSERT_EQ(archive->Process(nullptr), S_OK);

    EXPECT_EQ(archive->GetStatus(), StatusDone);
    EXPECT_EQ(EntriesOf("nest.zip"), (std::vector<std::string>{"level3.zip"}));
    EXPECT_TRUE(TemporaryFolderEntries().empty());
}

// A clean-up of old files while the archive is packed again: the work folder's files are as new
// as the run (the entries' 1980 dates go only into the archive), and an entry's file taken anyway
// fails the repack with the entry's name, the original untouched, also inside another archive.
TEST_F(ArchiveItemTest, AnEntryTakenFromTheWorkFolderFailsTheRepack)
{
    const std::string album = BuildZip(Album());
    for (const bool nested : {false, true}) {
        SCOPED_TRACE(nested ? "nested" : "plain");
        const std::string zip = nested ? BuildZip({{.name = "album.zip", .data = album, .method = 0}}) : album;
        WriteBytes(P("in.zip"), zip);
        const ComPtr<ITrimoraFolder> archive = Folder("in.zip");
        archive->SetSubFolderDepth(-1);
        testsupport::EventRecorder events;
        queue_->SetNotifyWindow(events.Handle());
        bool taken = false;
        SetZipWriterBlockHookForTests([&](std::u16string_view source, uint64_t) {
            std::string notes;
            plat::ToFsBytes(source.substr(0, source.rfind(u'/')), notes);
            notes += "/notes.txt";
            struct stat st;
            if (taken || ::stat(notes.c_str(), &st) != 0)
                return;
            EXPECT_GT(st.st_mtime, ::time(nullptr) - 600);
            taken = ::unlink(notes.c_str()) == 0;
        });
        const HRESULT result = archive->Process(nullptr);
        SetZipWriterBlockHookForTests({});

        EXPECT_TRUE(taken);
        EXPECT_EQ(ReadBytes(P("in.zip")), zip);
        EXPECT_TRUE(TemporaryFolderEntries().empty());
        ITrimoraItem* const failed = nested ? Child(archive.Get(), "album.zip") : archive.Get();
        ASSERT_NE(failed, nullptr);
        EXPECT_EQ(failed->GetStatus(), StatusFailed);
        EXPECT_EQ(failed->GetResultCode(), TRIMORA_E_NOT_FOUND);
        if (!nested) {
            EXPECT_EQ(result, TRIMORA_E_NOT_FOUND);
        } else {
            EXPECT_EQ(archive->GetStatus(), StatusFailed);  // its only file failed
        }
        const QueueEventPtr end = EndOf(events, failed);
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(end->message, u"entry notes.txt is missing from the work folder");
    }
}

// The writer reads a stored entry twice (its CRC first, then its copy): a file taken between the
// two is missing, named as one taken before.
TEST_F(ArchiveItemTest, AnEntryTakenWhileTheWriterReadsItFailsTheRepackWithItsName)
{
    std::vector<Entry> entries = Album();
    entries[1].method = 0;  // notes.txt, stored
    WriteZip("in.zip", entries);
    const std::string zip = ReadBytes(P("in.zip"));
    const ComPtr<ITrimoraFolder> archive = Folder("in.zip");
    testsupport::EventRecorder events;
    queue_->SetNotifyWindow(events.Handle());
    bool taken = false;
    SetZipWriterBlockHookForTests([&](std::u16string_view source, uint64_t) {
        std::string path;
        plat::ToFsBytes(source, path);
        if (!taken && path.ends_with("/notes.txt"))
            taken = ::unlink(path.c_str()) == 0;
    });
    const HRESULT result = archive->Process(nullptr);
    SetZipWriterBlockHookForTests({});

    EXPECT_TRUE(taken);
    EXPECT_EQ(result, TRIMORA_E_NOT_FOUND);
    EXPECT_EQ(archive->GetStatus(), StatusFailed);
    EXPECT_EQ(ReadBytes(P("in.zip")), zip);
    EXPECT_TRUE(TemporaryFolderEntries().empty());
    const QueueEventPtr end = EndOf(events, archive.Get());
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->message, u"entry notes.txt is missing from the work folder");
}

// A folder entry holds no data: its empty folder taken from the work folder, it is still written.
TEST_F(ArchiveItemTest, AFolderEntryWhoseFolderWasTakenIsWrittenAnyway)
{
    WriteZip("in.zip", Album());
    const ComPtr<ITrimoraFolder> archive = Folder("in.zip");
    bool taken = false;
    SetZipWriterBlockHookForTests([&](std::u16string_view source, uint64_t) {
        std::string path;
        plat::ToFsBytes(source, path);
        if (!taken && path.ends_with("/notes.txt"))  // packed before the folder entry
            taken = ::rmdir((path.substr(0, path.rfind('/')) + "/empty").c_str()) == 0;
    });
    const HRESULT result = archive->Process(nullptr);
    SetZipWriterBlockHookForTests({});

    EXPECT_TRUE(taken);
    ASSERT_EQ(result, S_OK);
    EXPECT_EQ(archive->GetStatus(), StatusDone);
    EXPECT_EQ(EntriesOf("in.zip"), (std::vector<std::string>{"a.jpg", "empty/", "notes.txt", "sub/", "sub/c.txt"}));
    if (!ziptest::kUnzip.empty()) {
        const corpus::ToolRun listed = corpus::RunTool({ziptest::kUnzip, "-Z1", P("in.zip")}, std::chrono::seconds(30));
        EXPECT_TRUE(listed.ExitedWith(0)) << listed.Describe();
        EXPECT_EQ(listed.out, "a.jpg\nnotes.txt\nempty/\nsub/c.txt\n");
    }
    EXPECT_TRUE(TemporaryFolderEntries().empty());
}

TEST_F(ArchiveItemTest, HighRatioEntryIsRefusedUnderALoweredCap)
{
    ArchiveLimits limits;
    limits.maxRatio = 50;
    limits.ratioFloor = 4096;
    SetArchiveLimitsForTests(&limits);
    WriteZip("bomb.zip", {{.name = "zeros.txt", .data = std::string(1 << 20, '\0')}});
    const ComPtr<ITrimoraFolder> archive = Folder("bomb.zip");

    EXPECT_EQ(archive->Process(nullptr), TRIMORA_E_ARCHIVE_LIMIT);
    SetArchiveLimitsForTests(nullptr);
    EXPECT_TRUE(TemporaryFolderEntries().empty());
}

// A cancel while a file of the archive is being slimmed ends the whole run; the rest is not
// started and the archive is neither repacked nor touched.
TEST_F(ArchiveItemTest, CancelDuringAFileEndsTheRun)
{
    WriteZip("album.zip", {{.name = "a.png", .data = PhotoPng()}, {.name = "b.png", .data = PhotoPng()}});
    const std::string before = ReadBytes(P("album.zip"));
    const ComPtr<ITrimoraFolder> archive = Folder("album.zip");
    bool sawCancel = false;

    EXPECT_EQ(ProcessCancelledAtTheFirstFile(archive.Get(), sawCancel), E_ABORT);

    EXPECT_TRUE(sawCancel);
    EXPECT_EQ(archive->GetStatus(), StatusFailed);
    EXPECT_EQ(archive->GetResultCode(), E_ABORT);
    EXPECT_EQ(Child(archive.Get(), "b.png")->GetStatus(), StatusReady);
    EXPECT_EQ(ReadBytes(P("album.zip")), before);
    EXPECT_TRUE(TemporaryFolderEntries().empty());
}

// The cancel reaches an archive inside the archive too: its file stops, and its next file is
// never started.
TEST_F(ArchiveItemTest, CancelReachesAnArchiveInside)
{
    const std::string inner = BuildZip({{.name = "a.png", .data = PhotoPng()}, {.name = "b.png", .data = PhotoPng()}});
    WriteZip("outer.zip", {{.name = "inner.zip", .data = inner, .method = 0}});
    const ComPtr<ITrimoraFolder> archive = Folder("outer.zip");
    bool sawCancel = false;

    EXPECT_EQ(ProcessCancelledAtTheFirstFile(archive.Get(), sawCancel), E_ABORT);

    EXPECT_TRUE(sawCancel);
    ComPtr<ITrimoraFolder> nested;
    ASSERT_EQ(ComPtr<ITrimoraItem>(Child(archive.Get(), "inner.zip")).As(nested), S_OK);
    EXPECT_EQ(nested->GetStatus(), StatusFailed);
    EXPECT_EQ(Child(nested.Get(), "b.png")->GetStatus(), StatusReady);
    EXPECT_TRUE(TemporaryFolderEntries().empty());
}

TEST_F(ArchiveItemTest, CabAndLzhAreRecognisedAndFail)
{
    WriteBytes(P("old.cab"), "MSCF");
    SetRecord(DataTypeCab, 5, 0);
    const ComPtr<ITrimoraFolder> archive = Folder("old.cab");

    EXPECT_EQ(archive->Process(nullptr), E_FAIL);

    EXPECT_EQ(archive->GetStatus(), StatusFailed);
    EXPECT_EQ(Codes(), (std::vector<DWORD>{EventItemAdded, EventFolderBegin, EventFolderDone}));
}

}  // namespace
}  // namespace foldertest
