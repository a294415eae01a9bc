/*
 * Tests the rule that works out a new name for a file or folder and then renames, deletes or
 * recycles it. MakeNewName is checked from a table of path strings: it returns a disposition and,
 * where one applies, a name, without needing the source on disk. Apply acts on that disposition
 * and reports it beside a result code, so its tests use real files in a temporary folder and look
 * at the bytes left behind. The creator, the interface queries and the ordering given by Compare
 * are covered in between.
 */
#include "engine/slimming/naming/file_name_change.h"

#include <cctype>
#include <string>

#include <gtest/gtest.h>

#include "support/naming_support.h"
#include "trimora/collection_flags.h"
#include "trimora/serializable.h"

namespace {

using namingtest::MakeRule;
using namingtest::NameText;
using namingtest::Narrow;
using namingtest::RuleSpec;
using testsupport::Exists;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

// One row of the table: the rule, the arguments for MakeNewName, and the expected answer. The
// initializers of rule go in the order Path, prefix, suffix, extension mode, overwrite, and fields
// left out keep their defaults, so {nullptr, u"p_"} sets just a prefix.
struct NameCase {
    const char* what;
    RuleSpec rule;
    const char16_t* source;
    const char16_t* folder;
    TrimoraDataType type;
    bool isFolder;
    int32_t disposition;
    const char16_t* name;  // nullptr: no name handed out
};

// GoogleTest finds this overload through the type's namespace and prints the row's description on
// failure instead of the raw bytes of the struct.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.what; }

class MakeNewNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(MakeNewNameTest, GivesTheNameAndDisposition)
{
    const NameCase& c = GetParam();
    const ComPtr<ITrimoraFileNameChange> rule = MakeRule(c.rule);
    ASSERT_TRUE(rule);
    ComPtr<IMemoryData> name;
    EXPECT_EQ(rule->MakeNewName(c.source, 0, c.folder, name.Put(), c.type, c.isFolder), c.disposition);
    // Both sides are narrowed so that a mismatch prints as readable text. A row without a name
    // relies on NameText giving "(none)" for an empty pointer.
    EXPECT_EQ(Narrow(NameText(name)), Narrow(c.name ? c.name : u"(none)"));
    // The disposition does not depend on whether a name is asked for.
    EXPECT_EQ(rule->MakeNewName(c.source, 0, c.folder, nullptr, c.type, c.isFolder), c.disposition);
}

// With the leading slash this is 5001 characters, beyond the 4096 of Linux's PATH_MAX. It lives at
// namespace scope so that the pointer taken in the table below stays valid while the tests run.
const std::u16string kLongFolder = u"/" + std::u16string(5000, u'x');

// The name is built as folder, prefix, stem, suffix, extension. Mode 0 keeps the source's
// extension, 1 replaces it with the type's and 2 appends the type's. For "/in/a.pdf" with suffix
// ".trimmed" and mode 1, the stem "a" gives "a.trimmed" and then ".pdf". A file is split at the
// last dot, so "v1.0" becomes "v1_old.0", while a folder is not split and becomes "v1.0_old". A
// null folder argument lets Path decide, but an empty one switches Path off and keeps the source's
// folder.
INSTANTIATE_TEST_SUITE_P(
    Rules, MakeNewNameTest,
    ::testing::Values(
        NameCase{"suffix and the type's extension", {nullptr, nullptr, u".trimmed", 1}, u"/in/a.pdf", nullptr,
                 DataTypePdf, false, NameDispositionNew, u"/in/a.trimmed.pdf"},
        NameCase{"extension replaced", {nullptr, nullptr, nullptr, 1}, u"/in/photo.bmp", nullptr, DataTypeJpeg, false,
                 NameDispositionNew, u"/in/photo.jpg"},
        NameCase{"extension appended", {nullptr, nullptr, nullptr, 2}, u"/in/photo.bmp", nullptr, DataTypeJpeg, false,
                 NameDispositionNew, u"/in/photo.bmp.jpg"},
        NameCase{"extension kept", {nullptr, nullptr, nullptr, 0}, u"/in/photo.bmp", nullptr, DataTypeJpeg, false,
                 NameDispositionSame, u"/in/photo.bmp"},
        NameCase{"nothing set names the source", {}, u"/in/a.pdf", nullptr, 0, false, NameDispositionSame,
                 u"/in/a.pdf"},
        NameCase{"an upper-case extension keeps its spelling", {nullptr, nullptr, nullptr, 1}, u"/in/A.PDF", nullptr,
                 DataTypePdf, false, NameDispositionSame, u"/in/A.PDF"},
        NameCase{"names differing in case are different files", {u"/in"}, u"/IN/a.pdf", nullptr, 0, false,
                 NameDispositionNew, u"/in/a.pdf"},
        NameCase{"absolute Path", {u"/out"}, u"/in/a.pdf", nullptr, 0, false, NameDispositionNew, u"/out/a.pdf"},
        NameCase{"absolute Path with its separator", {u"/out/"}, u"/in/a.pdf", nullptr, 0, false, NameDispositionNew,
                 u"/out/a.pdf"},
        NameCase{"a folder argument wins over Path", {u"/out"}, u"/in/a.pdf", u"/x", 0, false, NameDispositionNew,
                 u"/x/a.pdf"},
        NameCase{"an empty folder argument leaves Path unused", {u"/out"}, u"/in/a.pdf", u"", 0, false,
                 NameDispositionSame, u"/in/a.pdf"},
        NameCase{"a folder keeps the dot in its name", {nullptr, nullptr, u"_old"}, u"/d/v1.0", nullptr, 0, true,
                 NameDispositionNew, u"/d/v1.0_old"},
        NameCase{"a file's extension follows the suffix", {nullptr, nullptr, u"_old"}, u"/d/v1.0", nullptr, 0, false,
                 NameDispositionNew, u"/d/v1_old.0"},
        NameCase{"a dot in the folder is no extension", {nullptr, nullptr, u"_x"}, u"/a.b/readme", nullptr, 0, false,
                 NameDispositionNew, u"/a.b/readme_x"},
        NameCase{"a backslash is part of the name", {nullptr, u"p_"}, u"/in/a\\b.pdf", nullptr, 0, false,
                 NameDispositionNew, u"/in/p_a\\b.pdf"},
        NameCase{"a folder's trailing separator is ignored", {}, u"/d/v1/", nullptr, 0, true, NameDispositionSame,
                 u"/d/v1"},
        NameCase{"delete path", {FileNameChangeDeleteUrl}, u"/in/a.pdf", nullptr, 0, false, NameDispositionDelete,
                 nullptr},
        NameCase{"recycle path", {FileNameChangeRecycleUrl}, u"/in/a.pdf", nullptr, 0, false, NameDispositionRecycle,
                 nullptr},
        NameCase{"special paths match exactly", {u"FileNameChange://delete"}, u"/in/a.pdf", nullptr, 0, false,
                 NameDispositionUnusable, nullptr},
        NameCase{"relative Path", {u"out"}, u"/in/a.pdf", nullptr, 0, false, NameDispositionUnusable, nullptr},
        NameCase{"drive-letter Path", {u"C:\\out"}, u"/in/a.pdf", nullptr, 0, false, NameDispositionUnusable, nullptr},
        NameCase{"relative folder argument", {}, u"/in/a.pdf", u"out", 0, false, NameDispositionUnusable, nullptr},
        NameCase{"source without a separator", {}, u"a.pdf", nullptr, 0, false, NameDispositionUnusable, nullptr},
        NameCase{"relative source", {FileNameChangeDeleteUrl}, u"in/a.pdf", nullptr, 0, false,
                 NameDispositionUnusable, nullptr},
        NameCase{"source naming a folder as a file", {}, u"/in/", nullptr, 0, false, NameDispositionUnusable,
                 nullptr},
        NameCase{"no source", {}, nullptr, nullptr, 0, false, NameDispositionUnusable, nullptr},
        NameCase{"too long is never cut", {kLongFolder.c_str()}, u"/in/a.pdf", nullptr, 0, false,
                 NameDispositionUnusable, nullptr}),
    [](const ::testing::TestParamInfo<NameCase>& info) {
        // Test names may hold only letters, digits and underscores, so "delete path" becomes
        // "delete_path". Names must also be unique, so two descriptions may not differ in
        // punctuation alone. The cast matters because isalnum is undefined for negative char
        // values.
        std::string name;
        for (const char* p = info.param.what; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST(FileNameChange, AbsolutePathsStartWithASeparator)
{
    // Only a leading "/" counts, so a drive letter is relative here and so is the special recycle
    // path, although MakeNewName accepts that one.
    const struct {
        const char16_t* path;
        bool absolute;
    } cases[] = {{u"/out", true},  {u"//server/share", true}, {u"c:\\x", false},
                 {u"out", false},  {u"", false},              {FileNameChangeRecycleUrl, false}};
    for (const auto& c : cases)
        EXPECT_EQ(MakeRule({c.path})->IsPathAbsolute(), c.absolute) << Narrow(c.path);
}

TEST(FileNameChange, CreatorKeepsFieldsAndReadsLowBytes)
{
    ComPtr<ITrimoraFileNameChange> rule;
    // The flags are read from their lowest byte: 0x100 ends in 00 and is false, 0x101 ends in 01
    // and is true. A test of the whole value against zero would make both true.
    ASSERT_EQ(CreateTrimoraFileNameChange(rule.Put(), 7, 0x100, 0x101, u"/out", nullptr, u"_s", 2), S_OK);
    EXPECT_FALSE(rule->IsAlwaysChange());
    EXPECT_TRUE(rule->IsOverwrite());
    EXPECT_EQ(Narrow(rule->GetPath()), "/out");
    EXPECT_EQ(rule->GetPrefix(), nullptr);
    EXPECT_EQ(Narrow(rule->GetSuffix()), "_s");
    EXPECT_EQ(rule->GetNewExtNameType(), 2);
    EXPECT_TRUE(rule->HasChange());
    EXPECT_TRUE(rule->CanApply(nullptr, 0, nullptr, 0));

    // Empty texts count the same as null ones. A caller that relies on HasChange alone would
    // therefore miss a rule that just swaps the extension.
    EXPECT_FALSE(MakeRule({nullptr, u"", u"", 1})->HasChange());  // the extension alone is no change
    EXPECT_EQ(CreateTrimoraFileNameChange(nullptr, 0, 0, 0, nullptr, nullptr, nullptr, 0), E_INVALIDARG);
}

TEST(FileNameChange, AnswersItsInterfacesOnly)
{
    const ComPtr<ITrimoraFileNameChange> rule = MakeRule({});
    for (const IID* iid : {&IID_IUnknown, &IID_ITrimoraFileNameChange, &IID_ICompareObject, &IID_ITrimoraSerializable,
                           &IID_ITrimoraXmlSerializable}) {
        ComPtr<IUnknown> answer;
        EXPECT_EQ(rule->QueryInterface(*iid, answer.PutVoid()), S_OK);
        EXPECT_TRUE(answer);
    }
    // The pointer starts out holding its own address, a known value that is not null, so the check
    // after the call can tell that a refused query left the output alone.
    void* none = &none;
    EXPECT_EQ(rule->QueryInterface(IID_ITrimoraFileNameChanges, &none), E_NOTIMPL);
    EXPECT_EQ(none, &none);

    ComPtr<ITrimoraSerializable> text;
    ASSERT_EQ(rule.As(text), S_OK);
    ComPtr<IMemoryData> form;
    EXPECT_EQ(text->Serialize(form.Put(), 0), E_NOTIMPL);
    EXPECT_FALSE(form);
}

TEST(FileNameChange, CompareIgnoresCaseOfTextsButNotFlags)
{
    const ComPtr<ITrimoraFileNameChange> rule = MakeRule({u"/out", u"New_", nullptr, 1});
    // This flag turns on the real comparison; without it, Compare answers 0 even for rules with
    // different paths.
    const DWORD find = COLLECTION_FIND_COMPARE;
    EXPECT_EQ(rule->Compare(MakeRule({u"/out", u"new_", nullptr, 1}).Get(), find), 0);
    EXPECT_EQ(rule->Compare(MakeRule({u"/other"}).Get(), 0), 0);  // without the flag everything matches
    EXPECT_EQ(rule->Compare(rule.Get(), find), 0);
    // Case folding reaches beyond ASCII: the accented letters have opposite case on the two sides
    // and still match.
    EXPECT_EQ(MakeRule({nullptr, u"\u00C9t\u00E9_"})->Compare(MakeRule({nullptr, u"\u00E9T\u00C9_"}).Get(), find), 0);
    EXPECT_EQ(rule->Compare(MakeRule({u"/out", u"New_", nullptr, 2}).Get(), find), -1);
    EXPECT_EQ(rule->Compare(MakeRule({u"/out", u"New_", nullptr, 1, true}).Get(), find), -1);
    // The sign is that of the receiver against the argument: "New_" sorts before "Old_" and gives
    // -1, and after "A_" it gives 1.
    EXPECT_EQ(rule->Compare(MakeRule({u"/out", u"Old_", nullptr, 1}).Get(), find), -1);
    EXPECT_EQ(rule->Compare(MakeRule({u"/out", u"A_", nullptr, 1}).Get(), find), 1);
    // Path is compared before the prefix: the receiver has the larger prefix, yet its empty Path
    // already puts it first.
    EXPECT_EQ(MakeRule({nullptr, u"p"})->Compare(MakeRule({u"/out"}).Get(), find), -1);  // empty Path first
    EXPECT_EQ(MakeRule({u"/out"})->Compare(MakeRule({u"/out", u"p"}).Get(), find), -1);
    EXPECT_EQ(MakeRule({u"/out", u"p"})->Compare(MakeRule({u"/out"}).Get(), find), 1);

    // A pair is a different kind of object, so it cannot be equal to a single rule; the rule sorts
    // after it.
    ComPtr<ITrimoraFileNameChanges> pair;
    ASSERT_EQ(CreateTrimoraFileNameChanges(pair.Put(), nullptr, nullptr), S_OK);
    EXPECT_EQ(rule->Compare(pair.Get(), find), 1);

    // The same ordering has to hold when the rule is reached through the general comparison
    // interface, as a collection might do.
    ComPtr<ICompareObject> comparer;
    ASSERT_EQ(rule.As(comparer), S_OK);
    EXPECT_EQ(comparer->Compare(MakeRule({u"/OUT", u"NEW_", nullptr, 1}).Get(), find), 0);
}

// Applying one rule to real files.
class FileNameChangeApplyTest : public namingtest::NamingFolderTest {
protected:
    // Source is relative to the test's folder, but folder is passed on as it is and so must
    // already be absolute. The source is treated as a file with no data type and no name is asked
    // for; tests that need otherwise call the rule directly.
    HRESULT Apply(const RuleSpec& spec, std::string_view source, int32_t* disposition = nullptr,
                  const char16_t* folder = nullptr)
    {
        return MakeRule(spec)->Apply(W(source).c_str(), 0, folder, nullptr, 0, false, disposition);
    }
};

TEST_F(FileNameChangeApplyTest, MovesTheSourceToItsNewName)
{
    WriteBytes(P("in/a.pdf"), "original");
    const ComPtr<ITrimoraFileNameChange> rule = MakeRule({nullptr, nullptr, u"_old"});
    ComPtr<IMemoryData> name;
    int32_t disposition = -1;
    EXPECT_EQ(rule->Apply(W("in/a.pdf").c_str(), 0, nullptr, name.Put(), 0, false, &disposition), S_OK);
    EXPECT_EQ(disposition, NameDispositionNew);
    // The name handed out is the full path of the target, not just its last part, and it is given
    // even though the move has already been made.
    EXPECT_EQ(NameText(name), W("in/a_old.pdf"));
    EXPECT_FALSE(Exists(P("in/a.pdf")));
    EXPECT_EQ(ReadBytes(P("in/a_old.pdf")), "original");
}

TEST_F(FileNameChangeApplyTest, AnExistingTargetIsReplacedOnlyWithOverwrite)
{
    WriteBytes(P("in/a.pdf"), "original");
    WriteBytes(P("in/a_old.pdf"), "older");
    // The refused move must leave both files as they were, because the second half of the test
    // starts from the same two files.
    EXPECT_EQ(Apply({nullptr, nullptr, u"_old"}, "in/a.pdf"), E_FAIL);
    EXPECT_EQ(ReadBytes(P("in/a.pdf")), "original");
    EXPECT_EQ(ReadBytes(P("in/a_old.pdf")), "older");

    EXPECT_EQ(Apply({nullptr, nullptr, u"_old", 0, true}, "in/a.pdf"), S_OK);
    EXPECT_FALSE(Exists(P("in/a.pdf")));
    EXPECT_EQ(ReadBytes(P("in/a_old.pdf")), "original");
}

TEST_F(FileNameChangeApplyTest, OverwriteWithoutAChangeNeverReplacesAnotherFile)
{
    ASSERT_EQ(::mkdir(P("out").c_str(), 0755), 0);
    WriteBytes(P("in/a.pdf"), "original");
    WriteBytes(P("out/a.pdf"), "other");
    // The new name comes from the folder argument alone, and the rule itself has no Path, prefix
    // or suffix. In that case the overwrite flag does not permit replacing what already lies at
    // the target.
    EXPECT_EQ(Apply({nullptr, nullptr, nullptr, 0, true}, "in/a.pdf", nullptr, W("out").c_str()), E_FAIL);
    EXPECT_EQ(ReadBytes(P("in/a.pdf")), "original");
    EXPECT_EQ(ReadBytes(P("out/a.pdf")), "other");
}

TEST_F(FileNameChangeApplyTest, AFailedMoveIsReported)
{
    WriteBytes(P("in/a.pdf"), "original");
    const std::u16string missing = W("missing");
    int32_t disposition = 0;
    // The target folder is not created on demand. The disposition still says New although nothing
    // moved, so a caller has to look at the result code to know whether the file is at its new
    // place.
    EXPECT_EQ(Apply({missing.c_str()}, "in/a.pdf", &disposition), E_FAIL);
    EXPECT_EQ(disposition, NameDispositionNew);
    EXPECT_EQ(ReadBytes(P("in/a.pdf")), "original");
}

TEST_F(FileNameChangeApplyTest, NothingToDoTouchesNothing)
{
    WriteBytes(P("in/a.pdf"), "original");
    int32_t disposition = 0;
    // S_FALSE passes SUCCEEDED, so a caller that must know whether anything was moved has to
    // compare with S_OK. An unusable name is a real failure instead, and both leave the file
    // alone.
    EXPECT_EQ(Apply({}, "in/a.pdf", &disposition), S_FALSE);
    EXPECT_EQ(disposition, NameDispositionSame);
    EXPECT_EQ(Apply({u"relative"}, "in/a.pdf", &disposition), E_FAIL);
    EXPECT_EQ(disposition, NameDispositionUnusable);
    EXPECT_EQ(ReadBytes(P("in/a.pdf")), "original");
}

TEST_F(FileNameChangeApplyTest, DeletesFilesAndFolderTrees)
{
    WriteBytes(P("in/a.pdf"), "original");
    EXPECT_EQ(Apply({FileNameChangeDeleteUrl}, "in/a.pdf"), S_OK);
    EXPECT_FALSE(Exists(P("in/a.pdf")));
    EXPECT_EQ(Apply({FileNameChangeDeleteUrl}, "in/a.pdf"), E_FAIL);  // already gone

    ASSERT_EQ(::mkdir(P("in/tree").c_str(), 0755), 0);
    WriteBytes(P("in/tree/inner"), "inner");
    // The helper above passes false for the folder flag, hence the direct call. The tree holds a
    // file, so a plain rmdir would fail and the contents must be removed first. Null is accepted
    // for both outputs.
    EXPECT_EQ(MakeRule({FileNameChangeDeleteUrl})->Apply(W("in/tree").c_str(), 0, nullptr, nullptr, 0, true, nullptr),
              S_OK);
    EXPECT_FALSE(Exists(P("in/tree")));

    WriteBytes(P("in/locked.pdf"), "locked");
    // POSIX lets a file be unlinked if its folder is writable, whatever the file's own mode. The
    // refusal therefore has to come from a check of the file itself, and a read-only file survives
    // a delete rule.
    ASSERT_EQ(::chmod(P("in/locked.pdf").c_str(), 0444), 0);
    EXPECT_EQ(Apply({FileNameChangeDeleteUrl}, "in/locked.pdf"), E_ACCESSDENIED);
    EXPECT_EQ(ReadBytes(P("in/locked.pdf")), "locked");
}

TEST_F(FileNameChangeApplyTest, RecyclesIntoTheTrash)
{
    WriteBytes(P("in/a.pdf"), "original");
    int32_t disposition = 0;
    EXPECT_EQ(Apply({FileNameChangeRecycleUrl}, "in/a.pdf", &disposition), S_OK);
    EXPECT_EQ(disposition, NameDispositionRecycle);
    EXPECT_FALSE(Exists(P("in/a.pdf")));
    // Reading the bytes back from the trash under the old name shows that the file was moved there
    // and not deleted.
    EXPECT_EQ(ReadBytes(Trashed("a.pdf")), "original");
}

TEST_F(FileNameChangeApplyTest, RecyclingWithoutATrashKeepsTheFile)
{
    // The file lies on a mount of its own whose trash folder cannot be made.
    ASSERT_EQ(::mkdir(P("top").c_str(), 0755), 0);
    const std::string top = P("top");
    // Paths at or below top report top as their mount, and others report the test's root. The
    // added "/" keeps a sibling such as "top2" from matching by prefix. The captures are copies,
    // so the stored function does not depend on the test's locals.
    plat::SetMountPointLookupForTests([top, root = root_](const std::string& path) {
        return path == top || path.rfind(top + "/", 0) == 0 ? top : root;
    });
    // A regular file takes the name of the per-user trash folder at the top of the mount, so
    // creating that folder fails.
    WriteBytes(P("top/.Trash-") + std::to_string(::getuid()), "in the way");
    WriteBytes(P("top/a.pdf"), "original");
    // Recycling must fail here and not fall back to deleting for good, since the user could not
    // get the file back.
    EXPECT_EQ(Apply({FileNameChangeRecycleUrl}, "top/a.pdf"), E_FAIL);
    EXPECT_EQ(ReadBytes(P("top/a.pdf")), "original");
}

}  // namespace
