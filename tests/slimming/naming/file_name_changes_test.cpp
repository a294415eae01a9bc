/*
 * Checks the pair of naming rules, one for the original file and one for the slimmed output, from
 * creation and comparison to their effect on real files. Apply works out the output's path through
 * the output rule, while ApplyWithOutput is told where the output lies. Both look for the output
 * before they touch the original, so the tests place the files first and then read both contents
 * back. An error has to leave the original unchanged.
 */
#include "engine/slimming/naming/file_name_change_pair.h"

#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "engine/slimming/naming/default_name_changes.h"
#include "slimming/support/naming_support.h"
#include "slimming/support/rule_fields.h"
#include "trimora/collection_flags.h"

namespace {

using namingtest::NameText;
using namingtest::Narrow;
using ruletest::MakePair;
using ruletest::MakeRule;
using ruletest::RuleFields;
using testsupport::Exists;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

// The two filled-in rules differ in one respect: the original keeps its extension with type 0,
// while the output takes the one of its data type with type 1.
TEST(FileNameChanges, CreatorFillsMissingRules)
{
    ComPtr<ITrimoraFileNameChanges> pair;
    ASSERT_EQ(CreateTrimoraFileNameChanges(pair.Put(), nullptr, nullptr), S_OK);
    EXPECT_TRUE(pair->IsExcludeOutputFileName());
    ITrimoraFileNameChange* original = pair->GetOriginalNameChange();
    ITrimoraFileNameChange* output = pair->GetOutputNameChange();
    ASSERT_TRUE(original && output);
    EXPECT_FALSE(original->HasChange() || original->IsOverwrite() || original->IsAlwaysChange());
    EXPECT_EQ(original->GetNewExtNameType(), 0);
    EXPECT_FALSE(output->HasChange() || output->IsOverwrite() || output->IsAlwaysChange());
    EXPECT_EQ(output->GetNewExtNameType(), 1);

    const ComPtr<ITrimoraFileNameChange> given = MakeRule({.path = u"/out"});
    ASSERT_EQ(CreateTrimoraFileNameChanges(pair.Put(), nullptr, given.Get()), S_OK);
    // The pair holds the very rule it was given, not a copy, so the pointers are equal.
    EXPECT_EQ(pair->GetOutputNameChange(), given.Get());
    EXPECT_EQ(CreateTrimoraFileNameChanges(nullptr, nullptr, nullptr), E_INVALIDARG);
}

// The defaults differ in what happens to the original: files in folders are recycled, files in
// archives are deleted, and folders themselves are left alone. The last comparison checks the
// folder defaults as a whole pair.
TEST(FileNameChanges, QueueDefaults)
{
    const ComPtr<ITrimoraFileNameChanges> inFolders = MakeDefaultFolderFileNameChanges();
    const ComPtr<ITrimoraFileNameChanges> inArchives = MakeDefaultArchivedFileNameChanges();
    const ComPtr<ITrimoraFileNameChanges> folders = MakeDefaultFolderNameChanges();
    ASSERT_TRUE(inFolders && inArchives && folders);
    EXPECT_EQ(Narrow(inFolders->GetOriginalNameChange()->GetPath()), Narrow(FileNameChangeRecycleUrl));
    EXPECT_EQ(Narrow(inArchives->GetOriginalNameChange()->GetPath()), Narrow(FileNameChangeDeleteUrl));
    const DWORD find = COLLECTION_FIND_COMPARE;
    EXPECT_EQ(inFolders->GetOriginalNameChange()->Compare(MakeRule({.path = FileNameChangeRecycleUrl}).Get(), find), 0);
    EXPECT_EQ(inFolders->GetOutputNameChange()->Compare(MakeRule({.extType = 1}).Get(), find), 0);
    EXPECT_EQ(folders->Compare(MakePair({}, {.extType = 1}).Get(), find), 0);
}

// The data type and the folder argument apply to the output alone. The original stays in /in and
// keeps .bmp although its rule has extType 1 too, while the output becomes /out/photo_small.jpg.
// The last check shows that both names may be left out.
TEST(FileNameChanges, MakeNamesKeepsTheOriginalsTypeAndFolder)
{
    const ComPtr<ITrimoraFileNameChanges> pair =
        MakePair({.suffix = u"_orig", .extType = 1}, {.suffix = u"_small", .extType = 1});
    ComPtr<IMemoryData> original;
    ComPtr<IMemoryData> output;
    EXPECT_EQ(pair->MakeNames(u"/in/photo.bmp", 0, u"/out", original.Put(), output.Put(), DataTypeJpeg, false),
              NameDispositionNew);
    EXPECT_EQ(Narrow(NameText(original)), "/in/photo_orig.bmp");
    EXPECT_EQ(Narrow(NameText(output)), "/out/photo_small.jpg");
    EXPECT_EQ(MakePair({}, {})->MakeNames(u"/in/a.pdf", 0, nullptr, nullptr, nullptr, 0, false), NameDispositionSame);
}

// A difference in either rule is enough to make the pairs unequal. Those checks ask only for a
// non-zero result, so they do not fix which pair sorts first.
TEST(FileNameChanges, CompareWalksBothRules)
{
    const DWORD find = COLLECTION_FIND_COMPARE;
    const ComPtr<ITrimoraFileNameChanges> pair =
        MakePair({.path = FileNameChangeRecycleUrl}, {.prefix = u"s_", .extType = 1});
    EXPECT_EQ(pair->Compare(MakePair({.path = FileNameChangeRecycleUrl}, {.prefix = u"S_", .extType = 1}).Get(), find),
              0);
    EXPECT_NE(pair->Compare(MakePair({.path = FileNameChangeRecycleUrl}, {.prefix = u"t_", .extType = 1}).Get(), find),
              0);
    EXPECT_NE(pair->Compare(MakePair({.path = FileNameChangeDeleteUrl}, {.prefix = u"s_", .extType = 1}).Get(), find),
              0);
    EXPECT_EQ(pair->Compare(MakePair({}, {}).Get(), 0), 0);
    // A single rule is a different kind of object and gives 1, just as a pair does when compared
    // from the side of a rule.
    EXPECT_EQ(pair->Compare(MakeRule({}).Get(), find), 1);
}

// Applying a pair to real files: the original is handled only once the output is in place,
// and never when the output is the original itself.
class FileNameChangesApplyTest : public namingtest::NamingFolderTest {
protected:
    // Takes both paths relative to the test folder and treats the source as a file. A null output
    // cannot be passed through here.
    HRESULT ApplyWithOutput(const ComPtr<ITrimoraFileNameChanges>& pair, std::string_view source,
                            std::string_view output, int32_t* disposition = nullptr)
    {
        return pair->ApplyWithOutput(W(source).c_str(), W(output).c_str(), false, nullptr, disposition);
    }
};

TEST_F(FileNameChangesApplyTest, RemovesTheOriginalOnceTheOutputExists)
{
    const ComPtr<ITrimoraFileNameChanges> pair = MakePair({.path = FileNameChangeDeleteUrl}, {.suffix = u"_s"});
    WriteBytes(P("in/a.pdf"), "original");
    // The output rule names in/a_s.pdf, which does not exist yet, so deletion is refused. The same
    // call succeeds below once that file is there.
    EXPECT_EQ(pair->Apply(W("in/a.pdf").c_str(), 0, nullptr, nullptr, 0, false, nullptr), E_FAIL);
    EXPECT_EQ(ReadBytes(P("in/a.pdf")), "original");

    WriteBytes(P("in/a_s.pdf"), "slimmed");
    int32_t disposition = 0;
    EXPECT_EQ(pair->Apply(W("in/a.pdf").c_str(), 0, nullptr, nullptr, 0, false, &disposition), S_OK);
    EXPECT_EQ(disposition, NameDispositionDelete);
    EXPECT_FALSE(Exists(P("in/a.pdf")));
    EXPECT_EQ(ReadBytes(P("in/a_s.pdf")), "slimmed");
}

TEST_F(FileNameChangesApplyTest, RecyclingWithoutAnOutputKeepsTheOriginal)
{
    WriteBytes(P("in/a.pdf"), "original");
    EXPECT_EQ(ApplyWithOutput(MakeDefaultFolderFileNameChanges(), "in/a.pdf", "in/missing.pdf"), E_FAIL);
    EXPECT_EQ(ReadBytes(P("in/a.pdf")), "original");
    // A null output path counts as a missing output; it does not make the pair fall back to the
    // name its own rule would give.
    EXPECT_EQ(
        MakeDefaultFolderFileNameChanges()->ApplyWithOutput(W("in/a.pdf").c_str(), nullptr, false, nullptr, nullptr),
        E_FAIL);
    EXPECT_EQ(ReadBytes(P("in/a.pdf")), "original");
}

TEST_F(FileNameChangesApplyTest, TheOutputIsCheckedAtTheGivenPath)
{
    // The output rule would name in/a.pdf itself; the real output was written elsewhere.
    ASSERT_EQ(::mkdir(P("out").c_str(), 0755), 0);
    WriteBytes(P("in/a.pdf"), "original");
    WriteBytes(P("out/result.pdf"), "slimmed");
    // Success shows that the given path counts: a path taken from the output rule would be the
    // original itself, and the call would then give S_FALSE and keep the file.
    EXPECT_EQ(ApplyWithOutput(MakeDefaultFolderFileNameChanges(), "in/a.pdf", "out/result.pdf"), S_OK);
    EXPECT_FALSE(Exists(P("in/a.pdf")));
    EXPECT_EQ(ReadBytes(Trashed("a.pdf")), "original");
}

TEST_F(FileNameChangesApplyTest, TheOutputUnderAnotherNameIsTheOriginal)
{
    // out is a link to in: out/a.pdf is the original under another name.
    ASSERT_EQ(::symlink(P("in").c_str(), P("out").c_str()), 0);
    WriteBytes(P("in/a.pdf"), "slimmed in place");
    struct Case {
        const char* what;
        const char* output;
        RuleFields original;
    };
    const std::u16string backup = W("backup");
    ASSERT_EQ(::mkdir(P("backup").c_str(), 0755), 0);
    // The linked and dot-dot paths lead to the same file by another spelling. in/A.PDF need not
    // exist on a file system that heeds case, yet it gives S_FALSE and not the error of a missing
    // output, so a name differing only in case is taken as the original.
    for (const Case& c : {Case{"linked folder, delete", "out/a.pdf", {.path = FileNameChangeDeleteUrl}},
                          Case{"linked folder, recycle", "out/a.pdf", {.path = FileNameChangeRecycleUrl}},
                          Case{"linked folder, move", "out/a.pdf", {.path = backup}},
                          Case{"dot-dot segment, delete", "out/../in/a.pdf", {.path = FileNameChangeDeleteUrl}},
                          Case{"the same name ignoring case", "in/A.PDF", {.path = FileNameChangeDeleteUrl}}}) {
        EXPECT_EQ(ApplyWithOutput(MakePair(c.original, {}), "in/a.pdf", c.output), S_FALSE) << c.what;
        EXPECT_EQ(ReadBytes(P("in/a.pdf")), "slimmed in place") << c.what;
    }
    // Shows that the move case left no copy behind in the backup folder either.
    EXPECT_FALSE(Exists(P("backup/a.pdf")));
}

TEST_F(FileNameChangesApplyTest, TheOriginalIsNeverMovedOntoTheOutput)
{
    ASSERT_EQ(::mkdir(P("out").c_str(), 0755), 0);
    WriteBytes(P("in/a.pdf"), "original");
    WriteBytes(P("out/a.pdf"), "slimmed");
    const std::u16string out = W("out");
    // Both rules lead to out/a.pdf. Overwrite would normally allow the replacement, but here it
    // would put the original over the slimmed result, so the call must fail and keep both files.
    const ComPtr<ITrimoraFileNameChanges> pair = MakePair({.path = out, .overwrite = true}, {.path = out});
    int32_t disposition = 0;
    EXPECT_EQ(pair->Apply(W("in/a.pdf").c_str(), 0, nullptr, nullptr, 0, false, &disposition), E_FAIL);
    EXPECT_EQ(disposition, NameDispositionNew);
    EXPECT_EQ(ReadBytes(P("in/a.pdf")), "original");
    EXPECT_EQ(ReadBytes(P("out/a.pdf")), "slimmed");
}

TEST_F(FileNameChangesApplyTest, MovesTheOriginalAsideAndReportsTheName)
{
    ASSERT_EQ(::mkdir(P("backup").c_str(), 0755), 0);
    WriteBytes(P("in/a.pdf"), "original");
    WriteBytes(P("in/a_s.pdf"), "slimmed");
    const std::u16string backup = W("backup");
    ComPtr<IMemoryData> name;
    int32_t disposition = 0;
    // The output rule is empty and would name in/a.pdf, so the real output is passed in. The name
    // handed back is the new place of the original, not that of the output.
    EXPECT_EQ(MakePair({.path = backup}, {})
                  ->ApplyWithOutput(W("in/a.pdf").c_str(), W("in/a_s.pdf").c_str(), false, name.Put(), &disposition),
              S_OK);
    EXPECT_EQ(disposition, NameDispositionNew);
    EXPECT_EQ(NameText(name), W("backup/a.pdf"));
    EXPECT_EQ(ReadBytes(P("backup/a.pdf")), "original");
    EXPECT_FALSE(Exists(P("in/a.pdf")));
}

TEST_F(FileNameChangesApplyTest, NothingIsDoneWithoutAChangeOrWithARelativePath)
{
    WriteBytes(P("in/a.pdf"), "original");
    WriteBytes(P("in/a_s.pdf"), "slimmed");
    // The output is in place in both calls, so the results come from the original's rule alone: no
    // change gives S_FALSE, a relative Path gives E_FAIL.
    EXPECT_EQ(ApplyWithOutput(MakePair({}, {}), "in/a.pdf", "in/a_s.pdf"), S_FALSE);
    int32_t disposition = -1;
    EXPECT_EQ(ApplyWithOutput(MakePair({.path = u"backup"}, {}), "in/a.pdf", "in/a_s.pdf", &disposition), E_FAIL);
    EXPECT_EQ(disposition, NameDispositionUnusable);
    EXPECT_EQ(ReadBytes(P("in/a.pdf")), "original");
}

}  // namespace
