// The dialog of a whole send on the screen, driven through the display's XTest with xdotool as a
// user's pointer and keyboard drive it: the rows read the names the attachments are sent under,
// the status column shows the engine's texts whole (one too long for the list, in its row's
// tooltip under the pointer), and Space on a selected row works its check box.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "mail_dialog/attachment_files.h"
#include "mail_gui/connected_addin.h"
#include "mail_gui/mail_gui_harness.h"
#include "mailclient/mail.h"
#include "slimming/support/zip_fixture.h"

using namespace mailguitest;
namespace fs = std::filesystem;

namespace {

constexpr const char* kDonePressSend = "トリモラ処理が完了しました。送信をしてください。";
constexpr int kFileListId = 203;
constexpr int kStatusColumn = 3;

// The middle of the row's name cell, on the screen.
wxPoint NameCellOf(wxListCtrl& list, long row)
{
    wxRect rect;
    EXPECT_TRUE(list.GetItemRect(row, rect));
    return list.ClientToScreen(wxPoint(rect.x + 80, rect.y + rect.height / 2));
}

// The middle of the row's status cell, on the screen.
wxPoint StatusCellOf(wxListCtrl& list, long row)
{
    wxRect rect;
    EXPECT_TRUE(list.GetSubItemRect(row, kStatusColumn, rect));
    return list.ClientToScreen(wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2));
}

std::vector<std::string> RowNames(wxListCtrl& list)
{
    std::vector<std::string> names;
    for (long row = 0; row < list.GetItemCount(); ++row)
        names.push_back(Utf8(list.GetItemText(row, 0)));
    return names;
}

TEST(DialogOnTheScreen, RowsReadTheSentNamesStatusesAreWholeAndSpaceWorksTheCheckBox)
{
    if (!fs::exists(kXdotool))
        GTEST_SKIP() << "needs " << kXdotool;
    const fs::path files = fs::path(std::getenv("HOME")) / "keyboard-files";
    fs::create_directories(files / "second");
    const std::string bitmap =
        std::string(maildialogtest::kConvert) + " -size 96x64 gradient:red-blue '" + (files / "pic.bmp").string() + "'";
    const std::string photo = std::string(maildialogtest::kConvert) + " -size 800x600 xc:gray +noise Random '" +
                              (files / "pic.png").string() + "'";
    if (!fs::exists(maildialogtest::kConvert) || std::system(bitmap.c_str()) != 0 || std::system(photo.c_str()) != 0)
        GTEST_SKIP() << "needs " << maildialogtest::kConvert;
    // Two documents of one name; neither is a PDF the engine can read, so their rows end with
    // the engine's long failure text.
    std::ofstream(files / "report.pdf") << "%PDF-1.4\nnot a document\n";
    std::ofstream(files / "second" / "report.pdf") << "%PDF-1.4\nanother one\n";
    // An archive refused for an entry that climbs out: the engine's longest kind of text.
    std::ofstream(files / "archive.zip", std::ios::binary)
        << zipfixture::BuildZip({zipfixture::Entry{.name = "../escape.txt", .data = "out\n"}});

    ConnectedAddin addin;
    ConnectAddin(addin);
    if (HasFatalFailure())
        return;
    auto& [window, application, host] = addin;

    const ComPtr<mailclient::Mail> mail = mailclient::Mail::Create(u"someone@example.com", u"資料");
    for (const auto& [path, name] :
         {std::pair{files / "pic.bmp", u"pic.bmp"}, std::pair{files / "pic.png", u"pic.png"},
          std::pair{files / "report.pdf", u"report.pdf"}, std::pair{files / "second" / "report.pdf", u"report.pdf"},
          std::pair{files / "archive.zip", u"archive.zip"}})
        ASSERT_EQ(mail->AttachFile(path.u16string(), name, name), S_OK);

    std::vector<std::string> namesDone;
    std::vector<std::string> statuses;
    std::vector<bool> statusesWhole;
    std::vector<std::string> tooltips;  // under the pointer over each row's status cell
    int columnsWidth = 0;
    int listWidth = 0;
    std::vector<bool> checks;
    std::vector<std::string> namesUnchecked;
    wxTheApp->CallAfter([&] {
        wxDialog* dialog = ShownAddinDialog();
        ASSERT_TRUE(dialog);
        auto* list = dynamic_cast<wxListCtrl*>(dialog->FindWindow(kFileListId));
        ASSERT_TRUE(list);
        Screenshot(*dialog, "1-rows");
        ASSERT_TRUE(PumpUntil([&] { return AddinStatusLine(*dialog) == kDonePressSend; }));
        namesDone = RowNames(*list);
        for (long row = 0; row < list->GetItemCount(); ++row) {
            const wxString text = list->GetItemText(row, kStatusColumn);
            statuses.push_back(Utf8(text));
            statusesWhole.push_back(list->GetTextExtent(text).x < list->GetColumnWidth(kStatusColumn));
        }
        for (long row = 0; row < list->GetItemCount(); ++row) {
            const wxPoint cell = StatusCellOf(*list, row);
            Xdotool({"mousemove", std::to_string(cell.x), std::to_string(cell.y)});
            PumpUntil([&] { return !statusesWhole[static_cast<size_t>(row)] ? !ListTooltip(*list).empty() : true; },
                      5s);
            tooltips.push_back(ListTooltip(*list));
        }
        for (int column = 0; column < list->GetColumnCount(); ++column)
            columnsWidth += list->GetColumnWidth(column);
        listWidth = list->GetClientSize().x;
        Screenshot(*dialog, "2-done");

        // The bitmap's row selected with a click on its name, then Space twice: unchecked, checked.
        XClickAt(NameCellOf(*list, 0));
        checks.push_back(list->IsItemChecked(0));
        Xdotool({"key", "space"});
        PumpUntil([&] { return !list->IsItemChecked(0); }, 5s);
        checks.push_back(list->IsItemChecked(0));
        namesUnchecked = RowNames(*list);
        Screenshot(*dialog, "3-space-unchecked");
        Xdotool({"key", "space"});
        PumpUntil([&] { return list->IsItemChecked(0); }, 5s);
        checks.push_back(list->IsItemChecked(0));
        Screenshot(*dialog, "4-space-checked");

        auto* send = dynamic_cast<wxButton*>(dialog->FindWindow(wxID_OK));
        ASSERT_TRUE(send);
        XClickAt(send->GetScreenRect().GetPosition() + send->GetSize() / 2);
        PumpUntil([&] { return !dialog->IsModal(); }, 30s);
    });
    const mailclient::SendResult sent = application->Send(*mail.Get());
    EXPECT_FALSE(sent.cancelled);

    EXPECT_EQ(namesDone,
              (std::vector<std::string>{"pic.bmp.png", "pic.jpg", "report.pdf", "report.pdf", "archive.zip"}));
    ASSERT_EQ(statuses.size(), 5u);
    ASSERT_EQ(tooltips.size(), 5u);
    for (size_t row = 0; row < statuses.size(); ++row) {
        if (statusesWhole[row])
            EXPECT_EQ(tooltips[row], "") << "a whole status needs no tooltip: " << statuses[row];
        else
            EXPECT_EQ(tooltips[row], statuses[row]) << "cut, and not whole in the tooltip";
    }
    // The refusal with its reason in trimora's words: longer than the list, so read in the tooltip.
    EXPECT_EQ(statuses[4], "圧縮ファイルに安全でない名前があります：entry ../escape.txt climbs out of the archive");
    EXPECT_FALSE(statusesWhole[4]);
    EXPECT_LE(columnsWidth, listWidth) << "every column within the list";
    EXPECT_EQ(checks, (std::vector<bool>{true, false, true}));
    // Unchecked, the bitmap goes as it came.
    EXPECT_EQ(namesUnchecked,
              (std::vector<std::string>{"pic.bmp", "pic.jpg", "report.pdf", "report.pdf", "archive.zip"}));

    const std::vector<mailclient::AttachmentSnapshot> after = mail->Snapshot();
    ASSERT_EQ(after.size(), 5u);
    const std::u16string sentNames[] = {u"pic.bmp.png", u"pic.jpg", u"report.pdf", u"report.pdf", u"archive.zip"};
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i].displayName, sentNames[i]) << i;

    ASSERT_TRUE(host.Disconnect());
    window.Destroy();
}

}  // namespace
