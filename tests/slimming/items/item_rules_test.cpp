// A slimmed file under each naming rule: where the result lands and what becomes of the original.
#include <sys/stat.h>

#include "slimming/item_fixture.h"
#include "support/saved_env.h"

namespace itemtest {
namespace {

// Runs a.pdf through a table of rules for the original and the output. Each row becomes two
// RuleFields, a stub step writes a small PDF in place of the slimming pass, and the files on disk
// are then compared with the two places the row names. Rules and step are set before Process runs.
// Separate tests cover the permission bits of an in-place result and results that save too little.
struct RuleCase {
    const char* name = "";
    std::string originalPath{};  // a folder in the test folder, or a special path
    std::u16string originalPrefix{};
    std::string outputPath{};
    std::u16string outputSuffix{};
    std::string itemOutputFolder{};
    std::string expectedOutput{};
    std::string originalEndsAt{};  // empty: the original is gone
    HRESULT expectedDoneResult = S_OK;  // the 0xA1 result: the original rule's
};

class ItemRulesTest : public ItemTest, public ::testing::WithParamInterface<RuleCase> {
protected:
    std::u16string Folder(const std::string& name) const
    {
        if (name.empty())
            return {};
        if (name.rfind("filenamechange://", 0) == 0)
            return plat::FromFsBytes(name);
        return W(name);
    }
};

TEST_P(ItemRulesTest, ResultAndOriginalEndWhereTheRulesSay)
{
    const RuleCase& c = GetParam();
    // The recycling row looks for the original in xdg/Trash/files, so the trash is pointed into
    // the test folder before anything is processed.
    testsupport::SavedEnv savedXdg("XDG_DATA_HOME");
    ::setenv("XDG_DATA_HOME", P("xdg").c_str(), 1);
    for (const char* folder : {"out", "backup"})
        ASSERT_EQ(::mkdir(P(folder).c_str(), 0755), 0);

    RuleFields original;
    original.path = Folder(c.originalPath);
    original.prefix = c.originalPrefix;
    RuleFields output;
    output.path = Folder(c.outputPath);
    output.suffix = c.outputSuffix;
    UseRules(original, output);
    StepWrites(SmallPdf());

    ComPtr<ITrimoraItem> item = Item("a.pdf");
    ASSERT_TRUE(item);
    if (!c.itemOutputFolder.empty())
        item->SetOutputPath((W(c.itemOutputFolder) + u"/").c_str());
    EXPECT_EQ(item->GetOutputFileName(), W(c.expectedOutput));

    // Process returns the outcome for the original: S_FALSE where it is left alone beside a new
    // output, S_OK where it is replaced, renamed, moved, deleted or recycled. GetResultCode is the
    // slimming's own result and stays S_OK in each row.
    EXPECT_EQ(item->Process(&progress_), c.expectedDoneResult);
    EXPECT_EQ(item->GetStatus(), StatusDone);
    EXPECT_EQ(item->GetResultCode(), S_OK);
    EXPECT_EQ(ReadBytes(P(c.expectedOutput)), SmallPdf());
    EXPECT_EQ(item->GetOutputFileSize(), static_cast<INT64>(SmallPdf().size()));
    if (c.originalEndsAt.empty()) {
        EXPECT_FALSE(Exists(P("a.pdf")));
    } else {
        // In the InPlace row both places are a.pdf, so the result is expected there; elsewhere the
        // original must keep its old bytes.
        EXPECT_EQ(ReadBytes(P(c.originalEndsAt)), c.originalEndsAt == c.expectedOutput ? SmallPdf() : kOriginal);
    }
    if (c.originalEndsAt != "a.pdf" && c.expectedOutput != "a.pdf") {
        EXPECT_FALSE(Exists(P("a.pdf")));
    }
}

// Fields a row leaves out keep their empty defaults: InPlace sets no path, prefix or suffix, so
// its output name is a.pdf itself.
const RuleCase kRuleCases[] = {
    {.name = "SuffixBesideTheOriginal",
     .outputSuffix = u"_s",
     .expectedOutput = "a_s.pdf",
     .originalEndsAt = "a.pdf",
     .expectedDoneResult = S_FALSE},
    {.name = "IntoTheItemsOutputFolder",
     .itemOutputFolder = "out",
     .expectedOutput = "out/a.pdf",
     .originalEndsAt = "a.pdf",
     .expectedDoneResult = S_FALSE},
    {.name = "IntoTheRulesFolder",
     .outputPath = "out",
     .expectedOutput = "out/a.pdf",
     .originalEndsAt = "a.pdf",
     .expectedDoneResult = S_FALSE},
    {.name = "InPlace", .expectedOutput = "a.pdf", .originalEndsAt = "a.pdf", .expectedDoneResult = S_OK},
    {.name = "OriginalRenamed",
     .originalPrefix = u"old_",
     .outputSuffix = u"_s",
     .expectedOutput = "a_s.pdf",
     .originalEndsAt = "old_a.pdf",
     .expectedDoneResult = S_OK},
    {.name = "OriginalMoved",
     .originalPath = "backup",
     .outputPath = "out",
     .expectedOutput = "out/a.pdf",
     .originalEndsAt = "backup/a.pdf",
     .expectedDoneResult = S_OK},
    {.name = "OriginalDeleted",
     .originalPath = "filenamechange://delete",
     .outputSuffix = u"_s",
     .expectedOutput = "a_s.pdf",
     .originalEndsAt = "",
     .expectedDoneResult = S_OK},
    {.name = "OriginalRecycled",
     .originalPath = "filenamechange://recycle",
     .outputSuffix = u"_s",
     .expectedOutput = "a_s.pdf",
     .originalEndsAt = "xdg/Trash/files/a.pdf",
     .expectedDoneResult = S_OK},
};

INSTANTIATE_TEST_SUITE_P(Rules, ItemRulesTest, ::testing::ValuesIn(kRuleCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(ItemTest, InPlaceResultKeepsTheOriginalsPermissionBits)
{
    // The result is a new file renamed over the original, so its bits have to be carried across.
    // 0640 shows this because new files commonly get 0644 or 0600.
    ASSERT_EQ(::chmod(P("a.pdf").c_str(), 0640), 0);
    UseRules({}, {});
    StepWrites(SmallPdf());
    ComPtr<ITrimoraItem> item = Item("a.pdf");
    EXPECT_EQ(item->Process(nullptr), S_OK);
    EXPECT_EQ(ReadBytes(P("a.pdf")), SmallPdf());
    EXPECT_EQ(testsupport::ModeOf(P("a.pdf")), 0640u);
}

// A result that is not small enough: the original stays, and only always-change makes an
// output (an unchanged copy) and then lets the original rule run.
TEST_F(ItemTest, NotSmallEnoughKeepsTheOriginal)
{
    UseRules(RuleFields().Prefix(u"old_"), RuleFields().Suffix(u"_s"));
    // An original of 1000 bytes would give 970 here: smaller, but not by enough to count as a
    // reduction.
    StepWrites(std::string(kOriginal.size() * 97 / 100, 'R'));
    ComPtr<ITrimoraItem> item = Item("a.pdf");
    EXPECT_EQ(item->Process(nullptr), S_OK);
    EXPECT_EQ(item->GetStatus(), StatusAlreadySlimmed);
    char16_t text[32];
    item->GetStatusText(text, 32);
    EXPECT_EQ(std::u16string(text), u"トリモ済み");
    EXPECT_EQ(ReadBytes(P("a.pdf")), kOriginal);
    EXPECT_FALSE(Exists(P("a_s.pdf")));
    EXPECT_FALSE(Exists(P("old_a.pdf")));
}

TEST_F(ItemTest, NotSmallEnoughWithAlwaysChangeCopiesTheSourceThenAppliesTheOriginalRule)
{
    UseRules(RuleFields().Always().Prefix(u"old_"), RuleFields().Suffix(u"_s"));
    StepWrites(std::string(kOriginal.size() * 97 / 100, 'R'), TRIMORA_S_IMAGE_SKIPPED);
    ComPtr<ITrimoraItem> item = Item("a.pdf");
    EXPECT_EQ(item->Process(nullptr), S_OK);  // the original rule's result
    EXPECT_EQ(item->GetStatus(), StatusAlreadySlimmed);
    EXPECT_EQ(item->GetResultCode(), TRIMORA_S_IMAGE_SKIPPED);
    // Both names hold the full original because the copy comes first; renaming a.pdf before that
    // would leave nothing to copy from.
    EXPECT_EQ(ReadBytes(P("a_s.pdf")), kOriginal);
    EXPECT_EQ(ReadBytes(P("old_a.pdf")), kOriginal);
    EXPECT_FALSE(Exists(P("a.pdf")));
}

}  // namespace
}  // namespace itemtest
