/*
 * Checks how one naming rule turns a source path into a new name and a disposition, and what the
 * rule then does to real files. The table at the top feeds plain texts to MakeNewName, so its
 * paths need not exist on disk. The tests after it cover the creator, the interfaces and the order
 * that Compare gives, again without files. The last group runs Apply in a temporary folder, where
 * the HRESULT tells whether the work was done and the disposition tells what the rule decided. The
 * files there hold short, differing contents, so a test can tell which file ended up under which
 * name.
 */
#include "engine/slimming/naming/file_name_change.h"

#include <cctype>
#include <string>

#include <gtest/gtest.h>

#include "slimming/support/naming_support.h"
#include "slimming/support/rule_fields.h"
#include "support/case_name.h"
#include "trimora/collection_flags.h"
#include "trimora/serializable.h"

namespace {

using namingtest::NameText;
using namingtest::Narrow;
using ruletest::MakeRule;
using ruletest::RuleFields;
using testsupport::Exists;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

// One row holds the rule's fields, the arguments of MakeNewName and the two answers expected from
// it. The rows use designated initialisers, which must follow the order of these members, so
// moving a member breaks the rows that name it.
struct NameCase {
    // Serves both as the printed form of the row and as the source of its test name, so two rows
    // must not share a text.
    const char* what = "";
    RuleFields rule;
    // Null is a case of its own and is expected to be unusable.
    const char16_t* source = nullptr;
    // Null and empty differ: with Path /out and source /in/a.pdf, null gives /out/a.pdf, an empty
    // text gives /in/a.pdf because Path is then left unused, and /x gives /x/a.pdf.
    const char16_t* folder = nullptr;
    // Matters where extType is 1 or 2, since the new extension comes from this type. Rows that set
    // no extType leave it at 0.
    TrimoraDataType type = 0;
    // A folder's name has no extension: suffix _old turns /d/v1.0 into /d/v1.0_old for a folder,
    // but into /d/v1_old.0 for a file.
    bool isFolder = false;
    int32_t disposition = 0;
    const char16_t* name = nullptr;  // no name handed out
};

// GoogleTest finds this function through the namespace of NameCase and uses it in failure
// messages. Without it a failing row would be shown as raw bytes.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.what; }

class MakeNewNameTest : public ::testing::TestWithParam<NameCase> {};

// The rule is built anew for each row, so no row depends on another. Both calls use the same rule
// object, which also shows that asking once does not alter the second answer.
TEST_P(MakeNewNameTest, GivesTheNameAndDisposition)
{
    const NameCase& c = GetParam();
    const ComPtr<ITrimoraFileNameChange> rule = MakeRule(c.rule);
    // Stops the row here if no rule could be made, since the calls below would go through a null
    // pointer.
    ASSERT_TRUE(rule);
    ComPtr<IMemoryData> name;
    EXPECT_EQ(rule->MakeNewName(c.source, 0, c.folder, name.Put(), c.type, c.isFolder), c.disposition);
    // A row without an expected name compares against "(none)", the text NameText has to give for
    // a name that was not handed out. The delete, recycle and unusable rows rest on this, so
    // changing that text in one place breaks them.
    EXPECT_EQ(Narrow(NameText(name)), Narrow(c.name ? c.name : u"(none)"));
    // The disposition does not depend on whether a name is asked for.
    EXPECT_EQ(rule->MakeNewName(c.source, 0, c.folder, nullptr, c.type, c.isFolder), c.disposition);
}

// The slash and 5000 letters make 5001 characters, past the 4096 bytes Linux allows for a path.
// The row that uses it expects a refusal, not a shortened name.
const std::u16string kLongFolder = u"/" + std::u16string(5000, u'x');

// A name is put together as folder, prefix, stem, suffix and extension. With extType 0 the
// source's extension stays; 1 replaces it unless it already fits the type, as JPEG and docm do; 2
// appends, as in photo.bmp.jpg. The disposition is Same when the result equals the source with
// case counted, apart from a folder's trailing separator, so /IN/a.pdf under Path /in is New. The
// source is judged before the special paths take effect: in/a.pdf is unusable even when Path asks
// for deletion.
INSTANTIATE_TEST_SUITE_P(Rules, MakeNewNameTest,
                         ::testing::Values(NameCase{.what = "suffix and the type's extension",
                                                    .rule = {.suffix = u".trimmed", .extType = 1},
                                                    .source = u"/in/a.pdf",
                                                    .type = DataTypePdf,
                                                    .disposition = NameDispositionNew,
                                                    .name = u"/in/a.trimmed.pdf"},
                                           NameCase{.what = "extension replaced",
                                                    .rule = {.extType = 1},
                                                    .source = u"/in/photo.bmp",
                                                    .type = DataTypeJpeg,
                                                    .disposition = NameDispositionNew,
                                                    .name = u"/in/photo.jpg"},
                                           NameCase{.what = "another extension of the type is kept",
                                                    .rule = {.extType = 1},
                                                    .source = u"/in/photo.JPEG",
                                                    .type = DataTypeJpeg,
                                                    .disposition = NameDispositionSame,
                                                    .name = u"/in/photo.JPEG"},
                                           NameCase{.what = "a macro package keeps its extension",
                                                    .rule = {.suffix = u".trimmed", .extType = 1},
                                                    .source = u"/in/plan.docm",
                                                    .type = DataTypeDocx,
                                                    .disposition = NameDispositionNew,
                                                    .name = u"/in/plan.trimmed.docm"},
                                           NameCase{.what = "extension appended",
                                                    .rule = {.extType = 2},
                                                    .source = u"/in/photo.bmp",
                                                    .type = DataTypeJpeg,
                                                    .disposition = NameDispositionNew,
                                                    .name = u"/in/photo.bmp.jpg"},
                                           NameCase{.what = "extension kept",
                                                    .rule = {.extType = 0},
                                                    .source = u"/in/photo.bmp",
                                                    .type = DataTypeJpeg,
                                                    .disposition = NameDispositionSame,
                                                    .name = u"/in/photo.bmp"},
                                           NameCase{.what = "nothing set names the source",
                                                    .rule = {},
                                                    .source = u"/in/a.pdf",
                                                    .disposition = NameDispositionSame,
                                                    .name = u"/in/a.pdf"},
                                           NameCase{.what = "an upper-case extension keeps its spelling",
                                                    .rule = {.extType = 1},
                                                    .source = u"/in/A.PDF",
                                                    .type = DataTypePdf,
                                                    .disposition = NameDispositionSame,
                                                    .name = u"/in/A.PDF"},
                                           NameCase{.what = "names differing in case are different files",
                                                    .rule = {.path = u"/in"},
                                                    .source = u"/IN/a.pdf",
                                                    .disposition = NameDispositionNew,
                                                    .name = u"/in/a.pdf"},
                                           NameCase{.what = "absolute Path",
                                                    .rule = {.path = u"/out"},
                                                    .source = u"/in/a.pdf",
                                                    .disposition = NameDispositionNew,
                                                    .name = u"/out/a.pdf"},
                                           NameCase{.what = "absolute Path with its separator",
                                                    .rule = {.path = u"/out/"},
                                                    .source = u"/in/a.pdf",
                                                    .disposition = NameDispositionNew,
                                                    .name = u"/out/a.pdf"},
                                           NameCase{.what = "a folder argument wins over Path",
                                                    .rule = {.path = u"/out"},
                                                    .source = u"/in/a.pdf",
                                                    .folder = u"/x",
                                                    .disposition = NameDispositionNew,
                                                    .name = u"/x/a.pdf"},
                                           NameCase{.what = "an empty folder argument leaves Path unused",
                                                    .rule = {.path = u"/out"},
                                                    .source = u"/in/a.pdf",
                                                    .folder = u"",
                                                    .disposition = NameDispositionSame,
                                                    .name = u"/in/a.pdf"},
                                           NameCase{.what = "a folder keeps the dot in its name",
                                                    .rule = {.suffix = u"_old"},
                                                    .source = u"/d/v1.0",
                                                    .isFolder = true,
                                                    .disposition = NameDispositionNew,
                                                    .name = u"/d/v1.0_old"},
                                           NameCase{.what = "a file's extension follows the suffix",
                                                    .rule = {.suffix = u"_old"},
                                                    .source = u"/d/v1.0",
                                                    .disposition = NameDispositionNew,
                                                    .name = u"/d/v1_old.0"},
                                           NameCase{.what = "a dot in the folder is no extension",
                                                    .rule = {.suffix = u"_x"},
                                                    .source = u"/a.b/readme",
                                                    .disposition = NameDispositionNew,
                                                    .name = u"/a.b/readme_x"},
                                           NameCase{.what = "a backslash is part of the name",
                                                    .rule = {.prefix = u"p_"},
                                                    .source = u"/in/a\\b.pdf",
                                                    .disposition = NameDispositionNew,
                                                    .name = u"/in/p_a\\b.pdf"},
                                           NameCase{.what = "a folder's trailing separator is ignored",
                                                    .rule = {},
                                                    .source = u"/d/v1/",
                                                    .isFolder = true,
                                                    .disposition = NameDispositionSame,
                                                    .name = u"/d/v1"},
                                           NameCase{.what = "delete path",
                                                    .rule = {.path = FileNameChangeDeleteUrl},
                                                    .source = u"/in/a.pdf",
                                                    .disposition = NameDispositionDelete,
                                                    .name = nullptr},
                                           NameCase{.what = "recycle path",
                                                    .rule = {.path = FileNameChangeRecycleUrl},
                                                    .source = u"/in/a.pdf",
                                                    .disposition = NameDispositionRecycle,
                                                    .name = nullptr},
                                           NameCase{.what = "special paths match exactly",
                                                    .rule = {.path = u"FileNameChange://delete"},
                                                    .source = u"/in/a.pdf",
                                                    .disposition = NameDispositionUnusable,
                                                    .name = nullptr},
                                           NameCase{.what = "relative Path",
                                                    .rule = {.path = u"out"},
                                                    .source = u"/in/a.pdf",
                                                    .disposition = NameDispositionUnusable,
                                                    .name = nullptr},
                                           NameCase{.what = "drive-letter Path",
                                                    .rule = {.path = u"C:\\out"},
                                                    .source = u"/in/a.pdf",
                                                    .disposition = NameDispositionUnusable,
                                                    .name = nullptr},
                                           NameCase{.what = "relative folder argument",
                                                    .rule = {},
                                                    .source = u"/in/a.pdf",
                                                    .folder = u"out",
                                                    .disposition = NameDispositionUnusable,
                                                    .name = nullptr},
                                           NameCase{.what = "source without a separator",
                                                    .rule = {},
                                                    .source = u"a.pdf",
                                                    .disposition = NameDispositionUnusable,
                                                    .name = nullptr},
                                           NameCase{.what = "relative source",
                                                    .rule = {.path = FileNameChangeDeleteUrl},
                                                    .source = u"in/a.pdf",
                                                    .disposition = NameDispositionUnusable,
                                                    .name = nullptr},
                                           NameCase{.what = "source naming a folder as a file",
                                                    .rule = {},
                                                    .source = u"/in/",
                                                    .disposition = NameDispositionUnusable,
                                                    .name = nullptr},
                                           NameCase{.what = "no source",
                                                    .rule = {},
                                                    .source = nullptr,
                                                    .disposition = NameDispositionUnusable,
                                                    .name = nullptr},
                                           NameCase{.what = "too long is never cut",
                                                    .rule = {.path = kLongFolder},
                                                    .source = u"/in/a.pdf",
                                                    .disposition = NameDispositionUnusable,
                                                    .name = nullptr}),
                         [](const ::testing::TestParamInfo<NameCase>& test) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and wants them unique within the suite, so the free text of
                             // the row cannot be used as it is.
                             return testsupport::CaseName(test.param.what);
                         });

// The leading separator decides: //server/share passes, while a drive letter and an empty text do
// not. The recycle constant is not absolute either, so code that tests a Path this way has to look
// for the special paths separately.
TEST(FileNameChange, AbsolutePathsStartWithASeparator)
{
    const struct {
        const char16_t* path;
        bool absolute;
    } cases[] = {{u"/out", true}, {u"//server/share", true},        {u"c:\\x", false}, {u"out", false},
                 {u"", false},    {FileNameChangeRecycleUrl, false}};
    // The rule is a temporary that lives until the end of the whole expression, long enough for
    // the call made on it.
    for (const auto& c : cases)
        EXPECT_EQ(MakeRule({.path = c.path})->IsPathAbsolute(), c.absolute) << Narrow(c.path);
}

// Passes flag values whose low byte and whole value disagree: 0x100 is non-zero but its low byte
// is 0, while 0x101 has a low byte of 1.
TEST(FileNameChange, CreatorKeepsFieldsAndReadsLowBytes)
{
    ComPtr<ITrimoraFileNameChange> rule;
    ASSERT_EQ(CreateTrimoraFileNameChange(rule.Put(), 7, 0x100, 0x101, u"/out", nullptr, u"_s", 2), S_OK);
    // False can come only from 0x100, the one number among the first three whose low byte is 0. A
    // test of the whole value would give true here.
    EXPECT_FALSE(rule->IsAlwaysChange());
    EXPECT_TRUE(rule->IsOverwrite());
    EXPECT_EQ(Narrow(rule->GetPath()), "/out");
    // A prefix given as null comes back as null, not as an empty text, so callers have to check
    // before reading it.
    EXPECT_EQ(rule->GetPrefix(), nullptr);
    EXPECT_EQ(Narrow(rule->GetSuffix()), "_s");
    EXPECT_EQ(rule->GetNewExtNameType(), 2);
    EXPECT_TRUE(rule->HasChange());
    EXPECT_TRUE(rule->CanApply(nullptr, 0, nullptr, 0));

    // Empty texts count as not set, even though their pointers are not null.
    EXPECT_FALSE(
        MakeRule({.prefix = u"", .suffix = u"", .extType = 1})->HasChange());  // the extension alone is no change
    // A null place for the result is refused with an error code before anything could be written
    // to it.
    EXPECT_EQ(CreateTrimoraFileNameChange(nullptr, 0, 0, 0, nullptr, nullptr, nullptr, 0), E_INVALIDARG);
}

// Covers the interfaces a single rule answers to, and one it must refuse: that of the pair, which
// has its own object.
TEST(FileNameChange, AnswersItsInterfacesOnly)
{
    const ComPtr<ITrimoraFileNameChange> rule = MakeRule({});
    for (const IID* iid : {&IID_IUnknown, &IID_ITrimoraFileNameChange, &IID_ICompareObject, &IID_ITrimoraSerializable,
                           &IID_ITrimoraXmlSerializable}) {
        // Declared inside the loop so that the reference taken by one query is released before the
        // next begins.
        ComPtr<IUnknown> answer;
        EXPECT_EQ(rule->QueryInterface(*iid, answer.PutVoid()), S_OK);
        EXPECT_TRUE(answer);
    }
    // The pointer starts out holding its own address, a value no answer could have. The check
    // after the call then shows that a refusal leaves it untouched, so callers must go by the
    // HRESULT and not test the pointer for null.
    void* none = &none;
    EXPECT_EQ(rule->QueryInterface(IID_ITrimoraFileNameChanges, &none), E_NOTIMPL);
    EXPECT_EQ(none, &none);

    // Reaches the serialised form through the queried interface. The test asks for success and a
    // result, and leaves the content of the form open.
    ComPtr<ITrimoraSerializable> text;
    ASSERT_EQ(rule.As(text), S_OK);
    ComPtr<IMemoryData> form;
    EXPECT_EQ(text->Serialize(form.Put(), 0), S_OK);
    EXPECT_TRUE(form);
}

// Compare gives 0 for a match and otherwise a sign that orders the rules. The texts are compared
// without regard to case; the extension type and the overwrite flag must be equal.
TEST(FileNameChange, CompareIgnoresCaseOfTextsButNotFlags)
{
    // The left side of most comparisons below; each right side differs from it in a chosen field,
    // so the result can be traced to that field.
    const ComPtr<ITrimoraFileNameChange> rule = MakeRule({.path = u"/out", .prefix = u"New_", .extType = 1});
    const DWORD find = COLLECTION_FIND_COMPARE;
    EXPECT_EQ(rule->Compare(MakeRule({.path = u"/out", .prefix = u"new_", .extType = 1}).Get(), find), 0);
    EXPECT_EQ(rule->Compare(MakeRule({.path = u"/other"}).Get(), 0), 0);  // without the flag everything matches
    EXPECT_EQ(rule->Compare(rule.Get(), find), 0);
    // Case is also ignored outside ASCII: the accented capital and small letters are swapped
    // between the two prefixes, and the rules still match.
    EXPECT_EQ(MakeRule({.prefix = u"\u00C9t\u00E9_"})->Compare(MakeRule({.prefix = u"\u00E9T\u00C9_"}).Get(), find), 0);
    // The lower number comes first: extension type 1 against 2 gives -1, and on the next
    // comparison overwrite off against on does the same.
    EXPECT_EQ(rule->Compare(MakeRule({.path = u"/out", .prefix = u"New_", .extType = 2}).Get(), find), -1);
    EXPECT_EQ(
        rule->Compare(MakeRule({.path = u"/out", .prefix = u"New_", .extType = 1, .overwrite = true}).Get(), find), -1);
    // The prefixes decide here because the other fields are equal: n sorts before o, giving -1,
    // and after a in the next check, giving 1.
    EXPECT_EQ(rule->Compare(MakeRule({.path = u"/out", .prefix = u"Old_", .extType = 1}).Get(), find), -1);
    EXPECT_EQ(rule->Compare(MakeRule({.path = u"/out", .prefix = u"A_", .extType = 1}).Get(), find), 1);
    // This fixes the order of the fields. Path is looked at before the prefix: an empty Path sorts
    // ahead of /out and gives -1, whereas starting with the prefix, p against nothing, would give
    // 1.
    EXPECT_EQ(MakeRule({.prefix = u"p"})->Compare(MakeRule({.path = u"/out"}).Get(), find), -1);  // empty Path first
    // With equal paths the missing prefix comes first. Swapping the two sides in the next check
    // must swap the sign, or a sorted collection could not rely on the order.
    EXPECT_EQ(MakeRule({.path = u"/out"})->Compare(MakeRule({.path = u"/out", .prefix = u"p"}).Get(), find), -1);
    EXPECT_EQ(MakeRule({.path = u"/out", .prefix = u"p"})->Compare(MakeRule({.path = u"/out"}).Get(), find), 1);

    // An object of another kind never matches a single rule, even a pair with default rules; the
    // answer is a fixed 1.
    ComPtr<ITrimoraFileNameChanges> pair;
    ASSERT_EQ(CreateTrimoraFileNameChanges(pair.Put(), nullptr, nullptr), S_OK);
    EXPECT_EQ(rule->Compare(pair.Get(), find), 1);

    // The same comparison reached through the queried interface. It also shows that /OUT and /out
    // match here, although MakeNewName treats names differing in case as different files.
    ComPtr<ICompareObject> comparer;
    ASSERT_EQ(rule.As(comparer), S_OK);
    EXPECT_EQ(comparer->Compare(MakeRule({.path = u"/OUT", .prefix = u"NEW_", .extType = 1}).Get(), find), 0);
}

// Applying one rule to real files.
class FileNameChangeApplyTest : public namingtest::NamingFolderTest {
protected:
    // Builds a rule from the fields and applies it to a file given relative to the test folder. It
    // passes data type 0 and asks for no name; tests that need a folder as source, or the name
    // back, call Apply themselves.
    HRESULT Apply(const RuleFields& fields, std::string_view source, int32_t* disposition = nullptr,
                  const char16_t* folder = nullptr)
    {
        // The converted path is a temporary that lasts until the call returns, so the pointer
        // taken from it must not be kept any longer.
        return MakeRule(fields)->Apply(W(source).c_str(), 0, folder, nullptr, 0, false, disposition);
    }
};

TEST_F(FileNameChangeApplyTest, MovesTheSourceToItsNewName)
{
    WriteBytes(P("in/a.pdf"), "original");
    const ComPtr<ITrimoraFileNameChange> rule = MakeRule({.suffix = u"_old"});
    ComPtr<IMemoryData> name;
    int32_t disposition = -1;
    // With data type 0 and no extType the extension stays, so the suffix goes between a and .pdf.
    EXPECT_EQ(rule->Apply(W("in/a.pdf").c_str(), 0, nullptr, name.Put(), 0, false, &disposition), S_OK);
    EXPECT_EQ(disposition, NameDispositionNew);
    EXPECT_EQ(NameText(name), W("in/a_old.pdf"));
    EXPECT_FALSE(Exists(P("in/a.pdf")));
    EXPECT_EQ(ReadBytes(P("in/a_old.pdf")), "original");
}

// The first attempt must leave both files as they were, because the second starts from the same
// two files and differs only in the overwrite flag.
TEST_F(FileNameChangeApplyTest, AnExistingTargetIsReplacedOnlyWithOverwrite)
{
    WriteBytes(P("in/a.pdf"), "original");
    WriteBytes(P("in/a_old.pdf"), "older");
    EXPECT_EQ(Apply({.suffix = u"_old"}, "in/a.pdf"), E_FAIL);
    EXPECT_EQ(ReadBytes(P("in/a.pdf")), "original");
    EXPECT_EQ(ReadBytes(P("in/a_old.pdf")), "older");

    EXPECT_EQ(Apply({.suffix = u"_old", .overwrite = true}, "in/a.pdf"), S_OK);
    EXPECT_FALSE(Exists(P("in/a.pdf")));
    EXPECT_EQ(ReadBytes(P("in/a_old.pdf")), "original");
}

// The rule has neither path, prefix nor suffix, so it holds no change of its own; the new location
// comes from the folder argument alone. The overwrite flag then gives no right to replace
// out/a.pdf, unlike in the test before, where the suffix makes the change.
TEST_F(FileNameChangeApplyTest, OverwriteWithoutAChangeNeverReplacesAnotherFile)
{
    ASSERT_EQ(::mkdir(P("out").c_str(), 0755), 0);
    WriteBytes(P("in/a.pdf"), "original");
    WriteBytes(P("out/a.pdf"), "other");
    EXPECT_EQ(Apply({.overwrite = true}, "in/a.pdf", nullptr, W("out").c_str()), E_FAIL);
    EXPECT_EQ(ReadBytes(P("in/a.pdf")), "original");
    EXPECT_EQ(ReadBytes(P("out/a.pdf")), "other");
}

// The target folder is not created on demand, so the move fails. The disposition is still New
// because it reports the decision, not the outcome; callers have to look at the HRESULT to learn
// whether the file moved.
TEST_F(FileNameChangeApplyTest, AFailedMoveIsReported)
{
    WriteBytes(P("in/a.pdf"), "original");
    const std::u16string missing = W("missing");
    int32_t disposition = 0;
    EXPECT_EQ(Apply({.path = missing}, "in/a.pdf", &disposition), E_FAIL);
    EXPECT_EQ(disposition, NameDispositionNew);
    EXPECT_EQ(ReadBytes(P("in/a.pdf")), "original");
}

// Two ways of doing nothing must stay apart: an empty rule gives S_FALSE, which counts as success
// in COM, while a relative Path is an error and gives E_FAIL.
TEST_F(FileNameChangeApplyTest, NothingToDoTouchesNothing)
{
    WriteBytes(P("in/a.pdf"), "original");
    int32_t disposition = 0;
    EXPECT_EQ(Apply({}, "in/a.pdf", &disposition), S_FALSE);
    EXPECT_EQ(disposition, NameDispositionSame);
    EXPECT_EQ(Apply({.path = u"relative"}, "in/a.pdf", &disposition), E_FAIL);
    EXPECT_EQ(disposition, NameDispositionUnusable);
    EXPECT_EQ(ReadBytes(P("in/a.pdf")), "original");
}

TEST_F(FileNameChangeApplyTest, DeletesFilesAndFolderTrees)
{
    WriteBytes(P("in/a.pdf"), "original");
    EXPECT_EQ(Apply({.path = FileNameChangeDeleteUrl}, "in/a.pdf"), S_OK);
    EXPECT_FALSE(Exists(P("in/a.pdf")));
    EXPECT_EQ(Apply({.path = FileNameChangeDeleteUrl}, "in/a.pdf"), E_FAIL);  // already gone

    // The folder holds a file, so removing just an empty directory would not be enough. The call
    // is made directly because the helper always passes false for the folder argument.
    ASSERT_EQ(::mkdir(P("in/tree").c_str(), 0755), 0);
    WriteBytes(P("in/tree/inner"), "inner");
    EXPECT_EQ(
        MakeRule({.path = FileNameChangeDeleteUrl})->Apply(W("in/tree").c_str(), 0, nullptr, nullptr, 0, true, nullptr),
        S_OK);
    EXPECT_FALSE(Exists(P("in/tree")));

    // On POSIX systems removing a file depends on the rights of its folder, not on its own mode. A
    // plain unlink would succeed here, so the refusal has to come from a look at the file's own
    // write permission.
    WriteBytes(P("in/locked.pdf"), "locked");
    ASSERT_EQ(::chmod(P("in/locked.pdf").c_str(), 0444), 0);
    EXPECT_EQ(Apply({.path = FileNameChangeDeleteUrl}, "in/locked.pdf"), E_ACCESSDENIED);
    EXPECT_EQ(ReadBytes(P("in/locked.pdf")), "locked");
}

// Reading the content back from the trash tells recycling from deletion, since in both cases the
// file is gone from its folder.
TEST_F(FileNameChangeApplyTest, RecyclesIntoTheTrash)
{
    WriteBytes(P("in/a.pdf"), "original");
    int32_t disposition = 0;
    EXPECT_EQ(Apply({.path = FileNameChangeRecycleUrl}, "in/a.pdf", &disposition), S_OK);
    EXPECT_EQ(disposition, NameDispositionRecycle);
    EXPECT_FALSE(Exists(P("in/a.pdf")));
    EXPECT_EQ(ReadBytes(Trashed("a.pdf")), "original");
}

TEST_F(FileNameChangeApplyTest, RecyclingWithoutATrashKeepsTheFile)
{
    // The file lies on a mount of its own whose trash folder cannot be made.
    ASSERT_EQ(::mkdir(P("top").c_str(), 0755), 0);
    const std::string top = P("top");
    // Paths at or below top belong to one mount and everything else to the test root. The added
    // slash keeps a sibling such as topmost from matching. Both texts are captured by value, so
    // the stored function does not depend on locals or on the fixture.
    plat::SetMountPointLookupForTests([top, root = root_](const std::string& path) {
        return path == top || path.rfind(top + "/", 0) == 0 ? top : root;
    });
    // A plain file takes the name of the user's trash folder on that mount, so creating the folder
    // there fails.
    WriteBytes(P("top/.Trash-") + std::to_string(::getuid()), "in the way");
    WriteBytes(P("top/a.pdf"), "original");
    // Recycling that cannot be done must end in an error and must not fall back to deleting the
    // file.
    EXPECT_EQ(Apply({.path = FileNameChangeRecycleUrl}, "top/a.pdf"), E_FAIL);
    EXPECT_EQ(ReadBytes(P("top/a.pdf")), "original");
}

}  // namespace
