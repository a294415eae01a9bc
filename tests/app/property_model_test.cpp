/*
 * Checks how an item's state, names and settings become groups of rows, and how the property pane
 * shows, edits and keeps them. Model tests build the properties of an item and look rows up by
 * group and name; pane tests show an item and then read or edit the pane's content. Properties are
 * a snapshot, so a test builds them again after it changes an item. Row and group names are the
 * lookup keys, and a name that is not there gives a null row. Two tests process real images and
 * are skipped when the tool that makes them is absent.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/core/app_context.h"
#include "app/core/display_text.h"
#include "app/core/main_view/list_texts.h"
#include "app/core/panes/property_model.h"
#include "app/core/panes/property_pane.h"
#include "app_fixture.h"
#include "trimora/result_codes.h"

using namespace trimora_app;

namespace {

// A fixed path: with ImageMagick installed elsewhere, the tests that need real images are skipped.
constexpr const char* kConvert = "/usr/bin/convert";
constexpr std::string_view kStateGroup = "状態";
constexpr std::string_view kFileGroup = "ファイル情報";
constexpr std::string_view kParamGroup = "処理パラメータ";
// A nested group inside the last top-level one. The lookup finds it by its own name, with no need
// to name the parent.
constexpr std::string_view kOutputRules = "出力ファイル名詳細";

// Keeps the order, so one comparison checks both which groups there are and their sequence. Nested
// groups are not entered.
std::vector<std::string> NamesOf(const std::vector<PropertyGroup>& groups)
{
    std::vector<std::string> names;
    for (const PropertyGroup& g : groups)
        names.push_back(g.name);
    return names;
}

std::vector<std::string> NamesOf(const std::vector<PropertyRow>& rows)
{
    std::vector<std::string> names;
    for (const PropertyRow& r : rows)
        names.push_back(r.name);
    return names;
}

// The output row, whichever of its two names it has.
const PropertyRow* OutputRowOf(const ItemProperties& properties)
{
    // A ready folder item has the folder row, while a finished one shows its output under the file
    // name. The result is null when neither row is there, and it points into the properties passed
    // in.
    const PropertyRow* file = FindRow(properties, kFileGroup, "出力ファイル名");
    return file ? file : FindRow(properties, kFileGroup, "出力フォルダ名");
}

class PropertyModelTest : public ContextTest {
protected:
    // An item of the application queue, ready and named by its rules, as the program adds it.
    ComPtr<ITrimoraItem> Queued(const std::filesystem::path& path)
    {
        ComPtr<ITrimoraItem> item = Unnamed(path);
        // Creation failed and the failure is already recorded. The empty pointer lets the caller's
        // own assertion stop the test.
        if (!item)
            return item;
        item->UpdateOutputFileSize(true);
        context.Queue()->Insert(item.Get(), -1, 0, nullptr);
        return item;
    }
    // An item of the application queue, not inserted.
    ComPtr<ITrimoraItem> Unnamed(const std::filesystem::path& path)
    {
        ComPtr<ITrimoraItem> item;
        // An ASSERT would return without a value, which does not compile in a function that
        // returns one, so the failure is only recorded.
        EXPECT_EQ(context.Queue()->CreateItemForPath(item.Put(), Text(path).c_str(), nullptr, -1), S_OK);
        return item;
    }
    // Made while its queue had no naming rules yet, so it never named itself; the rules are
    // back when it is returned.
    ComPtr<ITrimoraItem> MadeBeforeTheRules(const std::filesystem::path& path, const std::string& outputFolder)
    {
        ITrimoraQueue* queue = context.Queue();
        ComPtr<ITrimoraFileNameChanges> files;
        ComPtr<ITrimoraFileNameChanges> folders;
        // These two pointers keep the rules alive while the queue does without them.
        queue->GetFileParams(nullptr, files.Put(), folders.Put());
        queue->SetFileNameChanges(nullptr);
        queue->SetFolderNameChanges(nullptr);
        // The item has to be created in this gap, before the rules are put back, or it would be
        // given an output name at once.
        ComPtr<ITrimoraItem> item = Unnamed(path);
        if (item && !outputFolder.empty())
            item->SetOutputPath(Text(root / outputFolder).c_str());
        // Goes back to the queue only. The item stays unnamed until something asks it to update
        // its names.
        queue->SetFileNameChanges(files.Get());
        queue->SetFolderNameChanges(folders.Get());
        return item;
    }
    // A noisy photograph that slims well; skips the test without ImageMagick.
    std::filesystem::path Jpeg(const std::string& name, int width = 320, int height = 240)
    {
        const std::filesystem::path path = root / "files" / name;
        // The path is quoted for the shell, so the name must not contain a single quote.
        const std::string command = std::string(kConvert) + " -size " + std::to_string(width) + "x" +
                                    std::to_string(height) + " xc:gray +noise Random -quality 97 '" + path.string() +
                                    "'";
        // A missing tool and a failed run both give an empty path. The caller has to skip the test
        // itself, because GTEST_SKIP leaves only the function it stands in.
        if (!std::filesystem::exists(kConvert) || std::system(command.c_str()) != 0)
            return {};
        return path;
    }
};

}  // namespace

TEST_F(PropertyModelTest, AReadyItemShowsItsGroupsInOrderWithStateAndFileRowsReadOnly)
{
    // The content is 1500 letters and no picture, so the JPEG type shown below can only come from
    // the file name.
    const ComPtr<ITrimoraItem> item = Queued(File("photo.jpg", std::string(1500, 'x')));
    ASSERT_TRUE(item);
    const ItemProperties p = BuildItemProperties(*item.Get());

    EXPECT_EQ(NamesOf(p.groups),
              (std::vector<std::string>{"状態", "ファイル情報", "処理パラメータ", "ファイル名詳細"}));
    const PropertyGroup& names = p.groups.back();
    EXPECT_EQ(NamesOf(names.groups), (std::vector<std::string>{"オリジナルファイル名詳細", "出力ファイル名詳細"}));
    // The rule groups start collapsed.
    for (const PropertyGroup& rule : names.groups)
        EXPECT_FALSE(rule.expanded) << rule.name;
    EXPECT_EQ(NamesOf(p.groups[1].rows),
              (std::vector<std::string>{"データの種類", "ファイル名", "処理済みファイル名", "ファイルサイズ",
                                        "出力ファイル名", "出力ファイルサイズ"}));
    EXPECT_EQ(NamesOf(p.groups[2].rows),
              (std::vector<std::string>{"保存フォーマット", "最小サイズ", "最小圧縮率", "クオリティ率"}));
    EXPECT_EQ(NamesOf(names.groups[0].rows),
              (std::vector<std::string>{"名前の変更を行う", "処理基準に達しなくても処理する", "上書きを行う",
                                        "保存先パス", "パスはフルパスか", "プレフィックス", "サフィックス"}));

    // Comparing with the name test checks both sides: the output name is editable and each other
    // row of the two groups is not.
    for (const PropertyGroup& group : {p.groups[0], p.groups[1]})
        for (const PropertyRow& row : group.rows)
            EXPECT_EQ(row.enabled, row.name == "出力ファイル名") << row.name;
    for (const PropertyRow& row : p.groups[2].rows)
        EXPECT_TRUE(row.enabled) << row.name;
    // The row that tells whether the path is a full one is for display; the other output rules can
    // be edited.
    for (const PropertyRow& row : names.groups[1].rows)
        EXPECT_EQ(row.enabled, row.name != "パスはフルパスか") << row.name;

    const PropertyRow* status = FindRow(p, kStateGroup, "ステータス");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->kind, PropertyKind::Number);
    // The status is shown as its number, not as a word.
    EXPECT_EQ(status->value, "2");
    EXPECT_EQ(FindRow(p, kFileGroup, "データの種類")->value, "JPEG画像");
    EXPECT_EQ(FindRow(p, kFileGroup, "ファイル名")->value, (root / "files/photo.jpg").string());
    EXPECT_EQ(FindRow(p, kFileGroup, "処理済みファイル名")->value, (root / "files/photo.jpg").string())
        << "the original's rule keeps its name";
    // 1500 / 1024 is 1.4648, shown with two decimals.
    EXPECT_EQ(FindRow(p, kFileGroup, "ファイルサイズ")->value, "1.46 KB");
    // Dashes mean that there is no output size to show, which is different from a size of 0.
    EXPECT_EQ(FindRow(p, kFileGroup, "出力ファイルサイズ")->value, "---");
    EXPECT_EQ(FindRow(p, kOutputRules, "サフィックス")->value, ".trimmed");
    EXPECT_TRUE(FindRow(p, kOutputRules, "上書きを行う")->checked);
    EXPECT_TRUE(FindRow(p, kOutputRules, "名前の変更を行う")->checked);
    EXPECT_EQ(FindRow(p, kParamGroup, "最小圧縮率")->number, 5);

    for (const PropertyGroup* group : {&p.groups[0], &p.groups[1], &p.groups[2], &names.groups[0]})
        for (const PropertyRow& row : group->rows)
            EXPECT_FALSE(row.description.empty()) << row.name;
}

TEST_F(PropertyModelTest, TheOutputRowFollowsTheKindOfOutputAndOnlyAReadyItemMayChooseIt)
{
    std::filesystem::create_directories(root / "files/album");
    struct Case {
        const char* path;
        DWORD status;  // 0: as queued (ready)
        const char* name;
        PropertyKind kind;
        bool enabled;
    };
    // A ready item gets a chooser that fits its output: a save dialog for a file, a zip included,
    // and a folder dialog for a folder. In any of the other states tried here the row is read-only
    // text, and a finished folder even moves to the file name row.
    const Case cases[] = {
        {.path = "report.pdf", .status = 0, .name = "出力ファイル名", .kind = PropertyKind::SaveFile, .enabled = true},
        {.path = "album", .status = 0, .name = "出力フォルダ名", .kind = PropertyKind::Folder, .enabled = true},
        {.path = "bundle.zip", .status = 0, .name = "出力ファイル名", .kind = PropertyKind::SaveFile, .enabled = true},
        {.path = "report.pdf",
         .status = StatusFailed,
         .name = "出力ファイル名",
         .kind = PropertyKind::Text,
         .enabled = false},
        {.path = "album", .status = StatusDone, .name = "出力ファイル名", .kind = PropertyKind::Text, .enabled = false},
        {.path = "report.pdf",
         .status = StatusProcessing,
         .name = "出力ファイル名",
         .kind = PropertyKind::Text,
         .enabled = false},
    };
    File("report.pdf", "%PDF-1.4\n");
    File("bundle.zip", "PK");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " status " + std::to_string(c.status));
        const ComPtr<ITrimoraItem> item = Queued(root / "files" / c.path);
        ASSERT_TRUE(item);
        // Set after queueing, so the item already has its output name and only the status differs
        // from a ready one.
        if (c.status != 0)
            item->SetStatus(c.status);
        const ItemProperties p = BuildItemProperties(*item.Get());
        const PropertyRow* row = FindRow(p, kFileGroup, c.name);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->kind, c.kind);
        EXPECT_EQ(row->enabled, c.enabled);
        EXPECT_EQ(row->value, DisplayText(item->GetOutputFileName()));
        // Browse settings are there exactly when the row can be edited. The checks below
        // dereference them, so a mismatch has to stop the test here.
        ASSERT_EQ(row->browse.has_value(), c.enabled);
        if (c.kind == PropertyKind::SaveFile) {
            EXPECT_TRUE(row->browse->saveDialog);
            EXPECT_TRUE(row->browse->overwritePrompt);
            EXPECT_TRUE(row->browse->defaultExtension.empty() && row->browse->filter.empty());
        }
        if (c.kind == PropertyKind::Folder) {
            EXPECT_EQ(row->browse->title, "処理結果を出力するフォルダを指定します");
            EXPECT_TRUE(row->browse->folderEditBox);
        }
        // Taken out again, so that each case starts with an empty queue although three of them use
        // the same file.
        context.Queue()->Remove(item.Get(), 0);
    }
}

TEST_F(PropertyModelTest, AFinishedItemShowsItsOutputReadOnlyWithItsSize)
{
    const std::filesystem::path source = Jpeg("photo.jpg");
    if (source.empty())
        GTEST_SKIP() << "needs " << kConvert;
    const ComPtr<ITrimoraItem> item = Queued(source);
    ASSERT_TRUE(item);
    QueueProgress progress;
    // Called directly instead of through the queue's worker, so the item is finished when the call
    // returns.
    item->Process(&progress);
    ASSERT_EQ(item->GetStatus(), StatusDone) << std::hex << item->GetResultCode();

    const ItemProperties p = BuildItemProperties(*item.Get());
    const PropertyRow* output = OutputRowOf(p);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->name, "出力ファイル名");
    EXPECT_EQ(output->kind, PropertyKind::Text);
    EXPECT_FALSE(output->enabled);
    EXPECT_EQ(output->value, (root / "files/photo.trimmed.jpg").string());
    // The expected size is read from the file on disk, since the compressed size is not known in
    // advance. It goes through the same formatter as the file sizes in the lists.
    const auto size = static_cast<int64_t>(std::filesystem::file_size(root / "files/photo.trimmed.jpg"));
    EXPECT_EQ(FindRow(p, kFileGroup, "出力ファイルサイズ")->value, FormatFileSizeText(size));
    EXPECT_EQ(FindRow(p, kStateGroup, "ステータス")->value, std::to_string(StatusDone));
    EXPECT_EQ(FindRow(p, kStateGroup, "結果コード")->value, "0");
}

TEST_F(PropertyModelTest, AnItemWithoutAnOutputNameShowsTheNameItsRulesWillGiveIt)
{
    std::filesystem::create_directories(root / "files/album");
    struct Case {
        const char* file;
        const char* folder;  // the item's output folder; empty: none
        const char* expected;  // the name the item takes when it names itself
    };
    // The suffix goes before the extension, which follows the output format: b.png becomes
    // b.trimmed.jpg and c.bmp becomes c.trimmed.png. A folder has no extension to keep, so album
    // becomes album.trimmed. An output folder replaces only the directory, as with
    // out/f.trimmed.jpg.
    const Case cases[] = {
        {.file = "a.jpeg", .folder = "", .expected = "files/a.trimmed.jpeg"},  // an extension of its type stays
        {.file = "b.png", .folder = "", .expected = "files/b.trimmed.jpg"},  // converted by its parameter
        {.file = "c.bmp", .folder = "", .expected = "files/c.trimmed.png"},
        {.file = "d.pdf", .folder = "", .expected = "files/d.trimmed.pdf"},
        {.file = "album", .folder = "", .expected = "files/album.trimmed"},
        {.file = "f.jpg", .folder = "out", .expected = "out/f.trimmed.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::filesystem::path path = root / "files" / c.file;
        // The album folder already exists as a directory and must not be written as a file.
        if (!std::filesystem::exists(path))
            File(c.file);
        const ComPtr<ITrimoraItem> item = MadeBeforeTheRules(path, c.folder);
        ASSERT_TRUE(item);
        // The row has to be worked out from the rules; with a name already set the test would only
        // read it back.
        ASSERT_TRUE(item->GetOutputFileName().empty());
        // The row points into properties that live until the end of this statement, so the text is
        // copied out.
        const std::string shown = OutputRowOf(BuildItemProperties(*item.Get()))->value;
        EXPECT_EQ(shown, (root / c.expected).string());
        EXPECT_TRUE(item->GetOutputFileName().empty()) << "showing names nothing";
        // Now the item names itself. The preview has to match that real name, not just the table
        // above.
        item->UpdateFileNames(false, false);
        EXPECT_EQ(shown, DisplayText(item->GetOutputFileName()));
    }

    ComPtr<ITrimoraItem> own;
    // An output path given at creation wins over the rules, so neither the suffix nor the
    // original's folder appears.
    ASSERT_EQ(context.Queue()->CreateItemForPath(own.Put(), Text(File("e.jpg")).c_str(), u"/elsewhere/mine.jpg", -1),
              S_OK);
    EXPECT_EQ(OutputRowOf(BuildItemProperties(*own.Get()))->value, "/elsewhere/mine.jpg");
}

TEST_F(PropertyModelTest, ResultCodesShowAsLowerCaseHexadecimalWithoutPrefix)
{
    const ComPtr<ITrimoraItem> item = Queued(File("a.jpg"));
    ASSERT_TRUE(item);
    EXPECT_EQ(FindRow(BuildItemProperties(*item.Get()), kStateGroup, "結果コード")->value, "8000000a")
        << "an item not processed yet";
    struct Case {
        HRESULT result;
        const char* text;
    };
    // Leading zeros are dropped, so 000407D0 shows as 407d0. The type is signed, so the last case
    // is -1 and must still show as eight digits, without a minus sign.
    for (const Case& c : {Case{S_OK, "0"}, Case{S_FALSE, "1"}, Case{TRIMORA_E_NO_OVERWRITE, "80041004"},
                          Case{TRIMORA_S_NOT_PROCESSED, "407d0"}, Case{static_cast<HRESULT>(0xFFFFFFFF), "ffffffff"}}) {
        item->SetResultCode(c.result);
        EXPECT_EQ(FindRow(BuildItemProperties(*item.Get()), kStateGroup, "結果コード")->value, c.text);
    }
}

TEST_F(PropertyModelTest, EditsChangeOnlyTheShownValueAndShowingAgainShowsTheItemsOwn)
{
    const ComPtr<ITrimoraItem> item = Queued(File("a.jpg"));
    ASSERT_TRUE(item);
    const std::string output = DisplayText(item->GetOutputFileName());
    PropertyPane pane;
    // From here on the edits go to the pane's own rows, not to the item.
    pane.ShowItemProperties(*item.Get(), true);

    EXPECT_TRUE(pane.EditText(kFileGroup, "出力ファイル名", "/elsewhere/b.jpg"));
    EXPECT_TRUE(pane.EditCheck(kOutputRules, "上書きを行う", false));
    EXPECT_TRUE(pane.EditText(kParamGroup, "最小圧縮率", "50"));
    EXPECT_EQ(FindRow(pane.Content(), kFileGroup, "出力ファイル名")->value, "/elsewhere/b.jpg");
    EXPECT_EQ(FindRow(pane.Content(), kParamGroup, "最小圧縮率")->number, 50);

    // The whole text has to be a number: 5x is refused, not read as 5.
    EXPECT_FALSE(pane.EditText(kParamGroup, "最小圧縮率", "5x")) << "a number that does not parse";
    EXPECT_FALSE(pane.EditText(kFileGroup, "ファイル名", "/x.jpg")) << "read-only";
    EXPECT_FALSE(pane.EditCheck(kOutputRules, "パスはフルパスか", true)) << "read-only";
    EXPECT_FALSE(pane.EditCheck(kFileGroup, "出力ファイル名", true)) << "not a check box";
    // An unknown group is refused like a read-only row, without an error of its own.
    EXPECT_FALSE(pane.EditText("ないグループ", "出力ファイル名", "x"));

    EXPECT_EQ(DisplayText(item->GetOutputFileName()), output);
    ComPtr<ITrimoraFileNameChanges> pair;
    item->GetEffectiveSettings(nullptr, pair.Put(), false);
    ASSERT_TRUE(pair);
    // The box was unticked in the pane, yet the item's own rule still says overwrite.
    EXPECT_TRUE(pair->GetOutputNameChange()->IsOverwrite());
    // Showing the item again builds the rows anew and drops the edits: the rate goes from 50 back
    // to 5.
    pane.ShowItemProperties(*item.Get(), false);
    EXPECT_EQ(FindRow(pane.Content(), kFileGroup, "出力ファイル名")->value, output);
    EXPECT_TRUE(FindRow(pane.Content(), kOutputRules, "上書きを行う")->checked);
    EXPECT_EQ(FindRow(pane.Content(), kParamGroup, "最小圧縮率")->number, 5);
}

TEST(PropertyPaneRule, ASelectedRowFillsThePaneOnlyWhileAutomaticDisplayIsOnOrThePaneIsShown)
{
    struct Case {
        int32_t row;
        bool autoProperty, paneShown, shows;
    };
    // A row is needed first, then either switch is enough. Row 0 is a real selection and -1 is
    // none, so a test for a nonzero row would get the fourth case wrong.
    for (const Case& c : {Case{.row = 0, .autoProperty = false, .paneShown = false, .shows = false},
                          Case{.row = 3, .autoProperty = true, .paneShown = false, .shows = true},
                          Case{.row = 3, .autoProperty = false, .paneShown = true, .shows = true},
                          Case{.row = 0, .autoProperty = true, .paneShown = true, .shows = true},
                          Case{.row = -1, .autoProperty = true, .paneShown = true, .shows = false}})
        EXPECT_EQ(SelectionShowsProperties(c.row, c.autoProperty, c.paneShown), c.shows)
            << c.row << " " << c.autoProperty << " " << c.paneShown;
}

TEST_F(PropertyModelTest, ASelectionNeverFocusesThePaneAndAHiddenPaneWithoutAutomaticDisplayKeepsItsContent)
{
    const ComPtr<ITrimoraItem> first = Queued(File("a.jpg"));
    const ComPtr<ITrimoraItem> second = Queued(File("b.jpg"));
    ASSERT_TRUE(first && second);
    PropertyPane pane;
    EXPECT_TRUE(pane.ShowItemProperties(*first.Get(), true).activate) << "the properties command focuses the pane";

    // Relies on automatic display being off in a new context. With the pane hidden as well, the
    // result is empty and the pane stays on the first item.
    EXPECT_EQ(pane.OnRowSelected(second.Get(), 1, context.IsAutoProperty(), false), std::nullopt);
    EXPECT_EQ(pane.CurrentItem(), first.Get());
    EXPECT_EQ(FindRow(pane.Content(), kFileGroup, "ファイル名")->value, (root / "files/a.jpg").string());

    context.SetAutoProperty(true);
    const std::optional<PaneShow> shown = pane.OnRowSelected(second.Get(), 1, context.IsAutoProperty(), false);
    ASSERT_TRUE(shown.has_value());
    // The content changes but the focus does not move, unlike with the properties command above.
    EXPECT_FALSE(shown->activate);
    EXPECT_EQ(pane.CurrentItem(), second.Get());
    EXPECT_EQ(FindRow(pane.Content(), kFileGroup, "ファイル名")->value, (root / "files/b.jpg").string());
}

TEST_F(PropertyModelTest, TheShownItemOutlivesItsRemovalFromTheQueue)
{
    PropertyPane pane;
    {
        // The test's own reference ends with this block and the queue gives the item up in Remove.
        // After that only the pane can keep it alive.
        const ComPtr<ITrimoraItem> item = Queued(File("a.jpg"));
        ASSERT_TRUE(item);
        pane.ShowItemProperties(*item.Get(), false);
        context.Queue()->Remove(item.Get(), 0);
    }
    ASSERT_NE(pane.CurrentItem(), nullptr);
    EXPECT_EQ(pane.CurrentItem()->GetOriginalFileName(), Text(root / "files/a.jpg"));
    EXPECT_EQ(context.Queue()->GetCount(), 0);
}

TEST_F(PropertyModelTest, ShowingItemsOverAndOverWhileTheWorkerProcessesThemIsSafe)
{
    std::vector<ComPtr<ITrimoraItem>> items;
    // Six large images keep the worker busy long enough for the loop below to catch it at work.
    for (int n = 0; n < 6; ++n) {
        const std::filesystem::path path = Jpeg("photo" + std::to_string(n) + ".jpg", 1200, 900);
        if (path.empty())
            GTEST_SKIP() << "needs " << kConvert;
        items.push_back(Queued(path));
        ASSERT_TRUE(items.back());
    }
    PropertyPane pane;
    ASSERT_EQ(context.Queue()->Start(), S_OK);
    int processingShows = 0;
    // Turns a worker that never finishes into a failed test instead of an endless loop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // Polls without waiting, so the pane is rebuilt as often as possible while the worker changes
    // the items.
    for (size_t n = 0; context.Queue()->WaitIdle(0, false) != S_OK; ++n) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        ComPtr<ITrimoraItem> current;
        context.Queue()->GetCurrentItem(current.Put());
        // Between two items there may be no current one, and then the items are shown in turn. The
        // local pointer holds a reference to the current item while it is being shown.
        ITrimoraItem& shown = current ? *current.Get() : *items[n % items.size()].Get();
        pane.ShowItemProperties(shown, false);
        const PropertyRow* status = FindRow(pane.Content(), kStateGroup, "ステータス");
        ASSERT_NE(status, nullptr);
        // The status comes from the pane's snapshot and not from the item, which the worker may
        // finish at any moment. The output row is judged by the same snapshot, so the two must
        // agree.
        if (status->number == StatusProcessing) {
            ++processingShows;
            EXPECT_FALSE(OutputRowOf(pane.Content())->enabled);
        }
    }
    // Without this the test would pass even if the worker had finished before the first look.
    EXPECT_GT(processingShows, 0) << "the worker was seen at work";
    for (const ComPtr<ITrimoraItem>& item : items) {
        EXPECT_EQ(item->GetStatus(), StatusDone);
        // The queue is idle now, so the rows must show the final output name and a real size.
        pane.ShowItemProperties(*item.Get(), false);
        EXPECT_EQ(OutputRowOf(pane.Content())->value, DisplayText(item->GetOutputFileName()));
        EXPECT_NE(FindRow(pane.Content(), kFileGroup, "出力ファイルサイズ")->value, "---");
    }
}
