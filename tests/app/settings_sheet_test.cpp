/*
 * Exercises the settings sheet in its three uses: system, mail add-in and single item. A test
 * builds a SheetUse, moves it into a SettingsSheet, edits through the pages and then either calls
 * Ok or lets the sheet go. Edits gather in the slots of the use and reach the queue, the item or
 * the mail file only with Ok. The tests therefore fetch lists and name-change pairs beforehand and
 * compare pointers afterwards, while the mail tests load the saved file into a fresh queue. The
 * last test needs no sheet and checks the page layouts against the string table.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "app/core/strings.h"
#include "sheet_fixture.h"
#include "trimora/environment.h"

using namespace trimora_app;

namespace {

// Tab positions, counted from 0, in the order SheetUse::Pages() gives. Tab 0 is FileNames or Addin
// depending on the use; tabs 1 and 2 are the same in all three uses, so both fixtures can share
// these constants.
constexpr size_t kTargetTypesTab = 1;
constexpr size_t kImagesTab = 2;

// Building a std::u16string from a null pointer is undefined, so a missing prefix is turned into
// an empty text and fails a comparison instead of crashing.
std::u16string TextOf16(const char16_t* text) { return text ? std::u16string(text) : std::u16string(); }

class SheetUseTest : public SheetTest {};

class MailSheetTest : public SheetTest {
protected:
    // Both paths lie under the test's root, so a run neither reads nor changes the real user's
    // mail settings or registration.
    std::filesystem::path MailFile() const { return root / "config/PdfTrimora/TrimoraSettingsForMail.xml"; }
    std::filesystem::path Registry() const { return root / "config/PdfTrimora/registry/HKCU.reg"; }

    // EXPECT is used because the ASSERT macros return without a value and do not compile in a
    // function that returns one. The same holds for the other helpers here that return something.
    static std::unique_ptr<SettingsSheet> MailSheet()
    {
        SheetUse use;
        EXPECT_EQ(SheetUse::ForMail(use), S_OK);
        return std::make_unique<SettingsSheet>(std::move(use));
    }
    // The mail settings file as a queue loads it.
    static ComPtr<ITrimoraQueue> SavedMailQueue()
    {
        ComPtr<ITrimoraQueue> queue;
        EXPECT_EQ(CreateTrimoraQueue(queue.Put()), S_OK);
        // S_OK is required, so call this only once something has been saved; with no file yet, the
        // load in the custom-quality test answers S_FALSE.
        EXPECT_EQ(GetTrimoraEnvironment()->LoadMailSettings(queue.Get(), false), S_OK);
        return queue;
    }
    static ComPtr<ITrimoraParams> ListOf(ITrimoraQueue* queue, bool documents)
    {
        // The two null arguments of GetFileParams stand for the name-change pairs, which are not
        // wanted here.
        ComPtr<ITrimoraParams> list;
        if (documents)
            queue->GetDocumentParams(list.Put(), false);
        else
            queue->GetFileParams(list.Put(), nullptr, nullptr);
        return list;
    }
};

}  // namespace

TEST_F(SheetUseTest, EachUseHasItsTitleAndPages)
{
    ComPtr<ITrimoraItem> item;
    ASSERT_EQ(Queue()->CreateItemForPath(item.Put(), Text(File("a.jpg")).c_str(), nullptr, -1), S_OK);
    SheetUse system, mail, single;
    ASSERT_EQ(SheetUse::ForSystem(context, system), S_OK);
    ASSERT_EQ(SheetUse::ForMail(mail), S_OK);
    ASSERT_EQ(SheetUse::ForItem(context, item.Get(), single), S_OK);
    using P = SheetPage;
    // The case only refers to its SheetUse, so the three uses declared above must outlive the
    // loop.
    struct Case {
        const SheetUse& use;
        const char* title;
        std::array<SheetPage, 3> pages;
    };
    for (const Case& c : {Case{system, "システム共通の環境設定", {P::FileNames, P::TargetTypes, P::Images}},
                          Case{mail, "Outlookアドインの設定", {P::Addin, P::TargetTypes, P::Images}},
                          Case{single, "項目の個別設定", {P::FileNames, P::TargetTypes, P::Images}}}) {
        EXPECT_EQ(c.use.Title(), c.title);
        EXPECT_EQ(c.use.Pages(), c.pages) << c.title;
    }
    // A null item is refused with an error code and not treated as the system use.
    EXPECT_EQ(SheetUse::ForItem(context, nullptr, single), E_INVALIDARG);
}

TEST_F(SheetUseTest, OkAppliesNoPageThatWasNeverShown)
{
    // Holding these references keeps the old objects alive. A replacement can then never get the
    // same address, which is what makes the pointer comparisons at the end meaningful.
    const ComPtr<ITrimoraParams> list = FileList();
    const ComPtr<ITrimoraFileNameChanges> pair = FilePair();
    ComPtr<ITrimoraParams> documents;
    Queue()->GetDocumentParams(documents.Put(), false);
    {
        const auto sheet = SystemSheet();
        // The first page counts as shown as soon as the sheet opens, while the others wait for
        // SelectPage. Ok skips pages not shown, so merely opening and confirming the sheet leaves
        // no edits.
        EXPECT_TRUE(sheet->FileNames()->WasShown());
        EXPECT_FALSE(sheet->TargetTypes()->WasShown());
        ASSERT_TRUE(sheet->Ok());
        EXPECT_FALSE(sheet->Use().Slots().HasEdits());
    }
    EXPECT_EQ(FileList().Get(), list.Get()) << "the target-type page would have kept only the carrier";
    EXPECT_FALSE(FolderFileList());
    EXPECT_EQ(FilePair().Get(), pair.Get());
    ComPtr<ITrimoraParams> documentsNow;
    Queue()->GetDocumentParams(documentsNow.Put(), false);
    EXPECT_EQ(documentsNow.Get(), documents.Get());
}

TEST_F(SheetUseTest, LeavingAPageAppliesItAndTheNextStartsFromItsList)
{
    const auto sheet = SystemSheet();
    ASSERT_TRUE(sheet->SelectPage(kTargetTypesTab));
    TargetTypeSettingsPage& types = *sheet->TargetTypes();
    // The row is looked up by its conversion and not by a fixed index, so the test does not depend
    // on the order of the rows.
    const size_t keep = RowOf(types, context.AllConversions(), Conversion(DataTypePng, DataTypeJpeg));
    // Leaves exactly one row checked, PNG to JPEG.
    for (size_t i = 0; i < types.Rows().size(); ++i)
        types.SetChecked(i, i == keep);
    // Switching tabs applies the page being left to the slots. The image page then starts from
    // that edited list and not from the queue's.
    ASSERT_TRUE(sheet->SelectPage(kImagesTab));
    // Two entries: the carrier, whose target type is 0, and the one checked conversion.
    ASSERT_EQ(sheet->Use().Slots().Edited(SheetList::TrimoraParams)->GetCount(), 2);
    sheet->Images()->ChoosePreset(3);
    // The queue still has its 10 default entries, although the slots already hold the shortened
    // list of 2.
    EXPECT_EQ(FileList()->GetCount(), 10) << "nothing reaches the queue before OK";
    ASSERT_TRUE(sheet->Ok());

    // OK applies the image page, then the shown pages in order: the target-type page builds the
    // folder-file list again, from the resized records.
    for (const ComPtr<ITrimoraParams>& list : {FileList(), FolderFileList()}) {
        ASSERT_TRUE(list);
        ASSERT_EQ(list->GetCount(), 2);
        EXPECT_EQ(list->GetItem(0)->GetRecord(0)->TargetDataType, 0u);
        // Records differ in size, so the record is copied into the largest kind first; reading
        // NewWidth directly from a smaller one would run past its end.
        const TrimoraParamForImage png = Full(list->GetItem(1)->GetRecord(0));
        EXPECT_EQ(png.TargetDataType, DataTypePng);
        EXPECT_EQ(png.NewDataType, DataTypeJpeg);
        EXPECT_EQ(png.NewWidth, 640u);
        EXPECT_EQ(png.NewHeight, 480u);
    }
}

TEST_F(SheetUseTest, ASheetClosedWithoutOkChangesNothing)
{
    const ComPtr<ITrimoraParams> list = FileList();
    const ComPtr<ITrimoraFileNameChanges> pair = FilePair();
    {
        const auto sheet = SystemSheet();
        // Typed on the first page, so the SelectPage call that follows moves this edit into the
        // slots.
        sheet->FileNames()->TypePrefix(u"p_");
        ASSERT_TRUE(sheet->SelectPage(kTargetTypesTab));
        sheet->TargetTypes()->SetChecked(0, false);
        ASSERT_TRUE(sheet->SelectPage(kImagesTab));
        sheet->Images()->ClickResize(true);
        // Shows that there really was an edit to lose; without this check the comparisons below
        // would also pass if typing had done nothing.
        EXPECT_TRUE(sheet->Use().Slots().Edited(SheetPair::FileNameChanges));
    }
    EXPECT_EQ(FileList().Get(), list.Get());
    EXPECT_EQ(FilePair().Get(), pair.Get());
    EXPECT_FALSE(FolderFileList());
}

TEST_F(SheetUseTest, APlainItemGetsItsOwnSettingsAndTheQueueKeepsItsOwn)
{
    const ComPtr<ITrimoraParams> list = FileList();
    const ComPtr<ITrimoraFileNameChanges> pair = FilePair();
    ComPtr<ITrimoraItem> item;
    ASSERT_EQ(Queue()->CreateItemForPath(item.Put(), Text(File("a.jpg")).c_str(), nullptr, -1), S_OK);
    Queue()->Insert(item.Get(), -1, 0, nullptr);
    {
        SheetUse use;
        ASSERT_EQ(SheetUse::ForItem(context, item.Get(), use), S_OK);
        // The item has no settings of its own yet, so its sheet starts from the queue's record for
        // its type, here JPEG for a.jpg. It is the same object, not an equal one.
        EXPECT_EQ(use.Slots().Current(SheetList::TrimoraParams)->GetItem(0), list->FindByType(DataTypeJpeg, false));
        EXPECT_EQ(use.Slots().Current(SheetPair::FileNameChanges), pair.Get());
        // A plain file has no use for folder name rules, so that slot stays empty.
        EXPECT_FALSE(use.Slots().Current(SheetPair::FolderNameChanges));
        SettingsSheet sheet(std::move(use));
        sheet.FileNames()->TypePrefix(u"own_");
        ASSERT_TRUE(sheet.SelectPage(kImagesTab));
        // Preset 2 gives the width of 1024 checked below, as preset 3 gave 640 by 480 in the
        // earlier test.
        sheet.Images()->ChoosePreset(2);
        ASSERT_TRUE(sheet.Ok());
    }
    const TrimoraParamForImage own = Full(item->GetParam()->GetRecord(0));
    EXPECT_EQ(own.TargetDataType, DataTypeJpeg);
    EXPECT_EQ(own.NewWidth, 1024u);
    EXPECT_EQ(TextOf16(item->GetFileNameChanges()->GetOutputNameChange()->GetPrefix()), u"own_");
    // Unchanged pointers show that the queue's list and pair were not replaced when the item
    // received its own.
    EXPECT_EQ(FileList().Get(), list.Get());
    EXPECT_EQ(FilePair().Get(), pair.Get());
}

TEST_F(SheetUseTest, AFolderItemShowsAndKeepsTheRulesItUsesItself)
{
    std::filesystem::create_directories(root / "files/sub");
    ComPtr<ITrimoraItem> item;
    ASSERT_EQ(Queue()->AddFolder(Text(root / "files/sub").c_str(), nullptr, nullptr, nullptr, item.Put()), S_OK);
    const ComPtr<ITrimoraFileNameChanges> filePair = FilePair();
    const ComPtr<ITrimoraFileNameChanges> folderPair = FolderPair();
    // Each call reads the item afresh, so the second use at the end shows what was stored on the
    // item and not what an open sheet still remembers.
    const auto open = [&] {
        SheetUse use;
        EXPECT_EQ(SheetUse::ForItem(context, item.Get(), use), S_OK);
        return std::make_unique<SettingsSheet>(std::move(use));
    };
    {
        const auto sheet = open();
        sheet->FileNames()->TypePrefix(u"dir_");
        ASSERT_TRUE(sheet->Ok());
    }
    ASSERT_TRUE(item->GetFileNameChanges());
    EXPECT_EQ(TextOf16(item->GetFileNameChanges()->GetOutputNameChange()->GetPrefix()), u"dir_");
    EXPECT_EQ(FilePair().Get(), filePair.Get());
    EXPECT_EQ(FolderPair().Get(), folderPair.Get());
    // The sheet returned by open() is a temporary that lives until the end of this statement, long
    // enough for the comparison.
    EXPECT_EQ(open()->FileNames()->Shown().prefix, u"dir_") << "the item's own rules, not the queue's";
}

TEST_F(MailSheetTest, CancelLeavesTheFileAndTheRegistrationAlone)
{
    {
        const auto sheet = MailSheet();
        EXPECT_FALSE(sheet->Addin()->Shown().useAddin);
        sheet->Addin()->ClickUseAddin(true);
        sheet->Addin()->ChooseQuality(2);
        ASSERT_TRUE(sheet->SelectPage(kImagesTab));
        sheet->Images()->ClickResize(true);
    }
    EXPECT_FALSE(std::filesystem::exists(MailFile()));
    EXPECT_FALSE(std::filesystem::exists(Registry()));
    // S_OK means enabled and S_FALSE disabled. Both count as success for SUCCEEDED, so the exact
    // value has to be compared.
    EXPECT_EQ(GetTrimoraEnvironment()->IsMailAddinEnabled(), S_FALSE);
}

TEST_F(MailSheetTest, OkWithAPresetRequalifiesBothListsSwitchesAndSaves)
{
    {
        const auto sheet = MailSheet();
        OutlookAddinSettingsPage& page = *sheet->Addin();
        // The extra parentheses keep the macro from splitting the braced list at its commas.
        EXPECT_EQ(page.Shown().qualities, (std::vector<std::string>{"超高圧縮", "高圧縮", "標準", "低圧縮"}));
        EXPECT_EQ(page.Shown().quality, 1u) << "the defaults' quality is 35";
        page.ClickUseAddin(true);
        // Index 2 is the third entry, which the saved records below show as quality 80; the
        // default 35 was index 1.
        page.ChooseQuality(2);
        // Starts as a failure, so the S_OK below can only have been written by Ok.
        HRESULT result = E_FAIL;
        ASSERT_TRUE(sheet->Ok(&result));
        EXPECT_EQ(result, S_OK);
    }
    EXPECT_EQ(GetTrimoraEnvironment()->IsMailAddinEnabled(), S_OK);
    const ComPtr<ITrimoraQueue> saved = SavedMailQueue();
    const ComPtr<ITrimoraParams> list = ListOf(saved.Get(), false);
    ASSERT_GT(list->GetCount(), 1);
    const TrimoraParam* last = list->GetItem(list->GetCount() - 1)->GetRecord(0);
    EXPECT_EQ(last->TargetDataType, 0u) << "the new carrier goes last";
    EXPECT_EQ(last->NewQuality, 80u);
    // Looking up type 0 must lead to the very record at the end of the list, so no earlier carrier
    // is found in its place.
    EXPECT_EQ(list->FindByType(0, false)->GetRecord(0), last) << "one carrier";
    EXPECT_EQ(RecordIn(list.Get(), DataTypeJpeg).NewQuality, 80u);
    EXPECT_EQ(RecordIn(list.Get(), DataTypeZip).NewQuality, 0u) << "containers keep theirs";
    // The document list is saved separately and has to receive the new quality as well. RecordIn
    // returns a copy, so the temporary list may go away after the call.
    EXPECT_EQ(RecordIn(ListOf(saved.Get(), true).Get(), DataTypeImageCategory).NewQuality, 80u);

    // A new sheet reads the state back: the switch is on, and the saved 80 is recognised as index
    // 2 again.
    const auto again = MailSheet();
    EXPECT_TRUE(again->Addin()->Shown().useAddin);
    EXPECT_EQ(again->Addin()->Shown().quality, 2u);
    again->Addin()->ClickUseAddin(false);
    ASSERT_TRUE(again->Ok());
    EXPECT_EQ(GetTrimoraEnvironment()->IsMailAddinEnabled(), S_FALSE);
}

TEST_F(MailSheetTest, OkOnACustomQualityChangesOnlyTheSwitch)
{
    {
        ComPtr<ITrimoraQueue> queue;
        ASSERT_EQ(CreateTrimoraQueue(queue.Put()), S_OK);
        // No mail file exists yet, hence S_FALSE; the queue is then given its quality and saved to
        // create one.
        ASSERT_EQ(GetTrimoraEnvironment()->LoadMailSettings(queue.Get(), true), S_FALSE);
        // 50 matches none of the four presets, so the page adds a fifth entry for it and selects
        // that one, index 4.
        ASSERT_EQ(ApplyTrimoraQuality(queue.Get(), 50), S_OK);
        ASSERT_EQ(GetTrimoraEnvironment()->SaveMailSettings(queue.Get()), S_OK);
    }
    const ComPtr<ITrimoraQueue> before = SavedMailQueue();
    {
        const auto sheet = MailSheet();
        OutlookAddinSettingsPage& page = *sheet->Addin();
        ASSERT_EQ(page.Shown().qualities.size(), 5u);
        EXPECT_EQ(page.Shown().qualities.back(), "カスタム (50)");
        EXPECT_EQ(page.Shown().quality, 4u);
        page.ClickUseAddin(true);
        ASSERT_TRUE(sheet->Ok());
        // Leaving the custom entry selected means that no list is rebuilt. Otherwise Ok would
        // requalify the records, as it does for a preset.
        EXPECT_FALSE(sheet->Use().Slots().HasEdits());
    }
    EXPECT_EQ(GetTrimoraEnvironment()->IsMailAddinEnabled(), S_OK);
    const ComPtr<ITrimoraQueue> after = SavedMailQueue();
    // False compares the file list, true the document list.
    for (const bool documents : {false, true}) {
        const ComPtr<ITrimoraParams> was = ListOf(before.Get(), documents);
        const ComPtr<ITrimoraParams> now = ListOf(after.Get(), documents);
        // Must hold before the loop, which uses one index for both lists.
        ASSERT_EQ(now->GetCount(), was->GetCount());
        for (int32_t i = 0; i < now->GetCount(); ++i) {
            const TrimoraParam* a = was->GetItem(i)->GetRecord(0);
            const TrimoraParam* b = now->GetItem(i)->GetRecord(0);
            EXPECT_EQ(b->TargetDataType, a->TargetDataType) << i;
            EXPECT_EQ(b->NewDataType, a->NewDataType) << i;
            EXPECT_EQ(b->NewQuality, a->NewQuality) << i;
        }
    }
}

TEST(PageLayouts, EveryTextIsInTheStringTableAndIdsAreUniquePerPage)
{
    for (const SheetPage page : {SheetPage::FileNames, SheetPage::TargetTypes, SheetPage::Images, SheetPage::Addin}) {
        const PageLayout& layout = LayoutOf(page);
        EXPECT_EQ(layout.page, page);
        EXPECT_FALSE(TextOfResource(layout.dialogId).empty()) << layout.dialogId;
        // The page title can be reached by the numeric dialog id and by its key, and both ways
        // must give the same text.
        EXPECT_EQ(TextOfResource(layout.dialogId), TextOf(layout.titleKey));
        std::set<int32_t> ids;
        for (const PageControl& control : layout.controls) {
            // An empty key is allowed and marks a control without text; a key that is given must
            // have an entry.
            EXPECT_TRUE(control.textKey.empty() || !TextOf(control.textKey).empty()) << control.textKey;
            // Static controls share one id and are let through before the insert. The others must
            // be new to the set, which starts empty for each page, so two pages may use the same
            // id.
            EXPECT_TRUE(control.id == kStaticControlId || ids.insert(control.id).second) << control.id;
            // The right and lower edges may touch the page border but not cross it.
            EXPECT_LE(control.place.x + control.place.width, layout.width) << control.id;
            EXPECT_LE(control.place.y + control.place.height, layout.height) << control.id;
        }
    }
    for (const std::string_view key : {"images_size_out_of_range", "button_cancel"}) {
        const auto found = std::find_if(StringTable().begin(), StringTable().end(),
                                        [key](const StringEntry& e) { return e.key == key; });
        // Stops the test before the end iterator would be dereferenced below.
        ASSERT_NE(found, StringTable().end());
        EXPECT_TRUE(found->invented) << key;
    }
}
