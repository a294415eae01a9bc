// trimora while something outside the run touches its files: a clean-up that takes a file from
// an archive's or a package's work folder, a file removed before its turn, and a user who saves
// the PDF being slimmed (also at its size, putting its date back). Each run fails with its reason
// on standard error, writes no result and leaves the original as it is now; only an empty folder
// taken costs nothing (its entry holds no data).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "slimming/support/office_package.h"
#include "support/case_name.h"
#include "support/change_time.h"
#include "tools/trimora_fixture.h"

namespace {

using namespace trimoratest;

// Calls act once, on its own thread, as soon as ready() holds, polling until the run ends.
class WhenReady {
public:
    WhenReady(std::function<bool()> ready, std::function<void()> act)
        : m_thread([this, ready = std::move(ready), act = std::move(act)] {
              while (!m_stop.load()) {
                  if (ready()) {
                      act();
                      m_acted = true;
                      return;
                  }
                  std::this_thread::sleep_for(std::chrono::microseconds(200));
              }
          })
    {}
    ~WhenReady()
    {
        m_stop = true;
        m_thread.join();
    }
    WhenReady(const WhenReady&) = delete;
    WhenReady& operator=(const WhenReady&) = delete;

    bool Acted()
    {
        m_stop = true;
        m_thread.join();
        m_thread = std::thread([] {});
        return m_acted;
    }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_acted{false};
    std::thread m_thread;
};

// The work folder below tmp that holds relative, or empty.
std::string WorkFolderHolding(const std::string& tmp, const std::string& relative)
{
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(tmp, ignored))
        if (std::filesystem::exists(entry.path() / relative, ignored))
            return entry.path().string();
    return {};
}

bool HoldsTemporary(const std::string& folder)
{
    for (const std::string& name : Listing(folder))
        if (name.rfind(".trimora-", 0) == 0)
            return true;
    return false;
}

class TrimoraOutsideChangeTest : public TrimoraCliTest {
protected:
    // While trimora runs: once the work folder holds the file written last, the file (or empty
    // folder) written first leaves it, as a clean-up would take it.
    clitest::RunResult RunWhileRemoving(const std::vector<std::string>& args, const std::string& last,
                                        const std::string& removed)
    {
        const std::string tmp = P("tmp");
        WhenReady cleaner([=] { return !WorkFolderHolding(tmp, last).empty(); },
                          [=] { EXPECT_EQ(::remove((WorkFolderHolding(tmp, last) + "/" + removed).c_str()), 0); });
        clitest::RunResult run = Trimora(args);
        EXPECT_TRUE(cleaner.Acted());
        return run;
    }

    // While trimora slims a.pdf: once its temporary result exists in folder, one byte of a.pdf
    // is written anew, in place; with dateKept its modification time is then put back.
    clitest::RunResult RunWhileSaving(const std::vector<std::string>& args, const std::string& folder, bool dateKept)
    {
        const std::string source = Work("a.pdf");
        WhenReady saver([=] { return HoldsTemporary(folder); },
                        [=] {
                            testsupport::WaitUntilAChangeShows(source);
                            const int fd = ::open(source.c_str(), O_RDWR | O_CLOEXEC);
                            struct stat before;
                            EXPECT_EQ(::fstat(fd, &before), 0);
                            char byte = 0;
                            EXPECT_EQ(::pread(fd, &byte, 1, 2000), 1);
                            byte = static_cast<char>(byte ^ 1);
                            EXPECT_EQ(::pwrite(fd, &byte, 1, 2000), 1);
                            const struct timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
                            if (dateKept) {
                                EXPECT_EQ(::futimens(fd, times), 0);
                            }
                            ::close(fd);
                        });
        clitest::RunResult run = Trimora(args);
        EXPECT_TRUE(saver.Acted());
        return run;
    }
};

std::string Album() { return officetest::Zip({{"notes.txt", "notes"}, {"photo.jpg", PhotoJpeg(1600, 1200)}}); }

std::string PlanWithStyles()
{
    return officetest::Zip(officetest::WordPackage(
        officetest::WordPicture("rId7", 2, 1.5), {{"rId7", officetest::kImageType, "media/image1.jpeg"}},
        {{"word/styles.xml", "<w:styles/>"}, {"word/media/image1.jpeg", PhotoJpeg(1600, 1200)}}));
}

struct TakenCase {
    const char* name;
    std::string file;
    std::string (*bytes)();
    bool inPlace;
    std::string last;  // written last into the work folder
    std::string taken;  // written earlier, taken once last is there
    std::string failed;  // the report's path of the item that fails
};

void PrintTo(const TakenCase& c, std::ostream* out) { *out << c.name; }

class TrimoraEntryTakenTest : public TrimoraOutsideChangeTest, public ::testing::WithParamInterface<TakenCase> {};

// The photo written last takes its time to slim: the file is taken before the packing.
TEST_P(TrimoraEntryTakenTest, FailsWithTheEntrysNameAndWritesNothing)
{
    const TakenCase& c = GetParam();
    const std::string original = c.bytes();
    Put(c.file, original);
    std::vector<std::string> args{"--json"};
    if (c.inPlace)
        args.push_back("--in-place");
    args.push_back(c.file);
    const clitest::RunResult run = RunWhileRemoving(args, c.last, c.taken);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(
        run.err.find(c.failed + ": entry " + c.taken + " is missing from the work folder; the original is untouched"),
        std::string::npos)
        << run.err;
    const std::optional<jsontest::Value> report = jsontest::Parse(run.out);
    ASSERT_TRUE(report && !report->items.empty()) << run.out;
    EXPECT_EQ(report->items[0].Member("output")->kind, jsontest::Value::Kind::Null);
    bool reported = false;
    for (const jsontest::Value& row : report->items)
        if (row.Member("path")->text == plat::FromFsBytes(c.failed))
            reported = row.Member("result")->text == u"0x80041072";
    EXPECT_TRUE(reported) << run.out;
    EXPECT_EQ(ReadBytes(Work(c.file)), original);
    EXPECT_EQ(WorkListing(), std::vector<std::string>{c.file});
    EXPECT_TRUE(TempListing().empty());
}

const TakenCase kTakenCases[] = {
    {"ZipBeside", "album.zip", Album, false, "photo.jpg", "notes.txt", "album.zip"},
    {"ZipInPlace", "album.zip", Album, true, "photo.jpg", "notes.txt", "album.zip"},
    {"ZipInsideAZip", "outer.zip",
     [] {
         return officetest::Zip({{"album.zip", Album()}});
     },
     true, "photo.jpg", "notes.txt", "outer.zip!/album.zip"},
    {"PackageBeside", "plan.docx", PlanWithStyles, false, "word/media/image1.jpeg", "word/styles.xml", "plan.docx"},
    {"PackageInPlace", "plan.docx", PlanWithStyles, true, "word/media/image1.jpeg", "word/styles.xml", "plan.docx"},
};

INSTANTIATE_TEST_SUITE_P(Containers, TrimoraEntryTakenTest, ::testing::ValuesIn(kTakenCases),
                         [](const auto& test) { return std::string(test.param.name); });

// An empty folder taken as well: its entry holds no data and is written all the same.
TEST_F(TrimoraOutsideChangeTest, AFolderEntryWhoseFolderIsTakenIsWrittenAnyway)
{
    if (::access("/usr/bin/unzip", X_OK) != 0)
        GTEST_SKIP() << "unzip is not installed";
    Put("album.zip", officetest::Zip({{"empty/", ""}, {"notes.txt", "notes"}, {"photo.jpg", PhotoJpeg(1600, 1200)}}));
    const clitest::RunResult run = RunWhileRemoving({"--in-place", "album.zip"}, "photo.jpg", "empty");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(clitest::Run("/usr/bin/unzip", {"-Z1", Work("album.zip")}).out, "empty/\nnotes.txt\nphoto.jpg\n");
    EXPECT_EQ(clitest::Run("/usr/bin/unzip", {"-tqq", Work("album.zip")}).exitCode, 0);
    EXPECT_EQ(WorkListing(), std::vector<std::string>{"album.zip"});
    EXPECT_TRUE(TempListing().empty());
}

struct GoneCase {
    const char* name;
    std::string path;  // the command line's second path, removed once the first one is slimmed
    std::string (*file)();  // its bytes; null: a folder holding a photo
};

void PrintTo(const GoneCase& c, std::ostream* out) { *out << c.name; }

class TrimoraGoneBeforeItsTurnTest : public TrimoraOutsideChangeTest, public ::testing::WithParamInterface<GoneCase> {};

// Every kind says the same: the file is gone. The photo given first takes its time to slim,
// so the second path is removed before its turn.
TEST_P(TrimoraGoneBeforeItsTurnTest, SaysTheFileIsGone)
{
    const GoneCase& c = GetParam();
    Put("first.jpg", PhotoJpeg(3200, 2400));
    if (c.file) {
        Put(c.path, c.file());
    } else {
        ASSERT_EQ(::mkdir(Work(c.path).c_str(), 0755), 0);
        Put(c.path + "/photo.jpg", PhotoJpeg(800, 600));
    }
    const std::string gone = Work(c.path);
    const std::string out = Work("out");
    WhenReady remover([=] { return HoldsTemporary(out); }, [=] { EXPECT_GT(std::filesystem::remove_all(gone), 0u); });
    const clitest::RunResult run = Trimora({"--json", "--output-dir", "out", "first.jpg", c.path});
    EXPECT_TRUE(remover.Acted());

    const std::string reason = "the file is gone (removed or renamed before its turn); nothing was written";
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("trimora: " + c.path + ": " + reason + "\n"), std::string::npos) << run.err;
    const std::optional<jsontest::Value> report = jsontest::Parse(run.out);
    ASSERT_TRUE(report) << run.out;
    const jsontest::Value* row = RowOf(*report, c.path);
    ASSERT_TRUE(row) << run.out;
    EXPECT_EQ(row->Member("result")->text, u"0x8004100a") << run.out;
    EXPECT_EQ(row->Member("status")->text, u"ファイルが見つかりません") << run.out;
    EXPECT_EQ(row->Member("reason")->text, plat::FromFsBytes(reason)) << run.out;
    EXPECT_EQ(Listing(Work("out")), std::vector<std::string>{"first.jpg"});
}

const GoneCase kGoneCases[] = {
    {"Pdf", "b.pdf", PhotoPdf},
    {"Jpeg", "c.jpg", [] { return PhotoJpeg(800, 600); }},
    {"Png", "d.png", [] { return PhotoPng(400, 300); }},
    {"Zip", "e.zip", Album},
    {"Document", "f.docx", PlanWithStyles},
    {"Folder", "g", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Kinds, TrimoraGoneBeforeItsTurnTest, ::testing::ValuesIn(kGoneCases),
                         testsupport::NamedByField{});

struct SavedCase {
    const char* name;
    std::vector<std::string> options;
    std::string resultFolder;  // in "work"
    bool dateKept;  // the save puts the file's modification time back
};

void PrintTo(const SavedCase& c, std::ostream* out) { *out << c.name; }

class TrimoraSavedMeanwhileTest : public TrimoraOutsideChangeTest, public ::testing::WithParamInterface<SavedCase> {};

TEST_P(TrimoraSavedMeanwhileTest, APdfSavedWhileItIsSlimmedGetsNoResult)
{
    const SavedCase& c = GetParam();
    pdfslimtest::PageLayout layout;
    layout.images.push_back(pdfslimtest::JpegImage(pdfslimtest::Picture(1600, 1200), 100));
    Put("a.pdf", pdfslimtest::PagePdf(layout));
    if (!c.resultFolder.empty()) {
        ASSERT_EQ(::mkdir(Work(c.resultFolder).c_str(), 0755), 0);
    }
    std::string saved = ReadBytes(Work("a.pdf"));
    saved[2000] = static_cast<char>(saved[2000] ^ 1);
    std::vector<std::string> args = c.options;
    args.push_back("a.pdf");
    const clitest::RunResult run =
        RunWhileSaving(args, c.resultFolder.empty() ? P("work") : Work(c.resultFolder), c.dateKept);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("a.pdf: the original was changed meanwhile; no result was written"), std::string::npos)
        << run.err;
    EXPECT_EQ(ReadBytes(Work("a.pdf")), saved);
    EXPECT_EQ(Listing(Work(c.resultFolder)),
              c.resultFolder.empty() ? std::vector<std::string>{"a.pdf"} : std::vector<std::string>{});
}

const SavedCase kSavedCases[] = {
    {"Beside", {}, "", false},
    {"IntoAnOutputFolder", {"--output-dir", "out"}, "out", false},
    {"InPlace", {"--in-place"}, "", false},
    {"BesideWithItsDateKept", {}, "", true},
    {"IntoAnOutputFolderWithItsDateKept", {"--output-dir", "out"}, "out", true},
    {"InPlaceWithItsDateKept", {"--in-place"}, "", true},
};

INSTANTIATE_TEST_SUITE_P(Outputs, TrimoraSavedMeanwhileTest, ::testing::ValuesIn(kSavedCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
