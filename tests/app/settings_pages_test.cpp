/*
 * Tests the file name, target type and image pages of the settings sheet against the queue's
 * working settings. A test usually puts a name pair or conversion list into the queue, opens a
 * sheet, edits a page through its control methods, calls Ok and reads the queue again. The sheet
 * takes its values when it opens, so the queue is prepared first, and the second and third pages
 * are selected before use. Many checks compare object pointers rather than contents, because an
 * unedited page must leave the very same pair or list in place.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "sheet_fixture.h"
#include "trimora/collection_flags.h"

using namespace trimora_app;

namespace {

// Page positions as SelectPage and CurrentPage count them. The file name page is the one a new
// sheet opens on, so its tests use it without selecting it.
constexpr size_t kFileNamesTab = 0;
constexpr size_t kTargetTypesTab = 1;
constexpr size_t kImagesTab = 2;

// A null text becomes an empty one, so an unset path, prefix or suffix compares equal to u"".
std::u16string TextOf16(const char16_t* text) { return text ? std::u16string(text) : std::u16string(); }

// Builds a pair in the shape the page stores: the original's change has no prefix or suffix and
// extension type 0, the output's has type 1. Overwrite applies to the output alone.
ComPtr<ITrimoraFileNameChanges> MakePair(const char16_t* originalPath, const char16_t* outputPath,
                                         const char16_t* prefix, const char16_t* suffix, bool overwrite)
{
    ComPtr<ITrimoraFileNameChange> original;
    ComPtr<ITrimoraFileNameChange> output;
    CreateTrimoraFileNameChange(original.Put(), 0, FALSE, FALSE, originalPath, nullptr, nullptr, 0);
    CreateTrimoraFileNameChange(output.Put(), 0, FALSE, overwrite ? TRUE : FALSE, outputPath, prefix, suffix, 1);
    ComPtr<ITrimoraFileNameChanges> pair;
    CreateTrimoraFileNameChanges(pair.Put(), original.Get(), output.Get());
    return pair;
}

class FileNamePageTest : public SheetTest {};
class TargetTypePageTest : public SheetTest {};

class ImagePageTest : public SheetTest {
protected:
    // The queue's file list with its JPEG record resized to width x height (target size on).
    void SetJpegSize(DWORD width, DWORD height)
    {
        const ComPtr<ITrimoraParams> old = FileList();
        ComPtr<ITrimoraParams> list;
        ASSERT_EQ(CreateTrimoraParams(list.Put(), nullptr), S_OK);
        // The list is rebuilt in the same order. Records of other types are passed on as they are,
        // and just the JPEG one is replaced by a changed copy, so the old list keeps its size.
        for (int32_t i = 0; i < old->GetCount(); ++i) {
            ITrimoraParam* param = old->GetItem(i);
            if (param->GetRecord(0)->TargetDataType != DataTypeJpeg) {
                list->Add(param);
                continue;
            }
            TrimoraParamForImage sized = Full(param->GetRecord(0));
            // Added to the flags already there, so the record's other options survive.
            sized.Flags |= ParamFlagTargetSize;
            sized.NewWidth = width;
            sized.NewHeight = height;
            list->AddNew(&sized, nullptr);
        }
        Queue()->SetTrimoraParams(list.Get());
    }
};

}  // namespace

TEST_F(FileNamePageTest, ShowsTheWorkingFilePair)
{
    struct Case {
        const char* name = "";
        ComPtr<ITrimoraFileNameChanges> pair{};
        FileNameSimpleSettingsPage::Controls shown{};
    };
    // The array is built before the loop changes the queue, so the first case holds the starting
    // pair. Controls left out of shown keep their default value and are compared as well, which
    // catches a box that is on by mistake.
    const Case cases[] = {
        {.name = "the defaults",
         .pair = FilePair(),
         .shown = {.allowOverwrite = true, .useSuffix = true, .suffix = u".trimmed"}},
        {.name = "recycled original",
         .pair = MakePair(FileNameChangeRecycleUrl, nullptr, nullptr, u"_s", false),
         .shown = {.useSuffix = true, .suffix = u"_s", .recycleOriginal = true}},
        {.name = "deleted original",
         .pair = MakePair(FileNameChangeDeleteUrl, nullptr, u"s_", nullptr, false),
         .shown = {.usePrefix = true, .prefix = u"s_", .deleteOriginal = true}},
        {.name = "moved original, output in place of it",
         .pair = MakePair(u"/srv/old", nullptr, nullptr, nullptr, true),
         .shown = {.replaceOriginal = true, .allowOverwrite = true, .originalFolder = u"/srv/old"}},
        {.name = "output folder",
         .pair = MakePair(nullptr, u"/srv/out", nullptr, nullptr, false),
         .shown = {.outputFolder = u"/srv/out"}},
    };
    for (const Case& c : cases) {
        Queue()->SetFileNameChanges(c.pair.Get());
        // A new sheet for each case, opened after the pair is set. The recycle and delete
        // constants arrive as the original's path, yet must show as a checked box with an empty
        // folder field. Replace shows when overwrite is on and the output has no folder, prefix or
        // suffix; the defaults also overwrite, but their suffix keeps it off.
        const auto sheet = SystemSheet();
        const FileNameSimpleSettingsPage::Controls& shown = sheet->FileNames()->Shown();
        EXPECT_EQ(shown.replaceOriginal, c.shown.replaceOriginal) << c.name;
        EXPECT_EQ(shown.allowOverwrite, c.shown.allowOverwrite) << c.name;
        EXPECT_EQ(shown.usePrefix, c.shown.usePrefix) << c.name;
        EXPECT_EQ(shown.prefix, c.shown.prefix) << c.name;
        EXPECT_EQ(shown.useSuffix, c.shown.useSuffix) << c.name;
        EXPECT_EQ(shown.suffix, c.shown.suffix) << c.name;
        EXPECT_EQ(shown.originalFolder, c.shown.originalFolder) << c.name;
        EXPECT_EQ(shown.deleteOriginal, c.shown.deleteOriginal) << c.name;
        EXPECT_EQ(shown.recycleOriginal, c.shown.recycleOriginal) << c.name;
        EXPECT_EQ(shown.outputFolder, c.shown.outputFolder) << c.name;
    }
}

TEST_F(FileNamePageTest, EditsReachTheFileAndTheFolderPair)
{
    struct Case {
        const char* name = "";
        std::function<void(FileNameSimpleSettingsPage&)> edit{};
        std::u16string originalPath{}, prefix{}, suffix{}, outputPath{};
        bool overwrite = false;
    };
    // Fields left out expect an empty text. Clearing the prefix box drops the typed prefix,
    // recycle wins when delete is checked too, and a typed folder takes the place of delete, since
    // all three share the original's one path. The last case fails if texts are compared without
    // regard to letter case, as the edit would then pass for no change.
    const Case cases[] = {
        {.name = "prefix typed, then its box cleared",
         .edit =
             [](auto& p) {
                 p.TypePrefix(u"new_");
                 p.ClickUsePrefix(false);
             },
         .suffix = u".trimmed",
         .overwrite = true},
        {.name = "delete and recycle both checked",
         .edit =
             [](auto& p) {
                 p.ClickDeleteOriginal(true);
                 p.ClickRecycleOriginal(true);
             },
         .originalPath = FileNameChangeRecycleUrl,
         .suffix = u".trimmed",
         .overwrite = true},
        {.name = "delete only",
         .edit = [](auto& p) { p.ClickDeleteOriginal(true); },
         .originalPath = FileNameChangeDeleteUrl,
         .suffix = u".trimmed",
         .overwrite = true},
        {.name = "a folder typed after delete was checked",
         .edit =
             [](auto& p) {
                 p.ClickDeleteOriginal(true);
                 p.TypeOriginalFolder(u"/srv/done");
             },
         .originalPath = u"/srv/done",
         .suffix = u".trimmed",
         .overwrite = true},
        {.name = "output folder, no overwrite, no suffix",
         .edit =
             [](auto& p) {
                 p.TypeOutputFolder(u"/srv/out");
                 p.ClickAllowOverwrite(false);
                 p.ClickUseSuffix(false);
             },
         .outputPath = u"/srv/out",
         .overwrite = false},
        {.name = "suffix changed in letter case only",
         .edit = [](auto& p) { p.TypeSuffix(u".TRIMMED"); },
         .suffix = u".TRIMMED",
         .overwrite = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Initializing again puts the defaults back, so edits stored by the previous case do not
        // leak into this one.
        ASSERT_EQ(context.Initialize(), S_OK);
        const auto sheet = SystemSheet();
        c.edit(*sheet->FileNames());
        ASSERT_TRUE(sheet->Ok());
        // One Ok writes the page's result to both the file pair and the folder pair, so the same
        // expectations run on each.
        for (const ComPtr<ITrimoraFileNameChanges>& pair : {FilePair(), FolderPair()}) {
            ITrimoraFileNameChange* original = pair->GetOriginalNameChange();
            ITrimoraFileNameChange* output = pair->GetOutputNameChange();
            EXPECT_EQ(TextOf16(original->GetPath()), c.originalPath);
            EXPECT_EQ(TextOf16(original->GetPrefix()), u"");
            EXPECT_EQ(original->GetNewExtNameType(), 0);
            EXPECT_EQ(TextOf16(output->GetPath()), c.outputPath);
            EXPECT_EQ(TextOf16(output->GetPrefix()), c.prefix);
            EXPECT_EQ(TextOf16(output->GetSuffix()), c.suffix);
            EXPECT_EQ(output->IsOverwrite(), c.overwrite);
            EXPECT_EQ(output->GetNewExtNameType(), 1);
            EXPECT_FALSE(output->IsAlwaysChange());
        }
    }
}

TEST_F(FileNamePageTest, AnUneditedPageStoresNoPairEvenWhereTheFolderPairDiffers)
{
    // The folder pair differs from the file pair from the start, so a page that stored its state
    // without an edit would visibly overwrite it.
    const ComPtr<ITrimoraFileNameChanges> folderPair = MakePair(nullptr, nullptr, u"f_", nullptr, true);
    Queue()->SetFolderNameChanges(folderPair.Get());
    // Holding the old pairs keeps their addresses from being reused, which makes the pointer
    // comparisons below meaningful.
    const ComPtr<ITrimoraFileNameChanges> filePair = FilePair();
    {
        const auto sheet = SystemSheet();
        sheet->FileNames()->ClickReplaceOriginal(true);  // shows a state, stores none
        // Leaving the page and coming back gives it a chance to store, as Ok does later. Neither
        // may mark a pair as edited.
        ASSERT_TRUE(sheet->SelectPage(kTargetTypesTab));
        ASSERT_TRUE(sheet->SelectPage(kFileNamesTab));
        ASSERT_TRUE(sheet->Ok());
        EXPECT_FALSE(sheet->Use().Slots().Edited(SheetPair::FileNameChanges));
        EXPECT_FALSE(sheet->Use().Slots().Edited(SheetPair::FolderNameChanges));
    }
    EXPECT_EQ(FilePair().Get(), filePair.Get());
    EXPECT_EQ(FolderPair().Get(), folderPair.Get());

    // Retyping the shown suffix builds a pair equal to the file pair: only the folder pair differs.
    const auto sheet = SystemSheet();
    // Typing counts as an edit even when the text stays the same. The file pair keeps its object
    // because the new pair equals it, while the folder pair, with its prefix f_, is replaced.
    sheet->FileNames()->TypeSuffix(u".trimmed");
    ASSERT_TRUE(sheet->Ok());
    EXPECT_EQ(FilePair().Get(), filePair.Get());
    EXPECT_NE(FolderPair().Get(), folderPair.Get());
    EXPECT_EQ(FilePair()->Compare(FolderPair().Get(), COLLECTION_FIND_COMPARE), 0);
}

TEST_F(FileNamePageTest, TheReplaceBoxOnlyShowsAndNamingTheOutputClearsIt)
{
    Queue()->SetFileNameChanges(MakePair(nullptr, nullptr, nullptr, nullptr, true).Get());
    const auto sheet = SystemSheet();
    FileNameSimpleSettingsPage& page = *sheet->FileNames();
    ASSERT_TRUE(page.Shown().replaceOriginal);
    // The box is cleared by a text that gives the output a name or place. An empty suffix gives
    // none, so the box stays checked.
    page.TypeSuffix(u"");
    EXPECT_TRUE(page.Shown().replaceOriginal) << "an empty text names nothing";
    page.TypeOutputFolder(u"/srv/out");
    EXPECT_FALSE(page.Shown().replaceOriginal);
    page.ClickReplaceOriginal(true);
    EXPECT_EQ(page.Shown().outputFolder, u"/srv/out") << "checking it changes no other control";
}

TEST_F(TargetTypePageTest, RowsShowEveryConversionCheckedWhereTheWorkingListHoldsIt)
{
    const auto sheet = SystemSheet();
    ASSERT_TRUE(sheet->SelectPage(kTargetTypesTab));
    const TargetTypeSettingsPage& page = *sheet->TargetTypes();
    // The page has one row for each known conversion, not for each one in the working list.
    ASSERT_EQ(page.Rows().size(), static_cast<size_t>(context.AllConversions()->GetCount()));
    struct Case {
        TrimoraDataType target, newType;
        const char* targetText;
        const char* newText;
        int icon;
        bool checked;
    };
    // BMP appears twice to show that the check mark follows the exact pair of types: BMP to PNG is
    // in the working list, BMP to JPEG is not. Both rows have icon 7, which goes with the source
    // type. Where both types are equal, the second text reads as no change.
    for (const Case& c : {
             Case{DataTypeFolder, DataTypeFolder, "フォルダ", "変更無し", 10, true},
             Case{DataTypeJpeg, DataTypeJpeg, "JPEG画像", "変更無し", 6, true},
             Case{DataTypeBmp, DataTypeJpeg, "BMP画像", "JPEG画像", 7, false},
             Case{DataTypeBmp, DataTypePng, "BMP画像", "PNG画像", 7, true},
             Case{DataTypePng, DataTypePng, "PNG画像", "変更無し", 9, false},
             Case{DataTypeDocx, DataTypeDocx, "DOCXドキュメント", "変更無し", 2, true},
         }) {
        const TargetTypeSettingsPage::Row& row =
            page.Rows()[RowOf(page, context.AllConversions(), Conversion(c.target, c.newType))];
        EXPECT_EQ(row.targetText, c.targetText);
        EXPECT_EQ(row.newText, c.newText) << c.targetText;
        EXPECT_EQ(row.icon, c.icon) << c.targetText;
        EXPECT_EQ(row.checked, c.checked) << c.targetText << " to " << c.newText;
    }
}

// Runs without the fixture, because the page needs only a SheetSlots holding the list of
// conversions.
TEST(TargetTypePage, AnyTypeAndCategoryRowsAndNoRowForTheQualityCarrier)
{
    TrimoraParamForImage any;
    InitImageParamRecord(&any);
    any.TargetDataType = DataTypeAny;
    TrimoraParamForImage category;
    InitImageParamRecord(&category);
    // The carrier is zeroed apart from its size and class name, so its target type stays 0. That
    // is the value by which it is told from a conversion.
    TrimoraParam carrier{};
    carrier.cbSize = sizeof(TrimoraParam);
    carrier.ClassName = TrimoraParam_ClassName;
    ComPtr<ITrimoraParams> all;
    ASSERT_EQ(CreateTrimoraParams(all.Put(), nullptr), S_OK);
    // The records are of two types, so the casts give the braced list a single element type. The
    // order matters below: carrier 0, any type 1, category 2.
    for (const TrimoraParam* record :
         {static_cast<const TrimoraParam*>(&carrier), static_cast<const TrimoraParam*>(&any),
          static_cast<const TrimoraParam*>(&category)})
        ASSERT_EQ(all->AddNew(record, nullptr), S_OK);

    SheetSlots slots;
    slots.SetAllConversions(all.Get());
    TargetTypeSettingsPage page(slots);
    // The rows are read after Activate, which here does the work that selecting the page does in a
    // sheet.
    page.Activate();
    ASSERT_EQ(page.Rows().size(), 2u);
    // The id is the position in the full list, not among the rows. The carrier at 0 gets no row,
    // so row 0 has id 1.
    EXPECT_EQ(page.Rows()[0].id, 1);
    EXPECT_EQ(page.Rows()[0].targetText, "変換可能なデータ");
    EXPECT_EQ(page.Rows()[0].newText, "変更無し");
    EXPECT_EQ(page.Rows()[0].icon, std::nullopt);
    EXPECT_EQ(page.Rows()[1].icon, std::nullopt) << "a category has no icon";
    EXPECT_FALSE(page.Rows()[1].checked) << "no working list";
}

TEST_F(TargetTypePageTest, CheckedRowsKeepTheWorkingRecordsAfterTheCarrier)
{
    const ComPtr<ITrimoraParams> old = FileList();
    const auto sheet = SystemSheet();
    ASSERT_TRUE(sheet->SelectPage(kTargetTypesTab));
    TargetTypeSettingsPage& page = *sheet->TargetTypes();
    // One conversion is switched on and one that was on is switched off, so the list must end with
    // as many records as before.
    page.SetChecked(RowOf(page, context.AllConversions(), Conversion(DataTypeBmp, DataTypeJpeg)), true);
    page.SetChecked(RowOf(page, context.AllConversions(), Conversion(DataTypePng, DataTypeJpeg)), false);
    ASSERT_TRUE(sheet->Ok());

    const ComPtr<ITrimoraParams> list = FileList();
    // The folder's file list receives the same list object, not an equal copy.
    EXPECT_EQ(FolderFileList().Get(), list.Get());
    ASSERT_EQ(list->GetCount(), old->GetCount());
    // The carrier has to come first. It and the JPEG record must be the working list's own
    // objects, because a fresh one from the full list would lose settings made on the image page.
    EXPECT_EQ(list->GetItem(0), old->FindByType(0, false));
    EXPECT_EQ(list->FindByType(DataTypeJpeg, false), old->FindByType(DataTypeJpeg, false));
    EXPECT_EQ(list->FindExact(DataTypeBmp, DataTypeJpeg), Conversion(DataTypeBmp, DataTypeJpeg));
    EXPECT_EQ(list->FindExact(DataTypePng, DataTypeJpeg), nullptr);
}

TEST_F(TargetTypePageTest, NoRowCheckedLeavesOnlyTheCarrierAndExcludesEveryFile)
{
    const auto sheet = SystemSheet();
    ASSERT_TRUE(sheet->SelectPage(kTargetTypesTab));
    TargetTypeSettingsPage& page = *sheet->TargetTypes();
    for (size_t i = 0; i < page.Rows().size(); ++i)
        page.SetChecked(i, false);
    ASSERT_TRUE(sheet->Ok());
    // With no row checked the list is not empty: the carrier, target type 0, remains. It matches
    // no file, so the JPEG queued below ends as excluded.
    ASSERT_EQ(FileList()->GetCount(), 1);
    EXPECT_EQ(FileList()->GetItem(0)->GetRecord(0)->TargetDataType, 0u);

    ComPtr<ITrimoraItem> item;
    ASSERT_EQ(Queue()->CreateItemForPath(item.Put(), Text(File("a.jpg")).c_str(), nullptr, -1), S_OK);
    Queue()->Insert(item.Get(), -1, 0, nullptr);
    Queue()->ProcessAll(nullptr);
    EXPECT_EQ(item->GetStatus(), StatusExcluded);
}

TEST_F(ImagePageTest, ShowsTheFirstImageRecordAndThePresets)
{
    struct Case {
        DWORD width, height;
        size_t preset;
        bool enterSize;
        const char* widthText;
    };
    // Preset 0 is the custom entry, and 640 x 480 matches entry 3. A size needs both sides: 1000 x
    // 0 is shown like 0 x 0, with the size box off and "0" as the width. 1000 x 700 matches no
    // preset, so it stays custom with its own numbers.
    for (const Case& c : {Case{0, 0, 0, false, "0"}, Case{640, 480, 3, true, "640"}, Case{1000, 0, 0, false, "0"},
                          Case{1000, 700, 0, true, "1000"}}) {
        SetJpegSize(c.width, c.height);
        const auto sheet = SystemSheet();
        ASSERT_TRUE(sheet->SelectPage(kImagesTab));
        const ImageSettingsPage::Controls& shown = sheet->Images()->Shown();
        EXPECT_EQ(shown.presets,
                  (std::vector<std::string>{"(カスタム指定)", "1200 * 800", "1024 * 768", "640 * 480", "320 * 240"}));
        // On in all four cases, since SetJpegSize sets the target size flag even for 0 x 0.
        EXPECT_TRUE(shown.resize);
        EXPECT_TRUE(shown.keepAspect);
        EXPECT_EQ(shown.preset, c.preset) << c.width << "x" << c.height;
        EXPECT_EQ(shown.enterSize, c.enterSize) << c.width << "x" << c.height;
        EXPECT_EQ(shown.width, c.widthText) << c.width << "x" << c.height;
        // Filling the controls must not count as an edit, or just looking at the page would store
        // a new list.
        EXPECT_FALSE(sheet->Images()->IsChanged());
    }
}

TEST_F(ImagePageTest, EveryEditReachesTheImageRecords)
{
    struct Case {
        const char* name;
        std::function<void(ImageSettingsPage&)> edit;
        bool targetSize, exactSize;
        DWORD width, height;
    };
    // Every case starts from 1000 x 700. A side that is not typed keeps its old value, giving 800
    // x 700. A width of 0 is no size, so the chosen preset is used, or the old size when there is
    // none. Switching resizing off clears the flag but leaves the numbers, and not keeping
    // proportions sets the exact size flag.
    const Case cases[] = {
        {"size typed",
         [](auto& p) {
             p.TypeWidth("800");
             p.TypeHeight("600");
         },
         true, false, 800, 600},
        {"only the width typed", [](auto& p) { p.TypeWidth("800"); }, true, false, 800, 700},
        {"preset chosen", [](auto& p) { p.ChoosePreset(3); }, true, false, 640, 480},
        {"size box checked with width 0: the preset",
         [](auto& p) {
             p.ChoosePreset(3);
             p.ClickEnterSize(true);
             p.TypeWidth("0");
         },
         true, false, 640, 480},
        {"size box checked with width 0 and no preset: the old size", [](auto& p) { p.TypeWidth("0"); }, true, false,
         1000, 700},
        {"resizing switched off", [](auto& p) { p.ClickResize(false); }, false, false, 1000, 700},
        {"proportions not kept", [](auto& p) { p.ClickKeepAspect(false); }, true, true, 1000, 700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetJpegSize(1000, 700);
        const ComPtr<ITrimoraParams> old = FileList();
        const auto sheet = SystemSheet();
        ASSERT_TRUE(sheet->SelectPage(kImagesTab));
        c.edit(*sheet->Images());
        ASSERT_TRUE(sheet->Ok()) << "OK applies the current page";
        const ComPtr<ITrimoraParams> list = FileList();
        ASSERT_EQ(list->GetCount(), old->GetCount());
        // The page shows one image record but writes to all image records, so PNG is checked
        // beside JPEG. The size is compared for JPEG alone, whose starting size the test has set.
        for (const TrimoraDataType type : {DataTypeJpeg, DataTypePng}) {
            const TrimoraParamForImage r = RecordIn(list.Get(), type);
            EXPECT_EQ((r.Flags & ParamFlagTargetSize) != 0, c.targetSize) << std::hex << type;
            EXPECT_EQ((r.Flags & ParamFlagExactSize) != 0, c.exactSize) << std::hex << type;
        }
        const TrimoraParamForImage jpeg = RecordIn(list.Get(), DataTypeJpeg);
        EXPECT_EQ(jpeg.NewWidth, c.width);
        EXPECT_EQ(jpeg.NewHeight, c.height);
        // Records that are not images, here PDF and the carrier, must remain the same objects.
        EXPECT_EQ(list->FindByType(DataTypePdf, false), old->FindByType(DataTypePdf, false)) << "not an image";
        EXPECT_EQ(list->FindByType(0, false), old->FindByType(0, false));
    }
}

TEST_F(ImagePageTest, AnUnchangedPageStoresNoList)
{
    const ComPtr<ITrimoraParams> old = FileList();
    const auto sheet = SystemSheet();
    ASSERT_TRUE(sheet->SelectPage(kImagesTab));
    // Leaving the page is one moment at which it could store a list, and Ok on the page is the
    // other. Both are tried with nothing edited.
    ASSERT_TRUE(sheet->SelectPage(kFileNamesTab));
    EXPECT_FALSE(sheet->Use().Slots().Edited(SheetList::TrimoraParams));
    ASSERT_TRUE(sheet->SelectPage(kImagesTab));
    ASSERT_TRUE(sheet->Ok());
    EXPECT_EQ(FileList().Get(), old.Get());
}

TEST_F(ImagePageTest, AListWithoutAnImageRecordGetsOneFirst)
{
    const ComPtr<ITrimoraParams> old = FileList();
    ComPtr<ITrimoraParams> list;
    // The list is made with the PDF record and then the carrier, so there is no image record for
    // the page to show or change.
    ASSERT_EQ(CreateTrimoraParams(list.Put(), old->FindByType(DataTypePdf, false)), S_OK);
    list->Add(old->FindByType(0, false));
    Queue()->SetTrimoraParams(list.Get());

    const auto sheet = SystemSheet();
    ASSERT_TRUE(sheet->SelectPage(kImagesTab));
    ImageSettingsPage& page = *sheet->Images();
    // With no image record the page shows resizing off, proportions kept and no size entered.
    EXPECT_FALSE(page.Shown().resize);
    EXPECT_TRUE(page.Shown().keepAspect);
    EXPECT_FALSE(page.Shown().enterSize);
    // Entry 4 is 320 x 240. Choosing it also turns resizing on, as the flags checked below show.
    page.ChoosePreset(4);
    ASSERT_TRUE(sheet->Ok());

    const ComPtr<ITrimoraParams> now = FileList();
    ASSERT_EQ(now->GetCount(), 3);
    const TrimoraParamForImage added = Full(now->GetItem(0)->GetRecord(0));
    // The new record is for the image category, not a single format. Its flags equal the target
    // size flag exactly, so proportions are still kept.
    EXPECT_EQ(added.TargetDataType, DataTypeImageCategory);
    EXPECT_EQ(added.ClassName, TrimoraParamForImage_ClassName);
    EXPECT_EQ(added.Flags, ParamFlagTargetSize);
    EXPECT_EQ(added.NewWidth, 320u);
    EXPECT_EQ(added.NewHeight, 240u);
    // The new record goes in front and the old ones move down by one in their order: PDF from 0 to
    // 1, the carrier from 1 to 2.
    EXPECT_EQ(now->GetItem(1), list->GetItem(0));
    EXPECT_EQ(now->GetItem(2), list->GetItem(1));
}

TEST_F(ImagePageTest, ASizeOutOfRangeKeepsThePageAndTheSheet)
{
    const ComPtr<ITrimoraParams> old = FileList();
    const auto sheet = SystemSheet();
    ASSERT_TRUE(sheet->SelectPage(kImagesTab));
    ImageSettingsPage& page = *sheet->Images();
    // One above the limit, a negative number, trailing letters and an empty text. Each must block
    // both ways out of the page, changing pages and Ok, and leave the same page current.
    for (const char* text : {"10001", "-1", "12a", ""}) {
        page.TypeWidth(text);
        EXPECT_FALSE(page.IsValid()) << text;
        EXPECT_FALSE(sheet->SelectPage(kFileNamesTab)) << text;
        EXPECT_EQ(sheet->CurrentPage(), kImagesTab);
        EXPECT_FALSE(sheet->Ok()) << text;
    }
    // Four refused calls of Ok have stored nothing.
    EXPECT_EQ(FileList().Get(), old.Get());
    // The same sheet still works after the refusals. The limit of 10000 is itself allowed, and
    // spaces around the number are ignored.
    page.TypeWidth(" 10000 ");
    page.TypeHeight("10000");
    ASSERT_TRUE(sheet->Ok());
    EXPECT_EQ(RecordIn(FileList().Get(), DataTypeJpeg).NewWidth, 10000u);
    EXPECT_FALSE(ImageSettingsPage::OutOfRangeMessage().empty());
}
