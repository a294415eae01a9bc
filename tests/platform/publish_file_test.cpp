/*
 * Checks how a finished result file is put in the place of a target, either copied by PublishFile
 * or renamed by PlaceResult. The tests start from a small "result" and "original" in a temporary
 * folder, then compare contents, modes and the number of entries. PlaceResult can also be given
 * the identity the target had when it was read; if the target differs by then, the call must
 * answer Changed, keep the target and leave the result to the caller. Hooks switch off the
 * exchange of names or let a writer cut in at a chosen step, and the fixtures that set them also
 * reset them.
 */
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/atomic_replace_test_hooks.h"
#include "platform/fs.h"
#include "support/case_name.h"
#include "support/change_time.h"
#include "support/temp_folder.h"

namespace {

using plat::FsError;
using testsupport::Exists;
using testsupport::ModeOf;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

// Every test begins with two entries, "result" and "original", so an expected EntryCount is two
// plus what the test adds and minus what it removes or renames away.
class PublishFileTest : public testsupport::TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        WriteBytes(P("result"), "slimmed");
        WriteBytes(P("original"), "original bytes");
        // A mode other than the 0600 expected without a mode source, so the tests can tell which
        // rule was applied.
        ASSERT_EQ(::chmod(P("original").c_str(), 0640), 0);
    }

    // Nothing but the files the test made: no temporary file is left behind.
    size_t EntryCount() const
    {
        // The iterator does not go into subfolders, so a folder counts as one entry whatever it
        // holds.
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(root_), {}));
    }
};

TEST_F(PublishFileTest, ReplacesTheTargetWithTheResultAndTheOriginalsMode)
{
    ASSERT_EQ(plat::PublishFile(W("result"), W("original"), true, W("original")), FsError::Ok);
    EXPECT_EQ(ReadBytes(P("original")), "slimmed");
    EXPECT_EQ(ModeOf(P("original")), 0640u);
    EXPECT_EQ(ReadBytes(P("result")), "slimmed");  // the result is copied, not moved
    EXPECT_EQ(EntryCount(), 2u);
}

TEST_F(PublishFileTest, NewTargetTakesTheModeOfTheModeSource)
{
    ASSERT_EQ(plat::PublishFile(W("result"), W("new"), false, W("original")), FsError::Ok);
    EXPECT_EQ(ReadBytes(P("new")), "slimmed");
    EXPECT_EQ(ModeOf(P("new")), 0640u);
}

TEST_F(PublishFileTest, WithoutModeSourceTheTargetStaysPrivate)
{
    // A missing mode source is no failure; the new file just gets no access for group and others.
    ASSERT_EQ(plat::PublishFile(W("result"), W("new"), false, W("missing")), FsError::Ok);
    EXPECT_EQ(ModeOf(P("new")), 0600u);
}

TEST_F(PublishFileTest, WithoutReplaceAnExistingTargetIsKept)
{
    WriteBytes(P("other"), "someone else's");
    EXPECT_EQ(plat::PublishFile(W("result"), W("other"), false, W("original")), FsError::Exists);
    EXPECT_EQ(ReadBytes(P("other")), "someone else's");
    EXPECT_EQ(EntryCount(), 3u);
}

TEST_F(PublishFileTest, ReadOnlyOrFolderTargetIsAccessDeniedAndUntouched)
{
    // A rename needs write access to the folder only, so the refusal has to come from the target's
    // own mode.
    ASSERT_EQ(::chmod(P("original").c_str(), 0444), 0);
    EXPECT_EQ(plat::PublishFile(W("result"), W("original"), true, W("original")), FsError::AccessDenied);
    EXPECT_EQ(ReadBytes(P("original")), "original bytes");

    ASSERT_EQ(::mkdir(P("folder").c_str(), 0755), 0);
    EXPECT_EQ(plat::PublishFile(W("result"), W("folder"), true, W("original")), FsError::AccessDenied);
    EXPECT_EQ(EntryCount(), 3u);
}

TEST_F(PublishFileTest, FailuresLeaveTheTargetUntouched)
{
    EXPECT_NE(plat::PublishFile(W("missing"), W("original"), true, W("original")), FsError::Ok);
    // Result and target are the same file here, which is refused with an error of its own kind.
    EXPECT_EQ(plat::PublishFile(W("original"), W("original"), true, W("original")), FsError::Other);
    EXPECT_NE(plat::PublishFile(W("result"), W("no-folder/target"), true, W("original")), FsError::Ok);
    EXPECT_EQ(ReadBytes(P("original")), "original bytes");
    EXPECT_FALSE(Exists(P("no-folder")));
    EXPECT_EQ(EntryCount(), 2u);
}

ino_t InodeOf(const std::string& path)
{
    // Looks at the name itself without following a link, and gives 0 when there is nothing under
    // it.
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The result itself becomes the target: renamed, not copied, with the original's mode.
TEST_F(PublishFileTest, PlaceResultRenamesTheResultIntoPlace)
{
    // A rename keeps the inode number, while a copy would show up under another one; the
    // comparison after the call tells the two apart.
    const ino_t result = InodeOf(P("result"));
    ASSERT_EQ(plat::PlaceResult(W("result"), W("original"), true, W("original"), nullptr), FsError::Ok);
    EXPECT_EQ(ReadBytes(P("original")), "slimmed");
    EXPECT_EQ(InodeOf(P("original")), result);
    EXPECT_EQ(ModeOf(P("original")), 0640u);
    EXPECT_FALSE(Exists(P("result")));
    EXPECT_EQ(EntryCount(), 1u);

    WriteBytes(P("result"), "again");
    WriteBytes(P("other"), "someone else's");
    // A refused placement must not use up the result: after this refusal and the next one it still
    // reads "again".
    EXPECT_EQ(plat::PlaceResult(W("result"), W("other"), false, W("original"), nullptr), FsError::Exists);
    EXPECT_EQ(ReadBytes(P("other")), "someone else's");
    ASSERT_EQ(::chmod(P("other").c_str(), 0444), 0);
    EXPECT_EQ(plat::PlaceResult(W("result"), W("other"), true, W("original"), nullptr), FsError::AccessDenied);
    EXPECT_EQ(ReadBytes(P("other")), "someone else's");
    EXPECT_EQ(ReadBytes(P("result")), "again");
}

// Over a target that is no longer the file that was read, nothing is replaced: another file
// saved under its name, the same file rewritten, or rewritten at its size with its date put back;
// also where the file system has no exchange.
class PlaceResultChangedTest : public PublishFileTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        PublishFileTest::SetUp();
        // True makes the exchange of names unavailable, so the same expectations also cover the
        // other way of placing the result.
        plat::SetExchangeRefusedForTests(GetParam());
    }
    void TearDown() override
    {
        plat::SetExchangeRefusedForTests(false);
        PublishFileTest::TearDown();
    }
};

TEST_P(PlaceResultChangedTest, PlaceResultKeepsATargetThatChanged)
{
    plat::FileIdentity read;
    ASSERT_EQ(plat::IdentityOf(W("original"), read), FsError::Ok);
    // "original bytes" is 14 bytes long; the rewrite further down has to match this size.
    EXPECT_EQ(read.size, 14);
    plat::FileIdentity again;
    ASSERT_EQ(plat::IdentityOf(W("original"), again), FsError::Ok);
    EXPECT_EQ(again, read);

    // First change: another file is renamed over the name, as many editors save.
    WriteBytes(P("saving"), "newer bytes");
    ASSERT_EQ(::rename(P("saving").c_str(), P("original").c_str()), 0);
    EXPECT_EQ(plat::PlaceResult(W("result"), W("original"), true, W("original"), &read), FsError::Changed);
    EXPECT_EQ(ReadBytes(P("original")), "newer bytes");
    EXPECT_EQ(ReadBytes(P("result")), "slimmed");  // the caller's to remove

    // Taken afresh before each further change, so that the next refusal is due to that change
    // alone and not to an earlier one.
    ASSERT_EQ(plat::IdentityOf(W("original"), read), FsError::Ok);
    WriteBytes(P("original"), "rewritten in place");
    EXPECT_EQ(plat::PlaceResult(W("result"), W("original"), true, W("original"), &read), FsError::Changed);
    EXPECT_EQ(ReadBytes(P("original")), "rewritten in place");
    // A target that has vanished counts as changed too, and must not be created again from the
    // result.
    ASSERT_EQ(::unlink(P("original").c_str()), 0);
    EXPECT_EQ(plat::PlaceResult(W("result"), W("original"), true, W("original"), &read), FsError::Changed);
    EXPECT_FALSE(Exists(P("original")));
    EXPECT_EQ(EntryCount(), 1u);

    WriteBytes(P("original"), "original bytes");
    ASSERT_EQ(plat::IdentityOf(W("original"), read), FsError::Ok);
    // The next rewrite has the same 14 bytes of length and gets its old date back, so only the
    // change time, which utimensat cannot set to a chosen value, can give it away. The wait makes
    // sure that this time differs.
    testsupport::WaitUntilAChangeShows(P("original"));
    WriteBytes(P("original"), "saved at size!");
    // The access time is left alone. The nanosecond count is split into seconds and rest:
    // 1,500,000,000 becomes 1 and 500,000,000.
    const struct timespec times[2] = {{0, UTIME_OMIT},
                                      {read.modifiedNs / 1'000'000'000, read.modifiedNs % 1'000'000'000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, P("original").c_str(), times, 0), 0);
    plat::FileIdentity dated;
    ASSERT_EQ(plat::IdentityOf(W("original"), dated), FsError::Ok);
    // Without these two matches the refusal below could come from size or date, and the hard case
    // would go untested.
    ASSERT_EQ(dated.size, read.size);
    ASSERT_EQ(dated.modifiedNs, read.modifiedNs);
    EXPECT_EQ(plat::PlaceResult(W("result"), W("original"), true, W("original"), &read), FsError::Changed);
    EXPECT_EQ(ReadBytes(P("original")), "saved at size!");
    EXPECT_EQ(EntryCount(), 2u);

    // With an up-to-date identity the same call succeeds, which shows that the refusals came from
    // the changes and not from the setup.
    ASSERT_EQ(plat::IdentityOf(W("original"), read), FsError::Ok);
    EXPECT_EQ(plat::PlaceResult(W("result"), W("original"), true, W("original"), &read), FsError::Ok);
    EXPECT_EQ(ReadBytes(P("original")), "slimmed");
    EXPECT_EQ(EntryCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Exchange, PlaceResultChangedTest, ::testing::Bool(),
                         [](const auto& test) { return test.param ? "WithoutExchange" : "WithExchange"; });

// A writer that appends to the original while its result is placed over it (an editor's
// incremental save into the same file): after the check, or through the descriptor it holds once
// the names are exchanged. The save stays under its name, and the result is the caller's.
struct SaveWhilePlacedCase {
    const char* name;
    plat::PlacingStep step;
};

// GoogleTest finds this by its name and prints the case's name instead of the raw bytes of the
// struct.
void PrintTo(const SaveWhilePlacedCase& c, std::ostream* out) { *out << c.name; }

class PlaceResultSavedMeanwhileTest : public PublishFileTest,
                                      public ::testing::WithParamInterface<SaveWhilePlacedCase> {
protected:
    void TearDown() override
    {
        // The hook refers to locals of the test body, which are gone by now, so it must be cleared
        // before another file is placed.
        plat::SetPlacingHookForTests({});
        PublishFileTest::TearDown();
    }
};

TEST_P(PlaceResultSavedMeanwhileTest, TheSaveIsKeptAndTheResultIsNotPlaced)
{
    plat::FileIdentity read;
    ASSERT_EQ(plat::IdentityOf(W("original"), read), FsError::Ok);
    // Opened before the placing, so the descriptor stays with the original file even when its name
    // moves to another one.
    const int held = ::open(P("original").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(held, 0);
    int appended = 0;
    plat::SetPlacingHookForTests([&](plat::PlacingStep step, const std::string&) {
        // The counter goes up only at the step under test, and only its first visit writes. The
        // later check for 1 proves that the step was reached exactly once.
        if (step == GetParam().step && appended++ == 0) {
            EXPECT_EQ(::write(held, " and the save", 13), 13);
        }
    });

    EXPECT_EQ(plat::PlaceResult(W("result"), W("original"), true, W("original"), &read), FsError::Changed);

    ::close(held);
    EXPECT_EQ(appended, 1);
    // In the case after the exchange the result already has this name when the write comes, so the
    // original must have been given its name back.
    EXPECT_EQ(ReadBytes(P("original")), "original bytes and the save");
    EXPECT_EQ(ReadBytes(P("result")), "slimmed");
    EXPECT_EQ(EntryCount(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Steps, PlaceResultSavedMeanwhileTest,
                         ::testing::Values(SaveWhilePlacedCase{"AfterTheCheck", plat::PlacingStep::BeforeRename},
                                           SaveWhilePlacedCase{"AfterTheExchange", plat::PlacingStep::AfterExchange}),
                         testsupport::NamedByField{});

TEST_F(PublishFileTest, NamesTooLongForTheFileSystemAreTooLong)
{
    // NAME_MAX itself still fits; one byte more does not.
    EXPECT_EQ(plat::CheckNameFits(W(std::string(NAME_MAX, 'n'))), FsError::Ok);
    EXPECT_EQ(plat::CheckNameFits(W(std::string(NAME_MAX + 1, 'n'))), FsError::TooLong);
    EXPECT_EQ(plat::CheckNameFits(u"/" + std::u16string(PATH_MAX, u'p') + u"/a"), FsError::TooLong);
    // The length of the last name is judged even though its folder does not exist, and a missing
    // folder alone is no reason to refuse.
    EXPECT_EQ(plat::CheckNameFits(W("missing-folder/" + std::string(NAME_MAX + 1, 'n'))), FsError::TooLong);
    EXPECT_EQ(plat::CheckNameFits(W("missing-folder/a")), FsError::Ok);
    WriteBytes(P("result"), "slimmed");
    EXPECT_EQ(plat::PlaceResult(W("result"), W(std::string(NAME_MAX + 1, 'n')), false, W("original"), nullptr),
              FsError::TooLong);
    EXPECT_EQ(EntryCount(), 2u);
}

}  // namespace
