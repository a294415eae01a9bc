/*
 * Checks the commands that add, remove, reprocess, clear and recycle items or delete their
 * outputs. A test adds files through the commands, sets an item's status by hand instead of
 * processing it, runs a command on chosen rows, and then looks at the queue, the lists and the
 * disk. Row numbers refer to the tab named in the call, and the row commands return how many items
 * they acted on. A scripted prompter gives the answer the test has set and records what was asked,
 * so confirmed and refused commands both run without a window.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/core/main_view/item_commands.h"
#include "app/core/main_view/linux_shell.h"
#include "app/core/strings.h"
#include "app_fixture.h"

using namespace trimora_app;

namespace {

// Gives the same answer to each question until a test changes it, and keeps the texts so that a
// test can tell a question from a mere notice.
class ScriptedPrompter final : public IPrompter {
public:
    bool AskYesNo(std::string_view text, bool yesIsDefault) override
    {
        // The text is a view that need not outlive the call, so a copy is kept. Question and
        // default are pushed together, so equal indexes belong together.
        questions.emplace_back(text);
        defaults.push_back(yesIsDefault);
        return answer;
    }
    void Inform(std::string_view text) override { notices.emplace_back(text); }

    bool answer = true;
    std::vector<std::string> questions, notices;
    std::vector<bool> defaults;
};

class ItemCommandsTest : public PrivateHomeTest {
protected:
    void SetUp() override
    {
        PrivateHomeTest::SetUp();
        ASSERT_EQ(context.Initialize(), S_OK);
        ASSERT_EQ(lists.Build(*context.Queue()), S_OK);
    }
    // Creates the file, adds it and returns the last item of the queue, which relies on new items
    // being appended. The pointer is raw, so tests use it while a list still holds the item.
    ITrimoraItem* Add(const std::string& name)
    {
        EXPECT_TRUE(commands.AddPath(Text(File(name))));
        return context.Queue()->GetItem(context.Queue()->GetCount() - 1);
    }

    AppContext context;
    ViewLists lists;
    ScriptedPrompter prompter;
    LinuxShell shell;
    ItemCommands commands{context, lists, prompter, shell};
};

}  // namespace

TEST_F(ItemCommandsTest, AddRefusesRelativeEmptyAndListedPaths)
{
    Add("a.jpg");
    // The very path that was just added, so it is refused as already listed.
    EXPECT_FALSE(commands.AddPath(Text(root / "files/a.jpg")));
    EXPECT_FALSE(commands.AddPath(u"files/b.jpg"));
    EXPECT_FALSE(commands.AddPath(u""));
    EXPECT_TRUE(commands.AddPath(Text(File("A.jpg")))) << "names compare case-sensitively";
    EXPECT_EQ(context.Queue()->GetCount(), 2);
    EXPECT_EQ(lists.targets->GetCount(), 2);
}

TEST_F(ItemCommandsTest, RemovingFromTheReportLeavesTheQueueAndFromTheTargetsTakesBoth)
{
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        lists.report->Insert(Add(name), -1, 0, nullptr);
    const int32_t first[] = {0};
    // Row 0 of the report is a.jpg. Only its report entry goes; the queue keeps all three items.
    EXPECT_EQ(commands.Remove(ActiveTab::Report, first), 1);
    EXPECT_EQ(context.Queue()->GetCount(), 3);
    EXPECT_EQ(lists.report->GetCount(), 2);
    // Row numbers count as they stood before the call: 0 and 2 are a.jpg and c.jpg, which leaves
    // b.jpg. Removing row 0 first without allowing for the shift would leave no row 2 to remove.
    const int32_t rows[] = {0, 2};
    EXPECT_EQ(commands.Remove(ActiveTab::Targets, rows), 2);
    EXPECT_EQ(context.Queue()->GetCount(), 1);
    EXPECT_EQ(lists.targets->GetItem(0)->GetOriginalFileName(), Text(root / "files/b.jpg"));
    EXPECT_EQ(prompter.questions.back(), "選択されている 2 件の項目をリストから消去します。\r\nよろしいですか？");
    // Removing rows offers yes as the default, while clearing everything offers no.
    EXPECT_TRUE(prompter.defaults.back());
    // A refused question must give 0 and leave the queue as it was.
    prompter.answer = false;
    const int32_t only[] = {0};
    EXPECT_EQ(commands.Remove(ActiveTab::Targets, only), 0);
    EXPECT_EQ(context.Queue()->GetCount(), 1);
}

TEST_F(ItemCommandsTest, ReprocessTakesOnlyFinishedItemsOfTheApplicationQueue)
{
    ITrimoraItem* done = Add("a.jpg");
    done->SetStatus(StatusDone);
    lists.report->Insert(done, -1, 0, nullptr);
    // A child of a folder: owned by another queue, shown in the report only.
    ComPtr<ITrimoraQueue> inner;
    // This second queue becomes the child's owner. The report then shows items of two queues, and
    // the command has to tell them apart by owner.
    CreateTrimoraQueue(inner.Put());
    ComPtr<ITrimoraItem> child;
    inner->CreateItemForPath(child.Put(), Text(File("child.jpg")).c_str(), nullptr, -1);
    child->SetStatus(StatusDone);
    inner->Insert(child.Get(), -1, 0, nullptr);
    lists.report->Insert(child.Get(), -1, 0, nullptr);

    // Both rows are finished, so the status cannot be what keeps the child out.
    const int32_t rows[] = {0, 1};
    EXPECT_EQ(commands.Reprocess(ActiveTab::Report, rows), 1);
    // The item is ready again with the result of one never processed, and its report row goes. The
    // child keeps both its status and its row.
    EXPECT_EQ(done->GetStatus(), StatusReady);
    EXPECT_EQ(done->GetResultCode(), ItemNotProcessedResult);
    EXPECT_EQ(child->GetStatus(), StatusDone);
    ASSERT_EQ(lists.report->GetCount(), 1);
    EXPECT_EQ(lists.report->GetItem(0), child.Get());
}

TEST_F(ItemCommandsTest, ClearAsksWithNoAsDefaultAndEmptiesEveryList)
{
    lists.report->Insert(Add("a.jpg"), -1, 0, nullptr);
    prompter.answer = false;
    // The refused call comes first, while there is still something in the lists to lose.
    EXPECT_FALSE(commands.ClearLists());
    EXPECT_FALSE(prompter.defaults.back());
    prompter.answer = true;
    EXPECT_TRUE(commands.ClearLists());
    // Counts are not negative, so a sum of 0 means that each of the three is empty.
    EXPECT_EQ(context.Queue()->GetCount() + lists.targets->GetCount() + lists.report->GetCount(), 0);
}

TEST_F(ItemCommandsTest, DeletingOutputsNeverTouchesAnOutputThatIsTheOriginal)
{
    ITrimoraItem* inPlace = Add("a.jpg");
    // Two rules that leave the name as it is, so the output path comes out equal to the original.
    // Deleting that output would delete the source file.
    ComPtr<ITrimoraFileNameChange> keep, same;
    CreateTrimoraFileNameChange(keep.Put(), 0, FALSE, FALSE, nullptr, nullptr, nullptr, 0);
    CreateTrimoraFileNameChange(same.Put(), 0, FALSE, TRUE, nullptr, nullptr, nullptr, 0);
    ComPtr<ITrimoraFileNameChanges> pair;
    CreateTrimoraFileNameChanges(pair.Put(), keep.Get(), same.Get());
    inPlace->SetFileNameChanges(pair.Get());
    inPlace->UpdateFileNames(false, true);
    // The rest proves nothing unless the two paths really are equal, so this has to stop the test.
    ASSERT_EQ(inPlace->GetOutputFileName(), inPlace->GetOriginalFileName());
    inPlace->SetStatus(StatusDone);

    const int32_t rows[] = {0};
    // Being done is not enough. The row is ruled out before anything is asked, so the user gets a
    // notice and no question.
    EXPECT_EQ(commands.DeleteOutputs(ActiveTab::Targets, rows), 0);
    EXPECT_EQ(prompter.notices, std::vector<std::string>{"出力ファイルを削除可能な項目がありません"});
    EXPECT_TRUE(prompter.questions.empty());
    EXPECT_TRUE(std::filesystem::exists(root / "files/a.jpg"));

    ITrimoraItem* normal = Add("b.jpg");
    normal->UpdateFileNames(false, true);
    const std::u16string output = normal->GetOutputFileName();
    ASSERT_NE(output, normal->GetOriginalFileName());
    std::string bytes;
    trimora::TextToFsBytes(output, bytes);
    // No processing runs here, so the output is written by hand under the name the item expects.
    // The bare file name is enough because the output lies beside its original.
    File(std::filesystem::path(bytes).filename().string(), "out");
    normal->SetStatus(StatusDone);
    const int32_t both[] = {0, 1};
    // The question counts the two selected rows, but only b.jpg has an output that may go, so the
    // result is 1.
    EXPECT_EQ(commands.DeleteOutputs(ActiveTab::Targets, both), 1);
    EXPECT_EQ(prompter.questions.back(), "選択されている 2 件の項目の出力ファイルを削除します。\r\nよろしいですか？");
    EXPECT_FALSE(std::filesystem::exists(bytes));
    EXPECT_TRUE(std::filesystem::exists(root / "files/a.jpg"));
    EXPECT_TRUE(std::filesystem::exists(root / "files/b.jpg"));
}

TEST_F(ItemCommandsTest, RecyclingMovesOriginalsToTheTrashAndSkipsItemsBeingProcessed)
{
    Add("a.jpg")->SetStatus(StatusDone);
    Add("b.jpg")->SetStatus(StatusProcessing);
    const int32_t rows[] = {0, 1};
    EXPECT_EQ(commands.RecycleOriginals(ActiveTab::Targets, rows), 1);
    EXPECT_FALSE(std::filesystem::exists(root / "files/a.jpg"));
    // The usual layout of a desktop trash: the file goes under files, and a record with the same
    // name plus .trashinfo goes under info.
    EXPECT_TRUE(std::filesystem::exists(root / "data/Trash/files/a.jpg"));
    EXPECT_TRUE(std::filesystem::exists(root / "data/Trash/info/a.jpg.trashinfo"));
    EXPECT_TRUE(std::filesystem::exists(root / "files/b.jpg"));
    // Nothing is left to recycle: a.jpg has already gone and b.jpg still counts as being
    // processed. The command gives a notice and returns 0.
    EXPECT_EQ(commands.RecycleOriginals(ActiveTab::Targets, rows), 0);
    EXPECT_EQ(prompter.notices.back(), "オリジナルファイルを削除可能な項目がありません");
}

TEST_F(ItemCommandsTest, ItemsBeingProcessedKeepTheirSettings)
{
    ITrimoraItem* item = Add("a.jpg");
    ComPtr<ITrimoraParams> list;
    context.Queue()->GetFileParams(list.Put(), nullptr, nullptr);
    // Gives the item settings of its own, without which there would be nothing for the clear
    // command to remove.
    item->SetParamFromList(list.Get());
    ASSERT_TRUE(item->GetParam());
    item->SetStatus(StatusProcessing);
    // No item is handed out while it is being processed, so its settings cannot be opened for
    // editing.
    EXPECT_FALSE(commands.ItemForSettings(ActiveTab::Targets, 0));
    const int32_t rows[] = {0};
    EXPECT_EQ(commands.ClearSettings(ActiveTab::Targets, rows), 0);
    EXPECT_TRUE(item->GetParam());
    // Only the status changes, and the same two calls now succeed.
    item->SetStatus(StatusDone);
    EXPECT_TRUE(commands.ItemForSettings(ActiveTab::Targets, 0));
    EXPECT_EQ(commands.ClearSettings(ActiveTab::Targets, rows), 1);
    EXPECT_FALSE(item->GetParam());
}
