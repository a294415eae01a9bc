// Where a result is made and how it is put in place: beside its target and renamed there, never
// over a newer file saved meanwhile, never under a name too long for the file system, and
// with what dead processes left in the folder cleared away.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <ctime>
#include <filesystem>

#include "slimming/item_fixture.h"
#include "support/leftover_files.h"
#include "support/saved_env.h"

namespace itemtest {
namespace {

const std::string kNewer = "saved by another program meanwhile";

ino_t InodeOf(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Names in folder that look like the engine's temporaries.
std::vector<std::string> Temporaries(const std::string& folder)
{
    std::vector<std::string> found;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".trimora", 0) == 0)
            found.push_back(name);
    }
    return found;
}

using testsupport::DeadPid;
using testsupport::MakeOld;

std::string TempName(pid_t pid, char digit) { return ".trimora-" + std::to_string(pid) + "-" + std::string(16, digit); }

// OneByteRewritten: the same size, one byte written in place (what a reader of the old file
// cannot see by its size).
enum class Saving { RenamedOver, RewrittenInPlace, OneByteRewritten };

struct ChangedCase {
    const char* name;
    Saving saving;
    RuleFields original;
    RuleFields output;
    std::vector<std::string> neverThere;  // where neither the result nor the original may end
};

void PrintTo(const ChangedCase& c, std::ostream* out) { *out << c.name; }

class ItemSourceChangedTest : public ItemTest, public ::testing::WithParamInterface<ChangedCase> {};

// The step stands for the pass; while it runs, another program saves a newer a.pdf.
TEST_P(ItemSourceChangedTest, NewerFileIsKeptAndTheItemFails)
{
    const ChangedCase& c = GetParam();
    testsupport::SavedEnv savedXdg("XDG_DATA_HOME");
    ::setenv("XDG_DATA_HOME", P("xdg").c_str(), 1);
    ASSERT_EQ(::mkdir(P("backup").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(P("out").c_str(), 0755), 0);
    RuleFields original = c.original;
    if (original.path == u"backup")
        original.path = W("backup");
    RuleFields output = c.output;
    if (output.path == u"out")
        output.path = W("out");
    UseRules(original, output);
    const std::string source = P("a.pdf");
    const std::string saved = P(".a.pdf.saving");
    const Saving saving = c.saving;
    SetSlimStepForTests(
        [=](const char16_t*, const char16_t* destination, const TrimoraParam*, TrimoraDataType*, const CancelFlag*) {
            WriteBytes(FsPath(destination), SmallPdf());
            if (saving == Saving::RenamedOver) {
                WriteBytes(saved, kNewer);
                EXPECT_EQ(::rename(saved.c_str(), source.c_str()), 0);
            } else if (saving == Saving::OneByteRewritten) {
                const int fd = ::open(source.c_str(), O_WRONLY | O_CLOEXEC);
                EXPECT_EQ(::pwrite(fd, "N", 1, 100), 1);
                ::close(fd);
            } else {
                WriteBytes(source, kNewer);
            }
            return S_OK;
        });

    ComPtr<ITrimoraItem> item = Item("a.pdf");
    EXPECT_EQ(item->Process(&progress_), TRIMORA_E_ORIGINAL_CHANGED);
    EXPECT_EQ(item->GetStatus(), StatusFailed);
    EXPECT_EQ(item->GetResultCode(), TRIMORA_E_ORIGINAL_CHANGED);
    std::string newer = kNewer;
    if (saving == Saving::OneByteRewritten)
        newer = std::string(kOriginal).replace(100, 1, "N");
    EXPECT_EQ(ReadBytes(source), newer);
    for (const std::string& name : c.neverThere)
        EXPECT_FALSE(Exists(P(name))) << name;
    EXPECT_TRUE(Temporaries(root_).empty());
    EXPECT_TRUE(Temporaries(P("out")).empty());
    char16_t text[64];
    ASSERT_GT(item->GetStatusText(text, 64), 0u);
    EXPECT_EQ(std::u16string(text), u"処理中に元のファイルが変更されました");
}

const ChangedCase kChangedCases[] = {
    {.name = "InPlace", .saving = Saving::RenamedOver, .original = {}, .output = {}, .neverThere = {}},
    {.name = "InPlaceRewritten", .saving = Saving::RewrittenInPlace, .original = {}, .output = {}, .neverThere = {}},
    {.name = "Beside",
     .saving = Saving::OneByteRewritten,
     .original = {},
     .output = RuleFields().Suffix(u"_s"),
     .neverThere = {"a_s.pdf"}},
    {.name = "IntoAnOutputFolder",
     .saving = Saving::OneByteRewritten,
     .original = {},
     .output = RuleFields().Path(u"out"),
     .neverThere = {"out/a.pdf"}},
    {.name = "InPlaceOneByte", .saving = Saving::OneByteRewritten, .original = {}, .output = {}, .neverThere = {}},
    {.name = "OriginalDeleted",
     .saving = Saving::RenamedOver,
     .original = RuleFields().Path(u"filenamechange://delete"),
     .output = RuleFields().Suffix(u"_s"),
     .neverThere = {"a_s.pdf"}},
    {.name = "OriginalDeletedRewritten",
     .saving = Saving::RewrittenInPlace,
     .original = RuleFields().Path(u"filenamechange://delete"),
     .output = RuleFields().Suffix(u"_s"),
     .neverThere = {"a_s.pdf"}},
    {.name = "OriginalRecycled",
     .saving = Saving::RenamedOver,
     .original = RuleFields().Path(u"filenamechange://recycle"),
     .output = RuleFields().Suffix(u"_s"),
     .neverThere = {"a_s.pdf", "xdg/Trash/files/a.pdf"}},
    {.name = "OriginalMoved",
     .saving = Saving::RenamedOver,
     .original = RuleFields().Path(u"backup"),
     .output = RuleFields().Suffix(u"_s"),
     .neverThere = {"a_s.pdf", "backup/a.pdf"}},
    {.name = "OriginalRenamed",
     .saving = Saving::RenamedOver,
     .original = RuleFields().Prefix(u"old_"),
     .output = RuleFields().Suffix(u"_s"),
     .neverThere = {"a_s.pdf", "old_a.pdf"}},
};

INSTANTIATE_TEST_SUITE_P(Rules, ItemSourceChangedTest, ::testing::ValuesIn(kChangedCases),
                         [](const auto& test) { return std::string(test.param.name); });

// Not reduced enough under always-change: the unchanged source is copied to the output, and a
// source saved anew meanwhile is neither copied nor deleted.
TEST_F(ItemTest, AlwaysChangeCopyNeverDeletesANewerSource)
{
    UseRules(RuleFields().Always().Path(u"filenamechange://delete"), RuleFields().Suffix(u"_s"));
    const std::string source = P("a.pdf");
    SetSlimStepForTests(
        [=](const char16_t*, const char16_t* destination, const TrimoraParam*, TrimoraDataType*, const CancelFlag*) {
            WriteBytes(FsPath(destination), std::string(kOriginal.size() - 10, 'R'));
            WriteBytes(source, kNewer);
            return S_OK;
        });
    ComPtr<ITrimoraItem> item = Item("a.pdf");
    EXPECT_EQ(item->Process(nullptr), TRIMORA_E_ORIGINAL_CHANGED);
    EXPECT_EQ(ReadBytes(source), kNewer);
    EXPECT_FALSE(Exists(P("a_s.pdf")));
}

struct BesideCase {
    const char* name;
    RuleFields output;
    std::string folder;  // of the output, in the test folder
    std::string outputName;
};

void PrintTo(const BesideCase& c, std::ostream* out) { *out << c.name; }

class ItemResultBesideTest : public ItemTest, public ::testing::WithParamInterface<BesideCase> {};

// The result is written once, into a temporary named for this process in the output's own
// folder, and that very file becomes the output: $TMPDIR holds nothing of it.
TEST_P(ItemResultBesideTest, ResultIsMadeInTheOutputsFolderAndRenamedIntoPlace)
{
    const BesideCase& c = GetParam();
    ASSERT_EQ(::mkdir(P("out").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(P("tmp").c_str(), 0755), 0);
    testsupport::SavedEnv savedTemp("TMPDIR");
    ::setenv("TMPDIR", P("tmp").c_str(), 1);
    RuleFields output = c.output;
    if (output.path == u"out")
        output.path = W("out");
    UseRules({}, output);
    std::string written;
    ino_t writtenInode = 0;
    SetSlimStepForTests(
        [&](const char16_t*, const char16_t* destination, const TrimoraParam*, TrimoraDataType*, const CancelFlag*) {
            written = FsPath(destination);
            WriteBytes(written, SmallPdf());
            writtenInode = InodeOf(written);
            return S_OK;
        });
    ComPtr<ITrimoraItem> item = Item("a.pdf");
    EXPECT_EQ(item->Process(nullptr), c.outputName == "a.pdf" ? S_OK : S_FALSE);
    EXPECT_EQ(item->GetStatus(), StatusDone);
    const std::string folder = c.folder.empty() ? root_ : P(c.folder);
    EXPECT_EQ(written.rfind(folder + "/.trimora-" + std::to_string(::getpid()) + "-", 0), 0u) << written;
    EXPECT_EQ(ReadBytes(P(c.outputName)), SmallPdf());
    EXPECT_EQ(InodeOf(P(c.outputName)), writtenInode);
    EXPECT_TRUE(Temporaries(folder).empty());
    EXPECT_TRUE(Temporaries(P("tmp")).empty());
}

const BesideCase kBesideCases[] = {
    {"InPlace", {}, "", "a.pdf"},
    {"Suffix", RuleFields().Suffix(u"_s"), "", "a_s.pdf"},
    {"OtherFolder", RuleFields().Path(u"out"), "out", "out/a.pdf"},
};

INSTANTIATE_TEST_SUITE_P(Outputs, ItemResultBesideTest, ::testing::ValuesIn(kBesideCases),
                         [](const auto& test) { return std::string(test.param.name); });

// The first result in a folder clears what dead processes left there and in $TMPDIR; the
// leftovers of a live process (this one) stay.
TEST_F(ItemTest, LeftoversOfDeadProcessesAreRemoved)
{
    const pid_t dead = DeadPid();
    ASSERT_EQ(::mkdir(P("out").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(P("tmp").c_str(), 0755), 0);
    testsupport::SavedEnv savedTemp("TMPDIR");
    ::setenv("TMPDIR", P("tmp").c_str(), 1);
    WriteBytes(P("out/" + TempName(dead, 'a')), "half a result");
    WriteBytes(P("out/" + TempName(::getpid(), 'b')), "ours, still in use");
    ASSERT_EQ(::mkdir(P("tmp/" + TempName(dead, 'c')).c_str(), 0700), 0);
    WriteBytes(P("tmp/" + TempName(dead, 'c') + "/result"), "an older run's result");
    ASSERT_EQ(::mkdir(P("tmp/" + TempName(::getpid(), 'd')).c_str(), 0700), 0);
    MakeOld(P("out/" + TempName(dead, 'a')));
    testsupport::LeaveLockFile(P("tmp/" + TempName(dead, 'c')));
    testsupport::MakeOldTree(P("tmp/" + TempName(dead, 'c')));

    UseRules({}, RuleFields().Path(W("out")));
    StepWrites(SmallPdf());
    ComPtr<ITrimoraItem> item = Item("a.pdf");
    EXPECT_EQ(item->Process(nullptr), S_FALSE);
    EXPECT_EQ(ReadBytes(P("out/a.pdf")), SmallPdf());
    EXPECT_EQ(Temporaries(P("out")), std::vector<std::string>{TempName(::getpid(), 'b')});
    EXPECT_EQ(Temporaries(P("tmp")), std::vector<std::string>{TempName(::getpid(), 'd')});
}

// Folders nested under the test folder until a name of a few dozen bytes in them reaches
// PATH_MAX; the relative path of that folder.
std::string DeepFolder(const std::string& root)
{
    std::string relative;
    while (root.size() + relative.size() < PATH_MAX - 200) {
        relative += (relative.empty() ? "" : "/") + std::string(99, 'd');
        EXPECT_EQ(::mkdir((root + "/" + relative).c_str(), 0755), 0);
    }
    return relative;
}

// Refused before the work, with a code that says why, and nothing written: a 255-byte name
// whose result name is longer, and a source whose result path passes PATH_MAX.
TEST_F(ItemTest, ResultNameTooLongFailsBeforeTheWork)
{
    UseRules({}, RuleFields().Suffix(u".trimmed"));
    const std::string deep = DeepFolder(root_);
    const std::string longName = std::string(NAME_MAX - 4, 'n') + ".pdf";
    // The source's path is PATH_MAX - 2 bytes long: it can be read, its result cannot be named.
    const std::string deepName = std::string(PATH_MAX - 2 - root_.size() - deep.size() - 2 - 4, 'n') + ".pdf";
    for (const std::string& source : {longName, deep + "/" + deepName}) {
        SCOPED_TRACE(source.size());
        WriteBytes(P(source), kOriginal);
        bool slimmed = false;
        SetSlimStepForTests(
            [&](const char16_t*, const char16_t*, const TrimoraParam*, TrimoraDataType*, const CancelFlag*) {
                slimmed = true;
                return S_OK;
            });
        ComPtr<ITrimoraItem> item = Item(source);
        EXPECT_EQ(item->Process(&progress_), E_FILENAME_EXCED_RANGE);
        EXPECT_EQ(item->GetStatus(), StatusFailed);
        EXPECT_EQ(item->GetResultCode(), E_FILENAME_EXCED_RANGE);
        EXPECT_FALSE(slimmed);
        EXPECT_EQ(ReadBytes(P(source)), kOriginal);
        EXPECT_FALSE(ItemEvents().back().withProgress);  // refused before the work
    }
    EXPECT_TRUE(Temporaries(root_).empty());
    EXPECT_TRUE(Temporaries(P(deep)).empty());
}

}  // namespace
}  // namespace itemtest
