// The program's window as a person uses it: files dropped, added and pasted, processed by the
// real worker into the report and the log, stopped, closed while busy and started again.
#include <sys/stat.h>

#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/testing.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <fstream>
#include <set>
#include <string>
#include <system_error>

#include "app/core/main_frame/command_table.h"
#include "app/core/main_frame/item_facts.h"
#include "app/core/main_view/list_texts.h"
#include "app/wx/caption_bar.h"
#include "app/wx/drop_target.h"
#include "app/wx/log_pane.h"
#include "app/wx/main_view.h"
#include "app/wx/payload_formats.h"
#include "app/wx/properties_pane.h"
#include "app/wx/status_bar.h"
#include "corpus/support/tool_run.h"
#include "gui/desktop_tools.h"
#include "gui/gui_harness.h"
#include "trimora/program_support.h"

namespace {

using namespace guitest;
using namespace trimora_app;
namespace fs = std::filesystem;

// The returned drag result tells the caller how the list was taken: tests here expect wxDragNone
// for a refused drop and wxDragCopy for one that added rows. Pass false for overTargets to let go
// of the files outside the target list.
wxDragResult Drop(RunningProgram& program, const std::string& uriList, bool overTargets = true)
{
    return DropUriList(program.Frame(), uriList, overTargets);
}

// The mask is a union of status bits, so one call can add up several states. The counts are taken
// anew at each call, which lets the tests poll this inside PumpUntil.
int32_t CountOf(RunningProgram& program, DWORD mask) { return CountStatuses(program.Queue()).Count(mask); }

// Both halves are needed. Just after the start command the worker may not run yet, and the items
// still ready keep this false until it has gone through them. After a stop some items stay ready,
// so this would not become true; tests that stop the queue wait for IsRunning alone. Failed items
// count as finished, and an empty idle queue is finished too.
bool QueueFinished(RunningProgram& program)
{
    return !program.Queue().IsRunning() && CountOf(program, StatusReady | StatusProcessing | StatusStopping) == 0;
}

// The names in the settings file's folder but the settings file's own; none while there is no folder.
std::set<std::string> EntriesBesideSettings()
{
    const fs::path settings = SettingsPath();
    // A set, so that two snapshots compare equal whatever order the folder is listed in.
    std::set<std::string> names;
    std::error_code error;
    // With the error code given, opening a folder that does not exist yields an empty range
    // instead of throwing, hence the empty result on a first run.
    for (const fs::directory_entry& entry : fs::directory_iterator(settings.parent_path(), error))
        if (entry.path().filename() != settings.filename())
            names.insert(entry.path().filename().string());
    return names;
}

// The fixture holds no state, just shorthands. Each test starts its own RunningProgram, and a test
// of what survives a restart starts several, one after the other.
class MainWindow : public testing::Test {
protected:
    static std::string UriList(const std::vector<fs::path>& paths) { return UriListOf(paths); }
    // Rows and columns count from 0, and the text comes back as UTF-8 so that it compares with the
    // plain literals in the tests.
    static std::string ListText(ItemList& list, long row, int column) { return Utf8(list.GetItemText(row, column)); }
};

// The darkest pixel (0 black .. 255 white) of a large button's image as the screen shows it.
int DarkestOfButtonImage(MainFrame& frame, int id, const std::string& name)
{
    // The bar that holds the button is looked up first, since the button's rectangle is relative
    // to that bar. Without such a bar the result is -1, which fails a check for a minimum
    // brightness.
    wxRibbonButtonBar* bar = BarOf(frame.RibbonBar(), id);
    if (!bar)
        return -1;
    const wxRect button = bar->GetItemRect(ToolkitIdOf(static_cast<CommandId>(id)));
    // The 32-pixel image sits centred at the top of the button, above its label.
    const wxPoint corner = bar->ClientToScreen(wxPoint(button.x + button.width / 2 - 16, button.y + 2));
    const wxImage image = CaptureArea(wxRect(corner, wxSize(32, 32)), name);
    int darkest = 255;
    const unsigned char* rgb = image.GetData();
    // The weights add up to 1000, so the result stays within 0 to 255: white gives 255, and pure
    // red gives 255 * 299 / 1000 = 76. A single dark pixel decides the result, so a button drawn
    // in full strength shows up even if the rest of its image is pale.
    for (int i = 0; image.IsOk() && i < image.GetWidth() * image.GetHeight(); ++i)
        darkest = std::min(darkest, (rgb[3 * i] * 299 + rgb[3 * i + 1] * 587 + rgb[3 * i + 2] * 114) / 1000);
    return darkest;
}

// How many pixels of the status bar's first field, right of its text, differ from the field's own
// background: a text that was there before and was not painted over.
int LeftoverPixels(MainFrame& frame, const std::string& name)
{
    StatusBar& status = frame.Status();
    wxRect field;
    status.GetFieldRect(0, field);
    // The 12 pixels past the measured width keep the current text's own last glyph out of the
    // captured rest of the field.
    const int textEnd = status.GetTextExtent(status.StateText()).x + 12;
    const wxRect rest(status.ClientToScreen(wxPoint(textEnd, 0)),
                      wxSize(field.GetRight() - textEnd, status.GetSize().y));
    const wxImage image = CaptureArea(rest, name);
    // A failed capture gives -1, which cannot be mistaken for the 0 of a field without leftovers.
    if (!image.IsOk())
        return -1;
    const unsigned char* rgb = image.GetData();
    const size_t pixels = static_cast<size_t>(image.GetWidth()) * static_cast<size_t>(image.GetHeight());
    // This is a byte offset, not a pixel number: in a capture 200 pixels wide it is 3 * 100 = 300,
    // the red byte of pixel 100. The reference pixel has to be plain background; it lies in the
    // top row, where leftover glyphs are least likely to reach.
    const size_t background = 3 * static_cast<size_t>(image.GetWidth() / 2);  // the first row's middle
    int differing = 0;
    // A pixel counts once, however many of its channels differ; the break sees to that. The
    // tolerance of 40 lets slight shading pass: against a background channel of 240, a value of
    // 200 is still background and 199 is not.
    for (size_t i = 0; i < pixels; ++i)
        for (size_t c = 0; c < 3; ++c)
            if (std::abs(int{rgb[3 * i + c]} - int{rgb[background + c]}) > 40) {
                ++differing;
                break;
            }
    return differing;
}

TEST_F(MainWindow, StartsEmptyWithTheTitleTheHintAndTheDefaultQuality)
{
    RunningProgram program;
    MainFrame& frame = program.Frame();
    EXPECT_EQ(Utf8(frame.GetTitle()), "PDFトリモラ");
    EXPECT_TRUE(frame.View().HintShown());
    EXPECT_EQ(Utf8(frame.Quality().GetStringSelection()), "高圧縮");
    EXPECT_EQ(frame.Quality().GetCount(), 4u);
    EXPECT_EQ(Utf8(frame.Status().StateText()), "ファイル/フォルダを追加できます");
    EXPECT_FALSE(frame.Status().ProgressShown());
    // With no rows there is nothing to start, cut or delete, so these commands are off, while
    // adding files has to stay possible.
    EXPECT_FALSE(frame.StateOf(ID_QUEUE_START).enabled);
    EXPECT_FALSE(frame.StateOf(ID_EDIT_CUT).enabled);
    EXPECT_FALSE(frame.StateOf(ID_ITEM_DELETE).enabled);
    EXPECT_TRUE(frame.StateOf(ID_ITEM_FILE_ADD).enabled);
    EXPECT_EQ(frame.StateOf(ID_VIEW_APPLOOK_OFF_2007_BLUE), (CommandState{true, true}));
    EXPECT_EQ(frame.View().Targets().GetColumnCount(), 6);
    EXPECT_EQ(frame.View().Report().GetColumnCount(), 5);
    wxListItem header;
    // GetColumn fills in just the parts named in the mask; without the text flag the header text
    // would come back empty.
    header.SetMask(wxLIST_MASK_TEXT);
    ASSERT_TRUE(frame.View().Targets().GetColumn(3, header));
    EXPECT_EQ(Utf8(header.GetText()), "トリモ率");
    // Disabled buttons look disabled, dark images too; the state text fits its field.
    for (const int id : {ID_EDIT_SELECT_ALL, ID_ITEM_DELETE, ID_EDIT_PASTE})
        EXPECT_GT(DarkestOfButtonImage(frame, id, "disabled-" + std::to_string(id)), 90) << id;
    wxRect field;
    ASSERT_TRUE(frame.Status().GetFieldRect(0, field));
    // A field lower than the text's height would cut the glyphs off.
    EXPECT_GE(field.height, frame.Status().GetTextExtent(frame.Status().StateText()).y);
    Screenshot(frame, "start");
}

TEST_F(MainWindow, TheStatusBarShowsTheHoveredButtonsPrompt)
{
    RunningProgram program;
    MainFrame& frame = program.Frame();
    wxRibbonButtonBar* bar = BarOf(frame.RibbonBar(), ID_QUEUE_START);
    ASSERT_TRUE(bar);
    const wxRect button = bar->GetItemRect(ToolkitIdOf(ID_QUEUE_START));
    wxUIActionSimulator pointer;
    // The pointer goes to the button's middle in screen coordinates. The prompt follows from the
    // toolkit's own hover events, which need the event loop, so the text is polled below rather
    // than read at once.
    pointer.MouseMove(bar->ClientToScreen(button.GetPosition() + button.GetSize() / 2));
    EXPECT_TRUE(PumpUntil(
        [&] {
            return Utf8(frame.Status().StateText()) == "指定されているファイル、フォルダを直ちにトリモラ処理します。";
        },
        10s))
        << Utf8(frame.Status().StateText());
    Screenshot(frame, "prompt");
    // Leaving the button ends the prompt, and the shorter idle text takes its place in the same
    // field.
    pointer.MouseMove(frame.View().GetScreenRect().GetPosition() + wxPoint(200, 200));
    EXPECT_TRUE(PumpUntil([&] { return Utf8(frame.Status().StateText()) == "ファイル/フォルダを追加できます"; }, 10s));
    // The new text can be reported before it is painted; the capture below needs the repaint to
    // have reached the screen.
    PumpFor(200ms);
    EXPECT_EQ(LeftoverPixels(frame, "after-prompt"), 0) << "nothing of the longer prompt is left beside the text";
}

TEST_F(MainWindow, APromptEndsWithTheSheetItsButtonOpened)
{
    RunningProgram program;
    MainFrame& frame = program.Frame();
    // The button can be hovered and clicked just while its page is in front. The typed zero picks
    // the overload that takes a page index, since a bare 0 could also mean a null page pointer.
    frame.RibbonBar().SetActivePage(size_t{0});
    PumpFor(200ms);
    wxRibbonButtonBar* bar = BarOf(frame.RibbonBar(), ID_COMMON_SETTINGS);
    ASSERT_TRUE(bar);
    const wxRect button = bar->GetItemRect(ToolkitIdOf(ID_COMMON_SETTINGS));
    wxUIActionSimulator person;
    person.MouseMove(bar->ClientToScreen(button.GetPosition() + button.GetSize() / 2));
    ASSERT_TRUE(
        PumpUntil([&] { return Utf8(frame.Status().StateText()) == "システム共通の環境設定を行います。"; }, 10s))
        << Utf8(frame.Status().StateText());

    // The person clicks the button, then the sheet's キャンセル.
    bool cancelled = false;
    // The sheet is modal: the click's handler does not return until the sheet is closed, so code
    // after the click cannot press its button. A timer still fires inside the sheet's own event
    // loop and acts there for the person.
    wxTimer sheetHand;
    sheetHand.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (wxWindow* window : wxTopLevelWindows) {
            auto* sheet = dynamic_cast<wxDialog*>(window);
            // Only a modal dialog with a visible cancel button is taken. Until the sheet is fully
            // up nothing matches, and the next tick looks again.
            wxWindow* cancel = sheet && sheet->IsModal() ? sheet->FindWindow(wxID_CANCEL) : nullptr;
            if (!cancel || !cancel->IsShownOnScreen())
                continue;
            Screenshot(*sheet, "sheet-open");
            // The timer stops before the click, so that a further tick cannot click a second time
            // while the sheet is closing.
            sheetHand.Stop();
            const wxRect rect = cancel->GetScreenRect();
            wxUIActionSimulator().MouseMove(rect.GetPosition() + rect.GetSize() / 2);
            wxUIActionSimulator().MouseClick();
            cancelled = true;
            return;
        }
    });
    sheetHand.Start(200);
    // The pointer still rests on the button from the hover above, so a click without a move is
    // enough. The timer has to be running by now, because the sheet blocks once it opens.
    person.MouseClick();
    ASSERT_TRUE(PumpUntil([&] { return cancelled; }, 20s));
    // While the sheet was open the pointer left the button for the cancel button, so the prompt
    // has to be gone without a further move over the ribbon.
    EXPECT_TRUE(PumpUntil([&] { return Utf8(frame.Status().StateText()) == "ファイル/フォルダを追加できます"; }, 5s))
        << Utf8(frame.Status().StateText());
    Screenshot(frame, "after-sheet");
}

TEST_F(MainWindow, DroppedFilesWithJapaneseNamesAreSlimmedIntoTheReportAndTheLog)
{
    const fs::path report = FilesFolder() / "報告 書#1.jpg";
    const fs::path percent = FilesFolder() / "写真 100%.jpg";
    MakeJpeg(report);
    MakeJpeg(percent);
    const fs::path text = FilesFolder() / "メモ.txt";
    // The temporary stream is closed at the end of this statement, so the file is complete on disk
    // before it is dropped.
    std::ofstream(text) << "not an image";
    RunningProgram program;
    MainFrame& frame = program.Frame();
    MainView& view = frame.View();

    // The two refused drops come first, so that the row count after the accepted one also shows
    // that they added nothing.
    EXPECT_EQ(Drop(program, UriList({report}), false), wxDragNone) << "outside the target list";
    view.SelectTab(ActiveTab::Report);
    EXPECT_EQ(Drop(program, UriList({report})), wxDragNone) << "the report tab is in front";
    view.SelectTab(ActiveTab::Targets);
    // The list mixes a comment line, two photos, a text file, the first photo again and a relative
    // name. Out of these, two rows remain. Refused entries do not refuse the whole drop: it still
    // reports a copy.
    EXPECT_EQ(Drop(program, "# comment\r\n" + UriList({report, percent, text, report}) + "relative/name.jpg\r\n"),
              wxDragCopy);
    ASSERT_EQ(view.Targets().GetItemCount(), 2) << "the same file once; text and relative names refused";
    EXPECT_FALSE(view.HintShown());
    EXPECT_EQ(ListText(view.Targets(), 0, 0), "報告 書#1.jpg");
    EXPECT_EQ(ListText(view.Targets(), 1, 0), "写真 100%.jpg");
    EXPECT_EQ(ListText(view.Targets(), 0, 1), FilesFolder().string());
    // Before processing there is no output to compare with, so the rate column holds a
    // placeholder.
    EXPECT_EQ(ListText(view.Targets(), 0, 3), "---");
    EXPECT_TRUE(frame.StateOf(ID_QUEUE_START).enabled);
    Screenshot(frame, "dropped");

    program.Command(ID_VIEW_LOG);
    EXPECT_TRUE(frame.LogPaneShown());
    program.Command(ID_QUEUE_START);
    // Both conditions are awaited because the report is a view of its own: the rows read below
    // must have arrived there, not just the queue come to rest.
    ASSERT_TRUE(PumpUntil([&] { return QueueFinished(program) && view.Report().GetItemCount() == 2; }, 120s));
    EXPECT_TRUE(PumpUntil([&] { return frame.Caption().IsShown(); }, 5s));

    EXPECT_EQ(CountOf(program, StatusDone), 2);
    for (long row = 0; row < 2; ++row) {
        ComPtr<ITrimoraItem> item = view.Report().ItemAt(row);
        ASSERT_TRUE(item);
        std::string outputBytes;
        // The item hands out its output name as the engine's text; it is turned into file system
        // bytes before a path is made of it, so that the Japanese names find their files.
        ASSERT_TRUE(trimora::TextToFsBytes(item->GetOutputFileName(), outputBytes));
        const fs::path output(outputBytes);
        ASSERT_TRUE(fs::exists(output)) << output;
        // The size of the first photo serves as the original size for both rows. This relies on
        // MakeJpeg giving both photos the same size; with differing photos each row would need its
        // own original.
        EXPECT_LT(fs::file_size(output), fs::file_size(report));
        EXPECT_EQ(ListText(view.Report(), row, 2), RateText(static_cast<int64_t>(fs::file_size(report)),
                                                            static_cast<int64_t>(fs::file_size(output)), StatusDone));
        EXPECT_EQ(ListText(view.Report(), row, 3), FormatFileSizeText(static_cast<int64_t>(fs::file_size(report))));
        EXPECT_EQ(ListText(view.Report(), row, 4), FormatFileSizeText(static_cast<int64_t>(fs::file_size(output))));
        // The target list keeps the finished items, and its row is compared with the report item
        // of the same row number.
        EXPECT_EQ(ListText(view.Targets(), row, 2), StatusTextOf(*item.Get()));
    }
    EXPECT_NE(ListText(view.Report(), 0, 2).find('%'), std::string::npos);

    // The buffer is copied before it is searched, so the checks below look at one fixed state of
    // the log.
    const auto& lines = frame.Log().Buffer().Lines();
    const std::vector<std::string> log(lines.begin(), lines.end());
    EXPECT_EQ(log.front(), "処理ログ");
    EXPECT_NE(std::find(log.begin(), log.end(), "ファイルの処理が完了しました [File:報告 書#1.jpg]"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "ファイルの処理が完了しました [File:写真 100%.jpg]"), log.end());
    EXPECT_EQ(log.back(), "すべてのファイルの処理が完了しました");
    EXPECT_EQ(Utf8(frame.Caption().Text()), "すべてのファイルの処理が完了しました");
    EXPECT_FALSE(frame.Status().ProgressShown());
    EXPECT_EQ(Utf8(frame.Status().StateText()), "ファイル/フォルダを追加できます");
    view.SelectTab(ActiveTab::Report);
    Screenshot(frame, "done");

    program.Command(ID_CAPTION_HIDE);
    EXPECT_FALSE(frame.Caption().IsShown());
}

TEST_F(MainWindow, TheAddFilesCommandAddsTheChosenFile)
{
    const fs::path photo = FilesFolder() / "追加.jpg";
    MakeJpeg(photo);
    RunningProgram program;
    // wxTEST_DIALOG catches the modal dialog and answers it with the given path, so no chooser
    // appears on the screen. It also fails the test if the command opens no file dialog.
    wxTEST_DIALOG(program.Command(ID_ITEM_FILE_ADD), wxExpectModal<wxFileDialog>(wxString::FromUTF8(photo.string())));
    ASSERT_EQ(program.Frame().View().Targets().GetItemCount(), 1);
    EXPECT_EQ(ListText(program.Frame().View().Targets(), 0, 0), "追加.jpg");
    // The cancelled run comes second, with a row already in the list: the count has to stay 1,
    // neither growing nor falling.
    wxTEST_DIALOG(program.Command(ID_ITEM_FILE_ADD), wxExpectModal<wxFileDialog>(wxString(), wxID_CANCEL));
    EXPECT_EQ(program.Frame().View().Targets().GetItemCount(), 1);
}

TEST_F(MainWindow, TheAddFilesDialogIsTitledInJapanese)
{
    if (SharedGuiTools().empty())
        GTEST_SKIP() << "the shared GUI tools are not beside the project";
    // Declared before the program, the window manager is destroyed after it and so is there for
    // the program's whole life.
    WindowManager windowManager;
    ASSERT_TRUE(windowManager.Running());
    fs::remove(SettingsPath());
    RunningProgram program;
    // Once the chooser is up, the person reads its title and leaves it with Escape.
    std::optional<unsigned long> chooser;
    // The command below blocks in the chooser's modal loop, so the person's part runs from a timer
    // inside that loop.
    wxTimer person;
    person.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        person.Stop();
        // The search may take up to 10 seconds and leaves the optional empty if it fails. Escape
        // is sent in either case, so that a wrong title ends in a failed check and not in a
        // chooser that stays open.
        chooser = FindDialog("追加するファイルを指定します", 10s);
        ScreenshotOfDisplay("file-dialog");
        wxUIActionSimulator().Char(WXK_ESCAPE);
    });
    person.StartOnce(1000);
    program.Command(ID_ITEM_FILE_ADD);
    // The command has returned by now, so the chooser is closed and the timer's handler has stored
    // its result.
    EXPECT_TRUE(chooser.has_value()) << "no dialog of that title";
    EXPECT_EQ(program.Frame().View().Targets().GetItemCount(), 0);
}

TEST_F(MainWindow, TheReportShowsWhatArchivesAndDocumentsHeldBelowTheirOwnPaths)
{
    const fs::path examples = FilesFolder() / "examples";
    const corpus::ToolRun made = corpus::RunTool({TRIMORA_MAKE_EXAMPLES_PATH, examples.string()}, 120s);
    ASSERT_TRUE(made.ExitedWith(0)) << made.Describe();
    const fs::path document = examples / "proposal.docx";
    const fs::path inside = FilesFolder() / "アルバム用.jpg";
    MakeJpeg(inside);
    // The script below writes three entries: the photo under a Japanese name, a PNG that breaks
    // off in its first chunk header, and the photo under a GBK name. The extra field of the last
    // one holds a version byte, the checksum of the raw name and the UTF-8 name. Its length is
    // therefore 5 + 10 = 15 bytes for 风景.jpg, and the checksum ties the field to the raw name.
    const fs::path album = FilesFolder() / "アルバム.zip";
    // 风景.jpg as 7-Zip stores it: GBK bytes, the UTF-8 name in a Unicode path field.
    const corpus::ToolRun zipped = corpus::RunTool(
        {"/usr/bin/python3", "-c",
         "import struct, sys, zipfile, zlib\n"
         "class Raw(zipfile.ZipInfo):\n"
         "    def _encodeFilenameFlags(self):\n"
         "        return self.raw, self.flag_bits\n"
         "scenery = Raw('scenery.jpg')\n"
         "scenery.raw, name = '风景.jpg'.encode('gbk'), '风景.jpg'.encode()\n"
         "scenery.extra = struct.pack('<HHBI', 0x7075, 5 + len(name), 1, zlib.crc32(scenery.raw)) + name\n"
         "scenery.compress_type = zipfile.ZIP_DEFLATED\n"
         "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
         "    z.write(sys.argv[2], '写真 一.jpg')\n"
         "    z.writestr('壊れた.png', b'\\x89PNG\\r\\n\\x1a\\n\\0\\0\\0\\rIHDR')\n"
         "    z.writestr(scenery, open(sys.argv[2], 'rb').read())",
         album.string(), inside.string()},
        60s);
    ASSERT_TRUE(zipped.ExitedWith(0)) << zipped.Describe();

    RunningProgram program;
    MainFrame& frame = program.Frame();
    Drop(program, UriList({document, album}));
    program.Command(ID_QUEUE_START);
    // The report's row count is not awaited here, because it depends on how many pictures the
    // generated document holds.
    ASSERT_TRUE(PumpUntil([&] { return QueueFinished(program); }, 120s));
    frame.View().SelectTab(ActiveTab::Report);
    PumpFor(200ms);
    ItemList& report = frame.View().Report();
    // The findings are gathered over all rows and checked after the loop, so the test does not
    // depend on the order in which the containers' entries are reported.
    bool albumEntry = false;
    bool sceneryEntry = false;
    std::string brokenStatus;
    int documentPictures = 0;
    for (long row = 0; row < report.GetItemCount(); ++row) {
        const std::string name = ListText(report, row, 0);
        const std::string folder = ListText(report, row, 1);
        EXPECT_EQ(folder.find("/.trimora-"), std::string::npos) << "no private work folder: " << folder;
        // An entry's folder is the container's own path with an exclamation mark behind it,
        // followed by the folder inside, if there is one: an entry at the top of album.zip has
        // \"album.zip!\", a document's picture \"proposal.docx!/word/media\".
        albumEntry = albumEntry || (name == "写真 一.jpg" && folder == album.string() + "!");
        sceneryEntry = sceneryEntry || (name == "风景.jpg" && folder == album.string() + "!");
        if (name == "壊れた.png")
            brokenStatus = ListText(report, row, 4);
        documentPictures += folder == document.string() + "!/word/media" ? 1 : 0;
    }
    EXPECT_TRUE(albumEntry) << "the archive's entry below the archive";
    EXPECT_TRUE(sceneryEntry) << "an entry under its Unicode path field's name";
    // A picture that cannot be decoded says why, in the words trimora prints, there and in the log.
    EXPECT_EQ(brokenStatus, "失敗 (80004005)：the PNG data is damaged or cut short");
    // The log has to give the same reason as the report's last column, after the file's name.
    const auto& lines = frame.Log().Buffer().Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "処理に失敗しました [File:壊れた.png]：the PNG data is damaged or cut short"),
              lines.end());
    EXPECT_GT(documentPictures, 0) << "the document's pictures below the document";
    report.SetColumnWidth(1, 560);  // as a person widens the column to read the paths
    Screenshot(frame, "report-of-containers");
    report.SetColumnWidth(1, 120);  // and the status column, to read why a file failed
    report.SetColumnWidth(4, 440);
    Screenshot(frame, "report-failure-reason");
}

TEST_F(MainWindow, AFileAlreadySlimShowsNoOutputSizeOfTheCandidateItRefused)
{
    // Coarse JPEG: every candidate is larger than the file or saves too little.
    const fs::path coarse = FilesFolder() / "粗い 写真.jpg";
    // The fixed seed makes the fractal the same picture at each run, so that whether a candidate
    // saves enough does not vary by chance.
    const corpus::ToolRun made = corpus::RunTool(
        {TRIMORA_CONVERT_PATH, "-seed", "3", "-size", "800x600", "plasma:fractal", "-quality", "20", coarse.string()},
        60s);
    ASSERT_TRUE(made.ExitedWith(0)) << made.Describe();
    // A quality left in the settings file would change the candidates, so the program starts from
    // its defaults.
    fs::remove(SettingsPath());
    RunningProgram program;
    MainFrame& frame = program.Frame();
    MainView& view = frame.View();
    ASSERT_EQ(Drop(program, UriList({coarse})), wxDragCopy);
    program.Command(ID_QUEUE_START);
    ASSERT_TRUE(PumpUntil([&] { return QueueFinished(program) && view.Report().GetItemCount() == 1; }, 60s));
    ComPtr<ITrimoraItem> item = view.Targets().ItemAt(0);
    // This is asserted, since the placeholders checked below mean something just for an item that
    // was refused as already slim.
    ASSERT_EQ(item->GetStatus(), StatusAlreadySlimmed);
    EXPECT_FALSE(HasOutput(coarse));
    view.SelectTab(ActiveTab::Report);
    PumpFor(300ms);
    const int64_t original = static_cast<int64_t>(fs::file_size(coarse));
    EXPECT_EQ(ListText(view.Report(), 0, 2), "---");
    EXPECT_EQ(ListText(view.Report(), 0, 3), FormatFileSizeText(original));
    EXPECT_EQ(ListText(view.Report(), 0, 4), "---") << "candidate of " << item->GetOutputFileSize() << " bytes";
    // The properties command works on the selected row, and the report is the tab in front.
    view.Report().SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    program.Command(ID_ITEM_PROPERTIES);
    // FindRow can come back with null, so the pointer is asserted before its value is read.
    const PropertyRow* size = FindRow(frame.Properties().Model().Content(), "ファイル情報", "出力ファイルサイズ");
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->value, "---");
    Screenshot(frame, "already-slim-report");
}

TEST_F(MainWindow, StopWhileAnItemIsProcessingLeavesTheRestReadyAndNoPartialFiles)
{
    // Sixteen photos leave the stop enough work to interrupt; with a few, the worker could be
    // through before the command arrives.
    const std::vector<fs::path> photos = Photos(16);
    RunningProgram program;
    MainFrame& frame = program.Frame();
    Drop(program, UriList(photos));
    program.Command(ID_QUEUE_START);
    ASSERT_TRUE(PumpUntil([&] { return CountOf(program, StatusProcessing) > 0 && frame.Status().ProgressShown(); }));
    EXPECT_TRUE(frame.StateOf(ID_QUEUE_STOP).enabled);
    EXPECT_FALSE(frame.StateOf(ID_ALLITEM_CLEAR).enabled) << "clearing waits for an idle worker";
    Screenshot(frame, "processing");

    program.Command(ID_QUEUE_STOP);
    // Waiting for QueueFinished would time out here, because the stop leaves items ready on
    // purpose.
    ASSERT_TRUE(PumpUntil([&] { return !program.Queue().IsRunning(); }, 60s));
    // The worker has ended, but the window's state text and buttons follow through the event loop.
    PumpFor(200ms);
    EXPECT_EQ(CountOf(program, StatusProcessing | StatusStopping), 0);
    EXPECT_GT(CountOf(program, StatusReady), 0) << "the stop came before the end";
    EXPECT_FALSE(frame.Status().ProgressShown());
    EXPECT_EQ(Utf8(frame.Status().StateText()), "処理を開始できます");
    EXPECT_TRUE(frame.StateOf(ID_QUEUE_START).enabled);

    // Beside the photos only the outputs of finished items.
    const int32_t done = CountOf(program, StatusDone);
    int outputs = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(FilesFolder())) {
        // What is not one of the dropped photos must be an output. With 5 items done exactly 5
        // such files may lie here; a sixth would be a partial file or one of an unfinished item.
        if (std::find(photos.begin(), photos.end(), entry.path()) != photos.end())
            continue;
        ++outputs;
        EXPECT_NE(entry.path().string().find(".jpg"), std::string::npos) << entry.path();
    }
    EXPECT_EQ(outputs, done);
}

// A folder dropped, started and stopped from the ribbon while its first, large photo is slimmed:
// the folder made beside it for the results is not left there empty.
TEST_F(MainWindow, AFolderStoppedBeforeItsFirstResultLeavesNoEmptyOutputFolder)
{
    if (SharedGuiTools().empty())
        GTEST_SKIP() << "the shared GUI tools are not beside the project";
    const fs::path folder = FilesFolder() / "大量写真";
    fs::create_directory(folder);
    // The name puts this photo first in the sorted order, and its size keeps the worker busy long
    // enough for the stop to arrive before any result is written.
    MakeLargeJpeg(folder / "000 大きい.jpg");
    for (int i = 1; i <= 11; ++i)
        MakeJpeg(folder / ("写真 " + std::to_string(i) + ".jpg"));
    const fs::path output = FilesFolder() / "大量写真.trimmed";
    RunningProgram program;
    MainFrame& frame = program.Frame();
    ItemList& targets = frame.View().Targets();
    const std::unique_ptr<ChildProcess> drop = StartDrop(MiddleOf(targets), {folder.string()}, false);
    // The drop comes from a process of its own and needs this program's event loop to answer it,
    // so the wait has to pump events. One row results: the folder counts as a single item, not as
    // its twelve photos.
    ASSERT_TRUE(PumpUntil([&] { return !drop->Running(); }, 60s));
    ASSERT_EQ(targets.GetItemCount(), 1) << drop->Errors();

    ASSERT_TRUE(ClickAt(PointOnRibbonButton(frame.RibbonBar(), ID_QUEUE_START), 1));
    // The stop button is awaited as well as the processing state, since a click on a button still
    // disabled would be lost.
    ASSERT_TRUE(
        PumpUntil([&] { return CountOf(program, StatusProcessing) > 0 && frame.StateOf(ID_QUEUE_STOP).enabled; }, 60s));
    ASSERT_TRUE(ClickAt(PointOnRibbonButton(frame.RibbonBar(), ID_QUEUE_STOP), 1));
    ASSERT_TRUE(PumpUntil(
        [&] { return !program.Queue().IsRunning() && CountOf(program, StatusProcessing | StatusStopping) == 0; }, 60s));
    PumpFor(300ms);
    Screenshot(frame, "folder-stopped");

    const ComPtr<ITrimoraItem> item = targets.ItemAt(0);
    EXPECT_NE(item->GetStatus(), StatusDone) << "the stop came before the folder's end";
    EXPECT_EQ(ListText(targets, 0, 2), StatusTextOf(*item.Get()));
    std::vector<std::string> beside;
    for (const fs::directory_entry& entry : fs::directory_iterator(FilesFolder()))
        beside.push_back(entry.path().filename().string());
    // The whole listing is compared, so a temporary file left beside the folder fails the test
    // just as an empty output folder does.
    EXPECT_EQ(beside, std::vector<std::string>{"大量写真"}) << "no " << output << " is left, empty or not";
    // One large photo and eleven small ones make the 12.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 12) << "the photos stay";
}

TEST_F(MainWindow, CloseWhileProcessingKeepsTheWorkListForTheNextStart)
{
    const std::vector<fs::path> photos = Photos(16);
    // These outlive the inner block, whose end destroys the first program before the second one
    // starts on the same settings file.
    int32_t toDo = 0;
    ino_t firstWrite = 0;
    std::set<std::string> beside;
    {
        RunningProgram program;
        Drop(program, UriList(photos));
        program.Command(ID_QUEUE_START);
        ASSERT_TRUE(PumpUntil([&] { return CountOf(program, StatusProcessing) > 0; }));
        // Taken before the close, the snapshot holds whatever already lies beside the settings
        // file, so a difference afterwards comes from the write on closing.
        beside = EntriesBesideSettings();
        program.Close();
        ASSERT_TRUE(program.Closed());
        // The count is taken after the close, when the interrupted item has its final state.
        // Failed items belong to it: they stay on the work list as well. Finished ones do not come
        // back.
        toDo = CountOf(program, StatusReady | StatusProcessing | StatusStopping | StatusFailed);
        struct stat written {};
        ASSERT_EQ(::stat(SettingsPath().c_str(), &written), 0);
        // The inode number identifies the file itself, not its name, and is compared after the
        // second close.
        firstWrite = written.st_ino;
    }
    ASSERT_GT(toDo, 0);
    // The write on closing leaves no temporary beside the file, whatever its name.
    EXPECT_EQ(EntriesBesideSettings(), beside);

    RunningProgram again;
    EXPECT_EQ(again.Frame().View().Targets().GetItemCount(), toDo);
    // The item the close interrupted comes back as cancelled; the start gives it another try.
    EXPECT_EQ(CountOf(again, StatusReady | StatusFailed), toDo);
    // One item at most was being processed at the close. With 14 to do, 13 or 14 are ready again,
    // and the remaining one may be marked as failed.
    EXPECT_GE(CountOf(again, StatusReady), toDo - 1);
    EXPECT_FALSE(again.Frame().View().HintShown());
    Screenshot(again.Frame(), "restarted");
    again.Command(ID_QUEUE_START);
    ASSERT_TRUE(PumpUntil([&] { return QueueFinished(again); }, 120s));
    EXPECT_EQ(CountOf(again, StatusDone), toDo);
    // A new snapshot, since the second run may have changed the folder before its own close.
    beside = EntriesBesideSettings();
    again.Close();
    struct stat rewritten {};
    ASSERT_EQ(::stat(SettingsPath().c_str(), &rewritten), 0);
    // Writing into the existing file would keep its inode number, while a file renamed over it
    // brings its own.
    EXPECT_NE(rewritten.st_ino, firstWrite) << "the file is replaced by a rename, never rewritten in place";
    EXPECT_EQ(EntriesBesideSettings(), beside);
}

TEST_F(MainWindow, QualityAndLookChosenInTheRibbonComeBackAtTheNextStart)
{
    {
        RunningProgram program;
        wxChoice& quality = program.Frame().Quality();
        quality.SetStringSelection(wxString::FromUTF8("標準"));
        // Selecting an entry from code sends no event, so the choice event a person would cause is
        // built and sent by hand; without it the program would not learn of the new quality.
        wxCommandEvent chosen(wxEVT_CHOICE, quality.GetId());
        chosen.SetEventObject(&quality);
        quality.GetEventHandler()->ProcessEvent(chosen);
        EXPECT_EQ(program.Context().GetCurrentQuality(), 80);
        program.Command(ID_VIEW_APPLOOK_OFF_2007_BLACK);
        EXPECT_EQ(program.Frame().Look(), ID_VIEW_APPLOOK_OFF_2007_BLACK);
        Screenshot(program.Frame(), "black-look");
    }
    {
        RunningProgram program;
        EXPECT_EQ(Utf8(program.Frame().Quality().GetStringSelection()), "標準");
        EXPECT_EQ(program.Frame().StateOf(ID_VIEW_APPLOOK_OFF_2007_BLACK), (CommandState{true, true}));
        // 50 matches none of the four fixed qualities. The next start therefore has to add a fifth
        // entry for it and select that one.
        program.Context().ApplyQuality(50);
    }
    RunningProgram custom;
    EXPECT_EQ(custom.Frame().Quality().GetCount(), 5u);
    EXPECT_EQ(Utf8(custom.Frame().Quality().GetStringSelection()), "カスタム (50)");
}

TEST_F(MainWindow, CopyPasteOpenAndRemoveActOnTheSelectedRows)
{
    std::vector<fs::path> files;
    // The names hold what a URI list has to escape: a blank, a # that would start a fragment, a %
    // that would start an escape, and characters outside ASCII. A slip in copying or pasting
    // changes or loses one of them.
    for (const char* name : {"a b.jpg", "c#d.jpg", "e%f.jpg", "日本語 名.jpg"}) {
        files.push_back(FilesFolder() / name);
        MakeJpeg(files.back());
    }
    RunningProgram program;
    MainView& view = program.Frame().View();
    Drop(program, UriList(files));
    ASSERT_EQ(view.Targets().GetItemCount(), 4);

    program.Command(ID_EDIT_SELECT_ALL);
    EXPECT_EQ(view.Targets().GetSelectedItemCount(), 4);
    program.Command(ID_EDIT_COPY);
    std::string question;
    // Clearing after the copy shows that the clipboard keeps paths of its own and does not lean on
    // rows that are gone.
    wxTEST_DIALOG(program.Command(ID_ALLITEM_CLEAR), AnswerMessage(&question, wxID_YES));
    EXPECT_EQ(question, "トリモラ対象ファイルリスト、トリモラレポートを全てクリアします。\nよろしいですか？");
    ASSERT_EQ(view.Targets().GetItemCount(), 0);
    ASSERT_EQ(program.Queue().GetCount(), 0);

    // The paste button follows the clipboard with a delay, so its state is awaited before the
    // command is sent.
    ASSERT_TRUE(PumpUntil([&] { return program.Frame().StateOf(ID_EDIT_PASTE).enabled; }, 10s));
    program.Command(ID_EDIT_PASTE);
    ASSERT_EQ(view.Targets().GetItemCount(), 4);
    // The pasted rows have to come in the order they were copied in, not just as the same set.
    for (long row = 0; row < 4; ++row)
        EXPECT_EQ(ListText(view.Targets(), row, 0), files[static_cast<size_t>(row)].filename().string());

    // Opening goes to the desktop's opener (a recording stand-in here).
    program.Command(ID_EDIT_SELECT_ALL);
    program.Command(ID_ITEM_OPEN_ORIGINAL);
    std::vector<std::string> opened;
    // The opener runs outside the program, so its record is read again until it holds enough
    // entries.
    EXPECT_TRUE(PumpUntil([&] {
        opened = OpenedByTheDesktop();
        return opened.size() >= files.size();
    }));
    std::vector<std::string> expected;
    for (const fs::path& file : files)
        expected.push_back(file.string());
    // The openings may be recorded in any order, so both lists are sorted before they are
    // compared.
    std::sort(opened.begin(), opened.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(opened, expected);

    // The Delete key in the list.
    view.Targets().SetItemState(-1, 0, wxLIST_STATE_SELECTED);
    view.Targets().SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    // The key event is built by hand and sent straight to the list's handler, so the test does not
    // depend on which window has the focus.
    wxListEvent key(wxEVT_LIST_KEY_DOWN, view.Targets().GetId());
    key.SetEventObject(&view.Targets());
    key.m_code = WXK_DELETE;
    wxTEST_DIALOG(view.Targets().GetEventHandler()->ProcessEvent(key), AnswerMessage(&question, wxID_YES));
    EXPECT_EQ(question, "選択されている 1 件の項目をリストから消去します。\nよろしいですか？");
    EXPECT_EQ(view.Targets().GetItemCount(), 3);
    EXPECT_EQ(program.Queue().GetCount(), 3);
    // Row 1, c#d.jpg, is gone and the third file has moved up into its place. List and queue both
    // hold 3, so the removal reached the queue too.
    EXPECT_EQ(ListText(view.Targets(), 1, 0), "e%f.jpg");
}

}  // namespace
