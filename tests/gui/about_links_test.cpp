// The commands that lead away from the work: the about box, help and the two web pages, which
// go to the desktop's opener (a recording stand-in in this suite).
#include <wx/app.h>
#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include <filesystem>
#include <fstream>

#include "app/core/about/about_box.h"
#include "app/core/about/web_links.h"
#include "app/core/main_frame/command_ids.h"
#include "app/core/strings.h"
#include "app/wx/about_box.h"
#include "app/wx/main_view.h"
#include "gui/desktop_tools.h"
#include "gui/gui_harness.h"

namespace {

using namespace guitest;
using namespace trimora_app;
namespace fs = std::filesystem;

TEST(AboutAndLinks, TheAboutBoxShowsTheProductAndTheVersionAndClosesWithOk)
{
    RunningProgram program;
    std::string product;
    std::string version;
    std::string caption;
    // Runs inside the box's own modal loop.
    wxTheApp->CallAfter([&] {
        AboutBox* box = nullptr;
        ASSERT_TRUE(PumpUntil([&] {
            for (wxWindow* window : wxTopLevelWindows)
                if (auto* about = dynamic_cast<AboutBox*>(window); about && about->IsShownOnScreen())
                    box = about;
            return box != nullptr;
        }));
        caption = Utf8(box->GetTitle());
        if (auto* label = dynamic_cast<wxStaticText*>(box->FindWindow(kAboutProductLabel)))
            product = Utf8(label->GetLabel());
        if (auto* label = dynamic_cast<wxStaticText*>(box->FindWindow(kAboutVersionLabel)))
            version = Utf8(label->GetLabel());
        Screenshot(*box, "about");
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        ok.SetEventObject(box->FindWindow(wxID_OK));
        box->FindWindow(wxID_OK)->GetEventHandler()->ProcessEvent(ok);
    });
    program.Command(ID_APP_ABOUT);
    EXPECT_EQ(caption, "バージョン情報 - PDFトリモラ");
    EXPECT_EQ(product, "PDFトリモラ");
    EXPECT_EQ(version, "Version 不明") << "a build tree has no installed version";
}

TEST(AboutAndLinks, HelpAndTheWebPagesGoToTheDesktopsOpener)
{
    RunningProgram program;
    program.Command(ID_HELP);
    program.Command(ID_PRODUCT_WEB);
    program.Command(ID_PRODUCT_UPDATE);
    std::vector<std::string> opened;
    ASSERT_TRUE(PumpUntil([&] {
        opened = OpenedByTheDesktop();
        return opened.size() >= 3;
    }));
    const std::string help = (fs::path(TRIMORA_GUI_BINARY_DIR) / "Help" / "index.html").string();
    const std::string update = UpdatePageAddress("不明");
    EXPECT_NE(std::find(opened.begin(), opened.end(), help), opened.end()) << "beside the program";
    EXPECT_NE(std::find(opened.begin(), opened.end(), ProductPageAddress()), opened.end());
    EXPECT_NE(std::find(opened.begin(), opened.end(), update), opened.end());
    EXPECT_TRUE(update.ends_with("version=%E4%B8%8D%E6%98%8E")) << update;
}

// The page the desktop's opener is asked to show after a click into the window and F1.
std::string HelpPageOpenedWithF1(MainFrame& frame)
{
    Click(frame.View().GetScreenRect().GetPosition() + wxPoint(200, 200));
    wxUIActionSimulator().Char(WXK_F1);
    std::vector<std::string> opened;
    EXPECT_TRUE(PumpUntil([&] {
        opened = OpenedByTheDesktop();
        return !opened.empty();
    }));
    return opened.empty() ? std::string() : ReadWholeFile(opened.back());
}

TEST(AboutAndLinks, TheHelpPageThatF1OpensDescribesTheMailAddinTheProgramSwitchesOn)
{
    RunningProgram program;
    MainFrame& frame = program.Frame();
    const std::string page = HelpPageOpenedWithF1(frame);
    EXPECT_EQ(page.find("まだ使えません"), std::string::npos) << "the add-in is usable today";
    for (const std::string_view key : {"addin_settings", "addin_use"})
        EXPECT_NE(page.find(std::string(TextOf(key))), std::string::npos) << "names " << TextOf(key);
}

// The help page says what a second run does with an earlier output, and the program does so: a
// file on its own replaces its earlier output, a folder's run keeps the earlier files of its
// output folder.
TEST(AboutAndLinks, TheHelpPageSaysWhatASecondRunDoesWithAnEarlierOutput)
{
    fs::remove(SettingsPath());
    const fs::path album = FilesFolder() / "旅行";
    fs::create_directories(album);
    MakeJpeg(album / "海.jpg");
    const fs::path single = FilesFolder() / "一枚.jpg";
    MakeJpeg(single);
    RunningProgram program;
    MainFrame& frame = program.Frame();
    const std::string page = HelpPageOpenedWithF1(frame);
    for (const char* words :
         {"新しい出力で置き換えます", "<code>フォルダ名.trimmed</code>", "ファイルの上書きを行いません"})
        EXPECT_NE(page.find(words), std::string::npos) << words;

    const fs::path paths[] = {album, single};
    DropUriList(frame, UriListOf(paths));
    ItemList& targets = frame.View().Targets();
    ASSERT_EQ(targets.GetItemCount(), 2);
    const fs::path singleOutput = FilesFolder() / "一枚.trimmed.jpg";
    const fs::path folderOutput = FilesFolder() / "旅行.trimmed" / "海.jpg";
    auto run = [&] {
        program.Command(ID_QUEUE_START);
        ASSERT_TRUE(PumpUntil([&] { return !program.Queue().IsRunning(); }));
        PumpFor(300ms);
    };
    run();
    ASSERT_TRUE(fs::exists(singleOutput));
    ASSERT_TRUE(fs::exists(folderOutput));
    // Earlier outputs marked so that a replacement shows.
    std::ofstream(singleOutput, std::ios::app) << "earlier";
    std::ofstream(folderOutput, std::ios::app) << "earlier";
    const std::string earlier = ReadWholeFile(folderOutput);

    program.Command(ID_EDIT_SELECT_ALL);
    program.Command(ID_ITEM_REPROCESS);
    run();
    // Its only file kept its earlier output, so the folder slimmed nothing and says why.
    EXPECT_EQ(Utf8(targets.GetItemText(0, 2)),
              "ファイルの上書きを行いません：its only file could not be slimmed: the result's name is taken by an "
              "existing file, which is kept");
    EXPECT_EQ(ReadWholeFile(folderOutput), earlier);
    EXPECT_EQ(Utf8(targets.GetItemText(1, 2)), "処理完了");
    EXPECT_EQ(ReadWholeFile(singleOutput).find("earlier"), std::string::npos) << "the file's output was replaced";
    // The report says so on the folder's file.
    ItemList& report = frame.View().Report();
    bool said = false;
    for (long row = 0; row < report.GetItemCount(); ++row)
        said = said || (Utf8(report.GetItemText(row, 0)) == "海.jpg" &&
                        Utf8(report.GetItemText(row, 4)).starts_with("ファイルの上書きを行いません"));
    EXPECT_TRUE(said);
    frame.View().SelectTab(ActiveTab::Report);
    PumpFor(300ms);
    Screenshot(frame, "second-run");
}

}  // namespace
