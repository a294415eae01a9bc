// The settings sheet as a person uses it: opened by the frame's commands, its pages' controls
// edited, closed with OK or Cancel; what then reaches the queue, the settings file, the mail
// settings and the add-in's registration.
#include <wx/app.h>
#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filepicker.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/stattext.h>
#include <wx/testing.h>
#include <wx/textctrl.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "app/core/main_frame/command_table.h"
#include "app/core/settings_sheet/page_layouts.h"
#include "app/core/settings_sheet/pages/conversion_page.h"
#include "app/core/strings.h"
#include "app/wx/log_pane.h"
#include "app/wx/main_view.h"
#include "app/wx/settings_sheet_dialog.h"
#include "gui/gui_harness.h"
#include "trimora/environment.h"

namespace {

using namespace guitest;
using namespace trimora_app;
using namespace trimora_app::page_ids;
namespace fs = std::filesystem;

// Opens the sheet with open() and runs drive inside the sheet's own modal loop; a sheet that
// drive leaves open is cancelled.
void WithSheet(const std::function<void()>& open, const std::function<void(SettingsSheetDialog&)>& drive)
{
    // Tells whether the queued callback started. It doesn't tell whether the sheet was found,
    // which is asserted inside the callback.
    bool ran = false;
    // Queued before open(), because open() doesn't return while the sheet is modal. The callback
    // is then run by the sheet's own event loop.
    wxTheApp->CallAfter([&] {
        ran = true;
        SettingsSheetDialog* sheet = nullptr;
        // The callback can run before the sheet is on the screen, so the loop is pumped from here
        // until the sheet is found.
        const bool shown = PumpUntil(
            [&] {
                // The sheet is found by its class among the top-level windows. IsShownOnScreen()
                // passes over a dialog that exists but isn't visible yet.
                for (wxWindow* window : wxTopLevelWindows)
                    if (auto* found = dynamic_cast<SettingsSheetDialog*>(window); found && found->IsShownOnScreen())
                        sheet = found;
                return sheet != nullptr;
            },
            10s);
        // A failed ASSERT leaves this lambda alone, not the test. It also keeps drive from getting
        // a null sheet.
        ASSERT_TRUE(shown) << "the sheet did not open";
        drive(*sheet);
        // After an accepted OK or a Cancel the sheet is no longer modal and mustn't be ended
        // twice. When a failed ASSERT made drive return early, this cancel is what lets open()
        // return.
        if (sheet->IsModal())
            sheet->EndModal(wxID_CANCEL);
    });
    open();
    // Catches an open() that came back without any event loop having run the callback, in which
    // case none of drive's checks took place.
    EXPECT_TRUE(ran);
}

// A click on the ribbon's button of id, as the button bar reports it.
void ClickRibbon(RunningProgram& program, int id)
{
    // Two ids are in play: the command's id finds the bar, and the toolkit's id made from it names
    // the button in the event.
    wxRibbonButtonBar* bar = BarOf(program.Frame().RibbonBar(), id);
    ASSERT_TRUE(bar) << id;
    const int button = ToolkitIdOf(static_cast<CommandId>(id));
    wxRibbonButtonBarEvent click(wxEVT_RIBBONBUTTONBAR_CLICKED, button, bar, bar->GetItemById(button));
    click.SetEventObject(bar);
    // ProcessEvent runs the handler before it returns. For a command that opens a modal sheet,
    // this call therefore lasts as long as the sheet, which is what WithSheet expects of open().
    bar->GetEventHandler()->ProcessEvent(click);
}

// FindWindow searches all levels below the window it is called on, so the sheet itself can be
// passed although the controls sit on its pages.
template <class W>
W& ControlOf(wxWindow& sheet, int32_t id)
{
    auto* control = dynamic_cast<W*>(sheet.FindWindow(id));
    EXPECT_TRUE(control) << id;
    return *control;
}

// Sends the button's event without the pointer. The handler has finished when this returns, so a
// caller can test at once whether the sheet is still modal. The id must belong to a window below
// sheet.
void Press(wxWindow& sheet, int id)
{
    wxWindow& button = *sheet.FindWindow(id);
    wxCommandEvent press(wxEVT_BUTTON, id);
    press.SetEventObject(&button);
    button.GetEventHandler()->ProcessEvent(press);
}

// SetValue changes the box without sending an event, so the event is sent by hand. The value is
// set first, so that a handler reading the box finds the new state.
void Click(wxCheckBox& box, bool checked)
{
    box.SetValue(checked);
    wxCommandEvent click(wxEVT_CHECKBOX, box.GetId());
    click.SetEventObject(&box);
    click.SetInt(checked ? 1 : 0);
    box.GetEventHandler()->ProcessEvent(click);
}

// As with a check box, SetSelection sends no event of its own. The index counts from 0, so 2
// chooses the third entry.
void Choose(wxChoice& choice, int index)
{
    choice.SetSelection(index);
    wxCommandEvent chosen(wxEVT_CHOICE, choice.GetId());
    chosen.SetEventObject(&choice);
    chosen.SetInt(index);
    choice.GetEventHandler()->ProcessEvent(chosen);
}

// Typing: the edit's text event carries the new text.
void Type(wxTextCtrl& edit, const char* text) { edit.SetValue(wxString::FromUTF8(text)); }

// The page's controls in the layout's order, with its ids and texts.
void ExpectLayout(wxWindow& page, SheetPage kind)
{
    const PageLayout& layout = LayoutOf(kind);
    const wxWindowList& children = page.GetChildren();
    // The counts must agree before the loop, which indexes the layout by the child's position.
    ASSERT_EQ(children.size(), layout.controls.size());
    size_t i = 0;
    for (wxWindow* child : children) {
        // The index moves on here, so a failure message below counts from 1: the first child is
        // reported as 1.
        const PageControl& control = layout.controls[i++];
        // A label is checked by its class and text and its id is left out, whereas the other
        // controls are checked by id.
        if (control.kind == ControlKind::Label) {
            auto* label = dynamic_cast<wxStaticText*>(child);
            ASSERT_TRUE(label) << i;
            EXPECT_EQ(Utf8(label->GetLabel()), TextOf(control.textKey));
            continue;
        }
        EXPECT_EQ(child->GetId(), control.id);
        // Among the controls that aren't labels, check boxes alone have their text compared.
        if (auto* box = dynamic_cast<wxCheckBox*>(child)) {
            EXPECT_EQ(Utf8(box->GetLabel()), TextOf(control.textKey));
        }
    }
}

// Asks the queue for its list of file parameters and passes null for the two results not wanted.
// Tests compare the returned pointers: the same pointer means that the queue's list wasn't
// replaced.
ComPtr<ITrimoraParams> FileList(ITrimoraQueue& queue)
{
    ComPtr<ITrimoraParams> list;
    queue.GetFileParams(list.Put(), nullptr, nullptr);
    return list;
}

// The list for files found in folders is separate from the one FileList gets, so a test that
// claims nothing changed has to compare both.
ComPtr<ITrimoraParams> FolderFileList(ITrimoraQueue& queue)
{
    ComPtr<ITrimoraParams> list;
    queue.GetFolderFileParams(list.Put(), nullptr, nullptr, false);
    return list;
}

// The first image record of list, whatever its kind, as the largest kind.
TrimoraParamForImage ImageRecordOf(ITrimoraParams* list)
{
    // Records differ in length and tell it in cbSize. The copy below takes that many bytes, but no
    // more than full holds, so fields that a shorter kind lacks stay zero.
    TrimoraParamForImage full;
    std::memset(static_cast<void*>(&full), 0, sizeof full);
    ITrimoraParam* param = list ? list->FindByType(DataTypeImageCategory, true) : nullptr;
    const TrimoraParam* record = param ? param->GetRecord(DataTypeImageCategory) : nullptr;
    // Without this check a missing record would pass for a real one: the zeroed result has a width
    // of 0, which satisfies a test that the width isn't 800.
    EXPECT_TRUE(record);
    if (record)
        std::memcpy(static_cast<void*>(&full), record, std::min<size_t>(record->cbSize, sizeof full));
    return full;
}

// A file that can't be opened gives an empty string, so a search for text in it finds nothing and
// reports no error.
std::string FileText(const fs::path& path)
{
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Follows one size through its whole way: typed on the page, put on the queue by OK, written to
// the file at close and read back by a second start.
TEST(SettingsSheet, OkOnTheSystemSheetPutsTheImageSizeOnTheQueueAndIntoTheSettingsFile)
{
    {
        RunningProgram program;
        // Held until after the sheet has closed. As long as this reference lives, a new list can't
        // get the old one's address, so comparing the pointers later is sound.
        const ComPtr<ITrimoraParams> before = FileList(program.Queue());
        // Shows that 800 isn't the width at the start, or finding it afterwards would prove
        // nothing.
        EXPECT_NE(ImageRecordOf(before.Get()).NewWidth, 800u);
        WithSheet([&] { ClickRibbon(program, ID_COMMON_SETTINGS); },
                  [&](SettingsSheetDialog& sheet) {
                      EXPECT_EQ(Utf8(sheet.GetTitle()), "システム共通の環境設定");
                      wxBookCtrlBase& book = *sheet.GetBookCtrl();
                      ASSERT_EQ(book.GetPageCount(), 3u);
                      EXPECT_EQ(Utf8(book.GetPageText(0)), "ファイル名変更（簡易）");
                      EXPECT_EQ(Utf8(book.GetPageText(1)), "データ変換設定（詳細）");
                      EXPECT_EQ(Utf8(book.GetPageText(2)), "画像変換設定");
                      ExpectLayout(*book.GetPage(0), SheetPage::FileNames);
                      Screenshot(sheet, "file-names");

                      book.SetSelection(1);
                      // The tab control and the sheet behind it each keep a current page, so the
                      // test checks that the second followed the first.
                      EXPECT_EQ(sheet.Sheet().CurrentPage(), 1u);
                      ExpectLayout(*book.GetPage(1), SheetPage::TargetTypes);
                      auto& list = ControlOf<wxListCtrl>(sheet, kConversionList);
                      const std::vector<TargetTypeSettingsPage::Row>& rows = sheet.Sheet().TargetTypes()->Rows();
                      ASSERT_EQ(static_cast<size_t>(list.GetItemCount()), rows.size());
                      // With no rows the loop below would check nothing and still pass.
                      ASSERT_FALSE(rows.empty());
                      for (size_t i = 0; i < rows.size(); ++i) {
                          EXPECT_EQ(Utf8(list.GetItemText(static_cast<long>(i), 0)), rows[i].targetText);
                          EXPECT_EQ(Utf8(list.GetItemText(static_cast<long>(i), 1)), rows[i].newText);
                          EXPECT_EQ(list.IsItemChecked(static_cast<long>(i)), rows[i].checked) << i;
                      }
                      wxListItem header;
                      // GetColumn fills in the fields named by the mask, so the text has to be
                      // asked for before the call.
                      header.SetMask(wxLIST_MASK_TEXT);
                      ASSERT_TRUE(list.GetColumn(0, header));
                      EXPECT_EQ(Utf8(header.GetText()), "変換対象のデータ種別");
                      Screenshot(sheet, "target-types");

                      book.SetSelection(2);
                      EXPECT_EQ(sheet.Sheet().CurrentPage(), 2u);
                      ExpectLayout(*book.GetPage(2), SheetPage::Images);
                      Type(ControlOf<wxTextCtrl>(sheet, kWidth), "800");
                      Type(ControlOf<wxTextCtrl>(sheet, kHeight), "600");
                      // Neither box was clicked. The text events sent by the two edits are what
                      // must have checked them.
                      EXPECT_TRUE(ControlOf<wxCheckBox>(sheet, kResize).GetValue())
                          << "a typed size checks the resize box";
                      EXPECT_TRUE(ControlOf<wxCheckBox>(sheet, kEnterSize).GetValue());
                      Screenshot(sheet, "images");
                      Press(sheet, wxID_OK);
                      // Shows that OK was accepted: a page that refuses its values would have kept
                      // the sheet modal.
                      EXPECT_FALSE(sheet.IsModal());
                  });
        const ComPtr<ITrimoraParams> after = FileList(program.Queue());
        EXPECT_NE(after.Get(), before.Get());
        const TrimoraParamForImage image = ImageRecordOf(after.Get());
        EXPECT_EQ(image.NewWidth, 800u);
        EXPECT_EQ(image.NewHeight, 600u);
        EXPECT_NE(image.Flags & ParamFlagTargetSize, 0u);
        program.Close();
    }
    // Read after the first program has closed. This search shows merely that the digits are in the
    // file; the second start below checks the exact fields.
    EXPECT_NE(FileText(SettingsPath()).find("800"), std::string::npos);
    RunningProgram again;
    // The list is a temporary that is released at the end of this statement. ImageRecordOf returns
    // a copy, so the image stays valid.
    const TrimoraParamForImage image = ImageRecordOf(FileList(again.Queue()).Get());
    EXPECT_EQ(image.NewWidth, 800u);
    EXPECT_EQ(image.NewHeight, 600u);
}

// Uses pointer identity throughout: a list or pair the sheet didn't apply must be the same object
// as before, not just an equal one.
TEST(SettingsSheet, CancelChangesNothingAndOkAppliesNoPageThatWasNeverShown)
{
    RunningProgram program;
    const ComPtr<ITrimoraParams> list = FileList(program.Queue());
    const ComPtr<ITrimoraParams> folderFiles = FolderFileList(program.Queue());
    ComPtr<ITrimoraFileNameChanges> pair;
    program.Queue().GetFileParams(nullptr, pair.Put(), nullptr);

    WithSheet([&] { program.Command(ID_COMMON_SETTINGS); },
              [&](SettingsSheetDialog& sheet) {
                  Type(ControlOf<wxTextCtrl>(sheet, kPrefix), "前_");
                  EXPECT_TRUE(ControlOf<wxCheckBox>(sheet, kUsePrefix).GetValue()) << "a typed prefix checks its box";
                  sheet.GetBookCtrl()->SetSelection(2);
                  Type(ControlOf<wxTextCtrl>(sheet, kWidth), "20000");
                  // A size out of range keeps the page, whether another tab or OK is chosen.
                  std::string message;
                  // The hook answers the message box that the code inside brings up and keeps its
                  // text. Pumping the loop within the hook leaves time for a box that is raised by
                  // a later event.
                  wxTEST_DIALOG(
                      {
                          sheet.GetBookCtrl()->SetSelection(0);
                          PumpFor(200ms);
                      },
                      AnswerMessage(&message, wxID_OK));
                  EXPECT_EQ(message, TextOf("images_size_out_of_range"));
                  // The refused change must leave both sides on the third page, the sheet's own
                  // page number and the selected tab, or they would disagree about which page is
                  // open.
                  EXPECT_EQ(sheet.Sheet().CurrentPage(), 2u);
                  EXPECT_EQ(sheet.GetBookCtrl()->GetSelection(), 2);
                  // Emptied so that the second comparison can't pass on the text left from the
                  // first box.
                  message.clear();
                  wxTEST_DIALOG(
                      {
                          Press(sheet, wxID_OK);
                          PumpFor(200ms);
                      },
                      AnswerMessage(&message, wxID_OK));
                  EXPECT_EQ(message, TextOf("images_size_out_of_range"));
                  EXPECT_TRUE(sheet.IsModal());
                  Screenshot(sheet, "out-of-range");
                  // The width is still 20000 here, so this also shows that Cancel closes the sheet
                  // in spite of a value that OK refuses.
                  Press(sheet, wxID_CANCEL);
              });
    // The prefix typed on the first page was valid and that page had been left for another, yet it
    // mustn't have reached the queue either.
    EXPECT_EQ(FileList(program.Queue()).Get(), list.Get());
    ComPtr<ITrimoraFileNameChanges> pairNow;
    program.Queue().GetFileParams(nullptr, pairNow.Put(), nullptr);
    EXPECT_EQ(pairNow.Get(), pair.Get());

    // OK on the first page: the target-type page, never shown, would have emptied the lists.
    WithSheet([&] { program.Command(ID_COMMON_SETTINGS); }, [&](SettingsSheetDialog& sheet) { Press(sheet, wxID_OK); });
    EXPECT_EQ(FileList(program.Queue()).Get(), list.Get());
    EXPECT_EQ(FolderFileList(program.Queue()).Get(), folderFiles.Get());
}

// Every label of window and below, buttons and texts as shown.
void CollectLabels(wxWindow& window, std::vector<std::string>& labels)
{
    // Goes depth first, a window before its children, and leaves out empty labels. Hidden children
    // are visited as well.
    if (!window.GetLabel().empty())
        labels.push_back(Utf8(window.GetLabel()));
    for (wxWindow* child : window.GetChildren())
        CollectLabels(*child, labels);
}

TEST(SettingsSheet, EveryPageOfTheSheetSpeaksJapaneseAlsoOnItsBrowseButtons)
{
    RunningProgram program;
    WithSheet([&] { program.Command(ID_COMMON_SETTINGS); },
              [&](SettingsSheetDialog& sheet) {
                  for (size_t page = 0; page < sheet.GetBookCtrl()->GetPageCount(); ++page) {
                      sheet.GetBookCtrl()->SetSelection(page);
                      PumpFor(200ms);
                      std::vector<std::string> labels;
                      // Starts at the sheet, so labels of pages not selected are collected too.
                      // The page number in a failure message is the selected page, not necessarily
                      // the one holding the label.
                      CollectLabels(sheet, labels);
                      for (const std::string& label : labels)
                          EXPECT_EQ(label.find("Browse"), std::string::npos) << page << ": " << label;
                  }
                  sheet.GetBookCtrl()->SetSelection(0);
                  PumpFor(200ms);
                  // The loop above would also accept a button with no text, so the two folder
                  // buttons are checked for the exact wording.
                  for (int32_t id : {kOriginalFolder, kOutputFolder})
                      EXPECT_EQ(Utf8(ControlOf<wxDirPickerCtrl>(sheet, id).GetPickerCtrl()->GetLabel()), "参照...");
                  Screenshot(sheet, "browse-buttons");
              });
}

TEST(SettingsSheet, TheMailSheetSwitchesTheAddinOnAndOffInTheRegistryAndSavesTheQuality)
{
    const fs::path folder = fs::path(SettingsPath()).parent_path();
    // The add-in's registration is read from this file beside the settings, so the test can look
    // at it as text.
    const fs::path registry = folder / "registry" / "HKCU.reg";
    const std::string key = "PdfTrimoraOutlookAddin.Connect";
    RunningProgram program;
    WithSheet([&] { ClickRibbon(program, ID_OUTLOOKADDIN_SETTINGS); },
              [&](SettingsSheetDialog& sheet) {
                  EXPECT_EQ(Utf8(sheet.GetTitle()), "Outlookアドインの設定");
                  EXPECT_EQ(Utf8(sheet.GetBookCtrl()->GetPageText(0)), "Outlookアドイン設定");
                  ExpectLayout(*sheet.GetBookCtrl()->GetPage(0), SheetPage::Addin);
                  auto& use = ControlOf<wxCheckBox>(sheet, kUseAddin);
                  auto& quality = ControlOf<wxChoice>(sheet, kAddinQuality);
                  // The add-in must be off at the start, or the registration found later wouldn't
                  // show that this sheet made it.
                  EXPECT_FALSE(use.GetValue());
                  ASSERT_EQ(quality.GetCount(), 4u);
                  EXPECT_EQ(Utf8(quality.GetStringSelection()), "高圧縮");
                  Click(use, true);
                  Choose(quality, 2);
                  Screenshot(sheet, "addin");
                  Press(sheet, wxID_OK);
              });
    // S_OK and S_FALSE are both success codes, so on and off can be told apart only by comparing
    // the exact value.
    EXPECT_EQ(GetTrimoraEnvironment()->IsMailAddinEnabled(), S_OK);
    const std::string registered = FileText(registry);
    EXPECT_NE(registered.find(key), std::string::npos) << registered;
    EXPECT_NE(registered.find("LoadBehavior"), std::string::npos) << registered;
    {
        // Loads into a new queue, not the program's, so the value found must come from the saved
        // mail settings.
        ComPtr<ITrimoraQueue> saved;
        ASSERT_EQ(CreateTrimoraQueue(saved.Put()), S_OK);
        ASSERT_EQ(GetTrimoraEnvironment()->LoadMailSettings(saved.Get(), false), S_OK);
        const ComPtr<ITrimoraParams> list = FileList(*saved.Get());
        ASSERT_TRUE(list && list->FindByType(0, false));
        // Follows the choice made above: index 2 is the entry 標準, and that is stored as a quality
        // of 80.
        EXPECT_EQ(list->FindByType(0, false)->GetRecord(0)->NewQuality, 80u) << "標準";
    }

    WithSheet([&] { program.Command(ID_OUTLOOKADDIN_SETTINGS); },
              [&](SettingsSheetDialog& sheet) {
                  auto& use = ControlOf<wxCheckBox>(sheet, kUseAddin);
                  // The second opening has to show what the first one stored, the box checked and
                  // the same quality selected, before the add-in is switched off again.
                  EXPECT_TRUE(use.GetValue());
                  EXPECT_EQ(Utf8(ControlOf<wxChoice>(sheet, kAddinQuality).GetStringSelection()), "標準");
                  Click(use, false);
                  Press(sheet, wxID_OK);
              });
    EXPECT_EQ(GetTrimoraEnvironment()->IsMailAddinEnabled(), S_FALSE);
    EXPECT_EQ(FileText(registry).find(key), std::string::npos);
}

TEST(SettingsSheet, AMailSettingsFileThatCannotBeReadIsKeptBesideBeforeTheSheetWritesANewOne)
{
    const fs::path mail = fs::path(SettingsPath()).parent_path() / "TrimoraSettingsForMail.xml";
    // The program hasn't started yet, so the folder may not exist.
    fs::create_directories(mail.parent_path());
    // The text stops inside a start tag, before its closing bracket, so it isn't well-formed XML.
    const std::string unreadable = "<TrimoraSettings><TrimoraQueue ClassName=\"TrimoraQueue\"";
    // The stream is a temporary and closes at the end of this statement, so the bytes are in the
    // file before the program starts.
    std::ofstream(mail, std::ios::binary) << unreadable;
    RunningProgram program;
    WithSheet([&] { ClickRibbon(program, ID_OUTLOOKADDIN_SETTINGS); },
              [&](SettingsSheetDialog& sheet) { Press(sheet, wxID_OK); });
    std::vector<fs::path> kept;
    for (const fs::directory_entry& entry : fs::directory_iterator(mail.parent_path()))
        if (entry.path().filename().string().starts_with("TrimoraSettingsForMail.xml.unreadable-"))
            kept.push_back(entry.path());
    // Exactly one: none would mean the old content was lost. It has to be an ASSERT because
    // front() is used below.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(FileText(kept.front()), unreadable) << "kept byte for byte";
    ComPtr<ITrimoraQueue> saved;
    ASSERT_EQ(CreateTrimoraQueue(saved.Put()), S_OK);
    EXPECT_EQ(GetTrimoraEnvironment()->LoadMailSettings(saved.Get(), false), S_OK) << "a new file that loads";
    EXPECT_TRUE(program.Frame().LogPaneShown());
    // The pane's text takes the lines once it is laid out on the screen.
    auto log = [&] { return Utf8(program.Frame().Log().Text().GetValue()); };
    // The pane is read anew on each try, and the whole path of the kept file is looked for, so the
    // user can find it.
    EXPECT_TRUE(PumpUntil([&] { return log().find(kept.front().string()) != std::string::npos; }, 60s)) << log();
    Screenshot(program.Frame(), "mail-file-kept");
}

TEST(SettingsSheet, TheItemSheetGivesTheMarkedRowItsOwnRulesAndLeavesTheQueuesAlone)
{
    const fs::path photo = FilesFolder() / "個別.jpg";
    MakeJpeg(photo);
    RunningProgram program;
    MainView& view = program.Frame().View();
    const std::u16string path = EngineText(photo);
    // One path goes in and one must be reported as added, since the rest of the test works on row
    // 0.
    ASSERT_EQ(view.AddPaths(std::span(&path, 1)), 1);
    // The first argument pair is the state wanted and the second the mask of states to change, so
    // the row becomes both selected and focused.
    view.Targets().SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    ComPtr<ITrimoraFileNameChanges> queuePair;
    program.Queue().GetFileParams(nullptr, queuePair.Put(), nullptr);

    WithSheet([&] { program.Command(ID_ITEM_SETTINGS); },
              [&](SettingsSheetDialog& sheet) {
                  EXPECT_EQ(Utf8(sheet.GetTitle()), "項目の個別設定");
                  Type(ControlOf<wxTextCtrl>(sheet, kPrefix), "own_");
                  Press(sheet, wxID_OK);
              });
    ComPtr<ITrimoraItem> item = view.Targets().ItemAt(0);
    // The item must have a name-change pair of its own before the chain of calls below goes
    // through it.
    ASSERT_TRUE(item && item->GetFileNameChanges());
    const char16_t* prefix = item->GetFileNameChanges()->GetOutputNameChange()->GetPrefix();
    // A null prefix is turned into an empty string first, because a std::u16string can't be built
    // from a null pointer.
    EXPECT_EQ(std::u16string(prefix ? prefix : u""), u"own_");
    ComPtr<ITrimoraFileNameChanges> queuePairNow;
    program.Queue().GetFileParams(nullptr, queuePairNow.Put(), nullptr);
    // The queue still holds the same pair object, so the prefix went to the item alone.
    EXPECT_EQ(queuePairNow.Get(), queuePair.Get());
}

}  // namespace
