// The pictures of a folder, an archive or an Office document slimmed ahead on the slimming
// threads: the same events in the same order and the same outputs as one after another, nothing
// left behind by a cancel, and a source saved over after its preparation slimmed from its new
// content, never placed from the old.
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <mutex>
#include <utility>

#include "engine/slimming/items/child_look_ahead.h"
#include "engine/slimming/passes/pdf/slimming_threads.h"
#include "slimming/folder_fixture.h"
#include "slimming/support/office_package.h"
#include "support/case_name.h"
#include "support/change_time.h"
#include "trimora/program_support.h"
#include "trimora/queue.h"

namespace foldertest {
namespace {

// Compares runs that prepare pictures ahead on several threads with the plain run on one thread,
// and then disturbs the preparation by cancelling or by saving over a source. The fixture records
// each queue event under a lock and installs a hook that is called for each prepared source, which
// lets a test count preparations or act at that very moment. Inputs are a folder, an archive, a
// presentation or separate queue items, and outputs go below "out". The hook and the thread count
// outlive a queue, so the fixture has to reset them after each test.
struct Seen {
    DWORD code;
    HRESULT hr;
    std::string name;  // the item's file name without its folder
    bool operator==(const Seen&) const = default;
};

// Found by the test library through the type's namespace, so a failed comparison shows codes in
// hex and a name instead of raw bytes.
void PrintTo(const Seen& seen, std::ostream* out)
{
    *out << std::hex << seen.code << " " << seen.hr << " " << seen.name;
}

std::string BaseName(const std::u16string& path)
{
    std::string bytes;
    plat::ToFsBytes(path, bytes);
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is returned.
    return bytes.substr(bytes.rfind('/') + 1);
}

class FolderLookAheadTest : public FolderTest {
protected:
    void SetUp() override
    {
        // The base has to be set up first, since everything below works on queue_; setting the
        // callback afterwards puts this class's Record in place.
        FolderTest::SetUp();
        queue_->SetCallback(&FolderLookAheadTest::Record);
        GiveFoldersFolderOutput();
        queue_->SetFolderNameChanges(MakePair({}, RuleFields().Path(W("out")).Overwrite()).Get());
        queue_->SetFolderFileNameChanges(MakePair({}, RuleFields().Ext(1)).Get());
        queue_->SetFileNameChanges(MakePair({}, RuleFields().Path(W("out")).Overwrite()).Get());
        // A document's PNG pictures become JPEG, as a folder's do.
        DocumentPngBecomesJpeg();
    }
    void TearDown() override
    {
        // The hook holds a pointer to this fixture and must be gone before the fixture is. Neither
        // setting belongs to the queue, so both would otherwise carry over into the next test.
        SetPreparedHookForTests({});
        SetSlimmingThreadCount(0);
        FolderTest::TearDown();
    }

    std::vector<Seen> Events()
    {
        // Returns a copy made under the lock, because Record may be adding events from the queue's
        // worker at the same time.
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    void ForgetEvents()
    {
        std::lock_guard lock(m_mutex);
        m_events.clear();
    }

    // Counts the preparations, and runs then on each source.
    std::atomic<int> prepared_{0};
    // Preparations finish on several threads, so the hook can run more than once at a time. The
    // count is atomic, and a callback has to guard its own state. Callbacks that capture a test's
    // locals by reference rely on processing having ended before those locals go.
    void OnPrepared(std::function<void(const std::u16string&)> then = {})
    {
        SetPreparedHookForTests([this, then](const std::u16string& source) {
            ++prepared_;
            if (then)
                then(source);
        });
    }

    // Every file below folder (relative) with its bytes; archives by their entries.
    std::vector<std::pair<std::string, std::string>> Contents(const std::string& folder)
    {
        std::vector<std::pair<std::string, std::string>> contents;
        for (const std::string& name : TreeOf(P(folder))) {
            // Folders are listed with a trailing slash and have no bytes to compare.
            if (name.back() == '/')
                continue;
            const std::string path = folder + "/" + name;
            // A package is compared by its unpacked entries, so differences in the container
            // itself do not count, only names and contents.
            const bool zipped = name.ends_with(".zip") || name.ends_with(".pptx");
            if (!zipped) {
                contents.emplace_back(name, ReadBytes(P(path)));
                continue;
            }
            // EntryBytes gets the entry's name without its archive, so the reading stays inside
            // the loop over that archive's own entries. Results are keyed like "x.zip:y.jpg",
            // which keeps equal names in two archives apart.
            for (const std::string& entry : EntriesOf(path))
                if (entry.back() != '/')
                    contents.emplace_back(name + ":" + entry, EntryBytes(entry));
        }
        return contents;
    }

private:
    static HRESULT Record(DWORD code, HRESULT hr, ITrimoraQueue* queue, ITrimoraItem* item, QueueProgress*,
                          const char16_t*)
    {
        // The user value is turned back into a FolderTest pointer first and only then cast down to
        // this class; going straight to the derived type would skip any pointer adjustment.
        auto* self = static_cast<FolderLookAheadTest*>(reinterpret_cast<FolderTest*>(queue->GetUserValue()));
        std::lock_guard lock(self->m_mutex);
        // An event about the queue itself has no item and is kept with an empty name, so that its
        // place in the order is compared too.
        self->m_events.push_back({code, hr, item ? BaseName(item->GetOriginalFileName()) : std::string()});
        return S_OK;
    }

    std::mutex m_mutex;
    std::vector<Seen> m_events;
};

// Pictures of several sizes, one that is no picture and one already slim.
std::vector<std::pair<std::string, std::string>> Pictures()
{
    std::vector<std::pair<std::string, std::string>> pictures;
    // The sizes run from 120x90 to 440x330, so preparations take unequal time and may well finish
    // in another order than they began.
    for (uint32_t i = 0; i < 9; ++i)
        pictures.emplace_back("p" + std::to_string(i) + ".png", PhotoPng(120 + 40 * i, 90 + 30 * i));
    // Sorted by name, this one falls between p4 and p5, so a failure in the middle must not
    // disturb the children around it.
    pictures.emplace_back("p4b.png", "not a picture");
    pictures.emplace_back("p6b.jpg", imagefiles::AsText(imagefiles::Jpeg(imagefiles::Photo({16, 16}), {})));
    return pictures;
}

std::vector<officetest::Part> DeckOf(const std::vector<std::pair<std::string, std::string>>& pictures)
{
    const std::string pml = "http://schemas.openxmlformats.org/presentationml/2006/main";
    std::string tree;
    std::vector<officetest::Rel> rels = {{"rId1", officetest::kLayoutType, "../slideLayouts/slideLayout1.xml"}};
    std::vector<officetest::Part> media;
    for (size_t i = 0; i < pictures.size(); ++i) {
        // rId1 is taken by the slide's layout, so the first picture becomes rId2. The same id goes
        // into the slide and into its relationships, and the two have to agree for the picture to
        // be found.
        const std::string id = "rId" + std::to_string(i + 2);
        // The extents are in units of 914400 to the inch, so each picture is shown at 4 by 3
        // inches. Even the largest, 440 pixels wide, then has only 110 pixels to the inch.
        tree += "<p:pic><p:blipFill><a:blip r:embed=\"" + id +
                "\"/></p:blipFill><p:spPr><a:xfrm><a:ext cx=\"3657600\" cy=\"2743200\"/></a:xfrm></p:spPr></p:pic>";
        rels.push_back({id, officetest::kImageType, "../media/" + pictures[i].first});
        media.push_back({"ppt/media/" + pictures[i].first, pictures[i].second});
    }
    std::vector<officetest::Part> parts = {
        {"[Content_Types].xml",
         officetest::ContentTypes(
             {{"ppt/presentation.xml",
               "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml"},
              {"ppt/slides/slide1.xml", "application/vnd.openxmlformats-officedocument.presentationml.slide+xml"}})},
        {"_rels/.rels", officetest::Relationships({{"rId1", std::string(officetest::kDocRelNs) + "/officeDocument",
                                                    "ppt/presentation.xml"}})},
        {"ppt/presentation.xml", "<p:presentation xmlns:p=\"" + pml + "\"/>"},
        {"ppt/_rels/presentation.xml.rels",
         officetest::Relationships({{"rId2", officetest::kSlideType, "slides/slide1.xml"}})},
        {"ppt/slides/slide1.xml",
         "<p:sld xmlns:p=\"" + pml +
             "\" xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
             "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><p:cSld><p:spTree>" +
             tree + "</p:spTree></p:cSld></p:sld>"},
        {"ppt/slides/_rels/slide1.xml.rels", officetest::Relationships(rels)},
        {"ppt/slideLayouts/slideLayout1.xml", "<p:sldLayout xmlns:p=\"" + pml + "\"/>"},
    };
    // The pictures follow the fixed parts in their given order, with the bytes that are no picture
    // stored like the rest.
    for (officetest::Part& part : media)
        parts.push_back(std::move(part));
    return parts;
}

struct KindCase {
    const char* name;
    std::string input;  // made in the test's folder by write, given its path
    void (*write)(const std::string& path);
};

// Without it the test library would print the bytes of the struct, pointers included.
void PrintTo(const KindCase& c, std::ostream* out) { *out << c.name; }

class FolderLookAheadKindTest : public FolderLookAheadTest, public ::testing::WithParamInterface<KindCase> {};

void WriteFolder(const std::string& path)
{
    // Fails if the folder is already there, so a caller that writes twice has to remove the first
    // one.
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
    for (const auto& [name, bytes] : Pictures())
        WriteBytes(path + "/" + name, bytes);
}

void WriteZip(const std::string& path)
{
    std::vector<officetest::Part> parts;
    for (const auto& [name, bytes] : Pictures())
        parts.push_back({name, bytes});
    WriteBytes(path, officetest::Zip(parts));
}

void WriteDeck(const std::string& path) { WriteBytes(path, officetest::Zip(DeckOf(Pictures()))); }

// The run on one thread comes first and serves as the yardstick; the run on four has to match it
// in events, outputs, status, code and size.
TEST_P(FolderLookAheadKindTest, EventsResultsAndOutputsAreThoseOfTheRunOneAfterAnother)
{
    const KindCase& kind = GetParam();
    struct Run {
        std::vector<Seen> events;
        std::vector<std::pair<std::string, std::string>> outputs;
        DWORD status;
        HRESULT result;
        INT64 outputSize;
    };
    std::vector<Run> runs;
    for (const unsigned threads : {1u, 4u}) {
        // Both runs start from a freshly written input and an empty output folder, so nothing from
        // the first can show up in the second.
        std::filesystem::remove_all(P(kind.input));
        kind.write(P(kind.input));
        ASSERT_EQ(::mkdir(P("out").c_str(), 0755), 0);
        SetSlimmingThreadCount(threads);
        prepared_ = 0;
        OnPrepared();
        ForgetEvents();
        ComPtr<ITrimoraItem> item;
        ASSERT_EQ(queue_->CreateItemForPath(item.Put(), W(kind.input).c_str(), nullptr, -1), S_OK);
        ASSERT_GE(queue_->Insert(item.Get(), -1, 0, nullptr), 0);
        // The failure text puts a slash before the reason so that BaseName serves as a plain
        // conversion to bytes.
        ASSERT_TRUE(SUCCEEDED(item->Process(nullptr)))
            << std::hex << item->GetResultCode() << BaseName(u"/" + item->GetFailureReason());
        // One thread must prepare nothing and four at least one picture; otherwise the comparison
        // would set two equal kinds of run side by side and prove nothing.
        EXPECT_EQ(prepared_.load() > 0, threads > 1) << threads;
        // Taken before the queue is cleared and the outputs are deleted, as both are needed here.
        runs.push_back(
            {Events(), Contents("out"), item->GetStatus(), item->GetResultCode(), item->GetOutputFileSize()});
        queue_->Clear();
        std::filesystem::remove_all(P("out"));
        EXPECT_TRUE(TemporaryFolderEntries().empty());
    }
    EXPECT_EQ(runs[1].events, runs[0].events);
    EXPECT_EQ(runs[1].outputs, runs[0].outputs);
    // Two runs that wrote nothing would also be equal, so the yardstick must have outputs.
    EXPECT_FALSE(runs[0].outputs.empty());
    EXPECT_EQ(runs[1].status, runs[0].status);
    EXPECT_EQ(runs[1].result, runs[0].result);
    EXPECT_EQ(runs[1].outputSize, runs[0].outputSize);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FolderLookAheadKindTest,
                         ::testing::Values(KindCase{"folder", "in", &WriteFolder},
                                           KindCase{"zip", "album.zip", &WriteZip},
                                           KindCase{"pptx", "deck.pptx", &WriteDeck}),
                         testsupport::NamedByField{});

// The files of a queue whose worker prepares ahead (as the command line's do): the item events,
// results and outputs of the run one after another.
TEST_F(FolderLookAheadTest, AQueuesWorkerPreparingAheadGivesTheRunOneAfterAnother)
{
    // Written once for both runs, since the outputs go to another folder and the pictures stay as
    // they are.
    WriteFolder(P("in"));
    struct Run {
        std::vector<Seen> events;
        std::vector<std::pair<std::string, std::string>> outputs;
        std::vector<std::pair<DWORD, HRESULT>> ends;
    };
    std::vector<Run> runs;
    ASSERT_TRUE(trimora::SetPrepareAhead(queue_.Get(), true));
    for (const unsigned threads : {1u, 4u}) {
        ASSERT_EQ(::mkdir(P("out").c_str(), 0755), 0);
        SetSlimmingThreadCount(threads);
        prepared_ = 0;
        OnPrepared();
        for (const std::string& name : TreeOf(P("in"))) {
            ComPtr<ITrimoraItem> item;
            ASSERT_EQ(queue_->CreateItemForPath(item.Put(), W("in/" + name).c_str(), nullptr, -1), S_OK);
            ASSERT_GE(queue_->Insert(item.Get(), -1, 0, nullptr), 0);
        }
        // Drops what creating and inserting the items may have reported, so that only the worker's
        // own run is compared.
        ForgetEvents();
        ASSERT_EQ(queue_->Start(), S_OK);
        ASSERT_EQ(queue_->WaitIdle(kWaitForever, false), S_OK);
        // Only a stopped worker can add no more events or files, so outputs, events and item
        // results are read after this.
        ASSERT_EQ(queue_->Stop(kWaitForever, false), S_OK);
        EXPECT_EQ(prepared_.load() > 0, threads > 1) << threads;
        Run run{{}, Contents("out"), {}};
        // The flag is masked out only to recognise the kind of event; the stored code keeps it and
        // is compared with it. Other events of the queue are left out.
        for (const Seen& seen : Events())
            if ((seen.code & ~EventFlagQueueRun) == EventItemStatus ||
                (seen.code & ~EventFlagQueueRun) == EventItemDone)
                run.events.push_back(seen);
        // Read by position in the queue, so a result that landed on the wrong item would show.
        for (int32_t i = 0; i < queue_->GetCount(); ++i)
            run.ends.emplace_back(queue_->GetItem(i)->GetStatus(), queue_->GetItem(i)->GetResultCode());
        runs.push_back(std::move(run));
        queue_->Clear();
        std::filesystem::remove_all(P("out"));
        EXPECT_TRUE(TemporaryFolderEntries().empty());
    }
    EXPECT_EQ(runs[1].events, runs[0].events);
    EXPECT_EQ(runs[1].outputs, runs[0].outputs);
    EXPECT_FALSE(runs[0].outputs.empty());
    EXPECT_EQ(runs[1].ends, runs[0].ends);
}

// A cancel of the queue's run while pictures are prepared ahead: nothing is left beside the
// outputs, and only the files that ended done have one.
TEST_F(FolderLookAheadTest, ACancelOfAQueuesRunLeavesOnlyTheOutputsOfTheFilesDone)
{
    ASSERT_EQ(::mkdir(P("in").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(P("out").c_str(), 0755), 0);
    for (int i = 0; i < 12; ++i) {
        // Names run from p10 to p21, with two digits throughout, so sorting them gives the numeric
        // order.
        const std::string name = "p" + std::to_string(10 + i) + ".png";
        WriteBytes(P("in/" + name), PhotoPng(400, 300));
        ComPtr<ITrimoraItem> item;
        ASSERT_EQ(queue_->CreateItemForPath(item.Put(), W("in/" + name).c_str(), nullptr, -1), S_OK);
        ASSERT_GE(queue_->Insert(item.Get(), -1, 0, nullptr), 0);
    }
    SetSlimmingThreadCount(4);
    ASSERT_TRUE(trimora::SetPrepareAhead(queue_.Get(), true));
    std::atomic<bool> cancelled{false};
    OnPrepared([&](const std::u16string&) {
        // Several preparations may finish together; the exchange lets only the first of them
        // cancel.
        if (!cancelled.exchange(true))
            queue_->SetCancel(true);
    });

    ASSERT_EQ(queue_->Start(), S_OK);
    ASSERT_EQ(queue_->WaitIdle(kWaitForever, false), S_OK);
    ASSERT_EQ(queue_->Stop(kWaitForever, false), S_OK);

    // If no preparation had finished, no cancel would have been sent and the checks below would
    // mean nothing.
    EXPECT_TRUE(cancelled.load());
    // Temporaries carry ".trimora-" in their names. The whole test folder is searched, since one
    // could have been left beside a source as well as beside an output.
    for (const std::string& name : TreeOf(root_))
        EXPECT_EQ(name.find(".trimora-"), std::string::npos) << name;
    int32_t unstarted = 0;
    for (int32_t i = 0; i < queue_->GetCount(); ++i) {
        ITrimoraItem* item = queue_->GetItem(i);
        std::string output;
        plat::ToFsBytes(item->GetOutputFileName(), output);
        // An output name outside "out" could be that of an existing source, and the Exists check
        // below would then be answered by the wrong file.
        ASSERT_TRUE(output.starts_with(P("out/"))) << output;
        const DWORD status = item->GetStatus();
        // Ready is tested as a bit because other bits may be set with it, while done is compared
        // as a whole value.
        unstarted += (status & StatusReady) ? 1 : 0;
        EXPECT_EQ(Exists(output), status == StatusDone) << output << " " << status;
    }
    // At least one item must have been left unstarted, which shows that the cancel cut the run
    // short.
    EXPECT_GT(unstarted, 0);
}

// A save after the preparation: with a new date and size, or at the file's size with its date
// put back (as a tag editor that keeps the file date does), which only the change time shows.
class SavedAfterPreparationTest : public FolderLookAheadTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SavedAfterPreparationTest, ASourceSavedOverAfterItsPreparationIsSlimmedFromItsNewContent)
{
    const bool dateKept = GetParam();
    ASSERT_EQ(::mkdir(P("in").c_str(), 0755), 0);
    // The first two take long, so that c's turn comes after its preparation and the rewrite (a
    // turn that began before them sees the file changed under it and keeps nothing, as it must).
    for (const char* name : {"a.png", "b.png"})
        WriteBytes(P(std::string("in/") + name), PhotoPng(1600, 1200));
    const std::string newer = PhotoPng(200, 150);
    // The older picture padded after its end to the newer one's size.
    std::string older = PhotoPng(160, 120);
    // The resize below is meant to add bytes; an older picture that was the larger one would lose
    // its end instead.
    ASSERT_LT(older.size(), newer.size());
    // Zeros after the end of a PNG do not change its picture. With equal sizes and a restored
    // date, neither of these tells the two contents apart.
    older.resize(dateKept ? newer.size() : older.size(), '\0');
    WriteBytes(P("in/c.png"), older);
    WriteBytes(P("in/d.png"), PhotoPng(160, 120));
    SetSlimmingThreadCount(4);
    std::atomic<bool> rewritten{false};
    OnPrepared([&](const std::u16string& source) {
        // The name is tested first, so other pictures do not use up the one rewrite.
        if (BaseName(source) != "c.png" || rewritten.exchange(true))
            return;
        struct stat before;
        ASSERT_EQ(::stat(P("in/c.png").c_str(), &before), 0);
        // File times move in steps. Without the wait the rewrite could get the same change time as
        // the old content, and nothing would show that it had happened.
        testsupport::WaitUntilAChangeShows(P("in/c.png"));
        WriteBytes(P("in/c.png"), newer);
        // The first entry leaves the access time alone and the second puts the old modification
        // time back. The change time cannot be set this way: the call itself moves it forward.
        const struct timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
        if (dateKept) {
            ASSERT_EQ(::utimensat(AT_FDCWD, P("in/c.png").c_str(), times, 0), 0);
        }
    });
    const ComPtr<ITrimoraFolder> folder = Folder("in");

    ASSERT_TRUE(SUCCEEDED(folder->Process(nullptr)));

    // Without the rewrite the old content would rightly be used, so the size checks depend on
    // this.
    ASSERT_TRUE(rewritten.load());
    ITrimoraItem* c = Child(folder.Get(), "c.png");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetStatus(), StatusDone);
    const img::DecodedImage result = imagefiles::Decoded(imagefiles::AsBytes(ReadBytes(P("out/in/c.jpg"))));
    // The new picture is 200x150 and the old one 160x120, so the size alone tells which content
    // was slimmed.
    EXPECT_EQ(result.raster.Width(), 200u);
    EXPECT_EQ(result.raster.Height(), 150u);
    EXPECT_EQ(ReadBytes(P("in/c.png")), newer);
    EXPECT_TRUE(TemporaryFolderEntries().empty());
}

INSTANTIATE_TEST_SUITE_P(Saves, SavedAfterPreparationTest, ::testing::Bool(),
                         [](const auto& test) { return test.param ? "AtItsSizeWithItsDateKept" : "WithANewDate"; });

// A prepared result's temporary is made when its preparation starts, not when the child is
// offered: while every preparation that finished waits, the output folder holds one temporary a
// slimming thread and the run's own, however many children are offered ahead (a run killed
// then leaves no more).
TEST_F(FolderLookAheadTest, TemporariesAreThoseOfThePreparationsUnderWay)
{
    ASSERT_EQ(::mkdir(P("in").c_str(), 0755), 0);
    for (int i = 0; i < 12; ++i)
        WriteBytes(P("in/p" + std::to_string(10 + i) + ".png"), PhotoPng(400, 300));
    constexpr unsigned kThreads = 4;
    SetSlimmingThreadCount(kThreads);
    std::mutex counting;
    size_t temporaries = 0;
    bool counted = false;
    OnPrepared([&](const std::u16string&) {
        // The lock is held while the folder is searched, so other preparations that finish
        // meanwhile wait here and cannot go on to a next picture.
        std::lock_guard lock(counting);
        if (std::exchange(counted, true))
            return;
        for (const std::string& name : TreeOf(root_))
            temporaries += name.find(".trimora-") != std::string::npos ? 1u : 0u;
    });
    const ComPtr<ITrimoraFolder> folder = Folder("in");

    ASSERT_TRUE(SUCCEEDED(folder->Process(nullptr)));

    EXPECT_TRUE(counted);
    // With four threads the limit is five. A temporary made for each of the twelve children when
    // offered would go past it.
    EXPECT_LE(temporaries, kThreads + 1);
    EXPECT_TRUE(TemporaryFolderEntries().empty());
}

TEST_F(FolderLookAheadTest, ACancelDuringTheLookAheadLeavesNoTemporaryAndNoOutputOfAChildNotStarted)
{
    ASSERT_EQ(::mkdir(P("in").c_str(), 0755), 0);
    for (int i = 0; i < 12; ++i)
        WriteBytes(P("in/p" + std::to_string(10 + i) + ".png"), PhotoPng(400, 300));
    SetSlimmingThreadCount(4);
    // Made before the hook is set, because the hook cancels this very folder.
    const ComPtr<ITrimoraFolder> folder = Folder("in");
    std::atomic<bool> cancelled{false};
    OnPrepared([&](const std::u16string&) {
        if (!cancelled.exchange(true))
            folder->Cancel();
    });

    // Here the cancel goes to the folder itself, and its own call has to report it.
    EXPECT_EQ(folder->Process(nullptr), E_ABORT);

    EXPECT_GE(prepared_.load(), 1);
    for (const std::string& name : TreeOf(root_))
        EXPECT_EQ(name.find(".trimora-"), std::string::npos) << name;
    // The child running when the cancel came may still finish, and then has its output; none
    // after it starts.
    ITrimoraQueue* inner = folder->GetInnerQueue();
    int32_t unstarted = 0;
    for (int32_t i = 0; i < inner->GetCount(); ++i) {
        ITrimoraItem* child = inner->GetItem(i);
        // Position 3 is the dot after a three-letter stem, so p10.png becomes p10.jpg; a stem of
        // another length would be cut in the wrong place.
        const std::string output = "out/in/" + BaseName(child->GetOriginalFileName()).replace(3, 4, ".jpg");
        const DWORD status = child->GetStatus();
        unstarted += (status & StatusReady) ? 1 : 0;
        EXPECT_EQ(Exists(P(output)), status == StatusDone) << output << " " << status;
        // A child that was interrupted counts as failed, but with the code of a cancel and not of
        // a damaged picture.
        if (status == StatusFailed) {
            EXPECT_EQ(child->GetResultCode(), E_ABORT) << output;
        }
    }
    EXPECT_GT(unstarted, 0);
}

}  // namespace
}  // namespace foldertest
