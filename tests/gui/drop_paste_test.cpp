// Files reaching the window from other programs as a person brings them: a real XDND drag
// source dropping a file list or a plain-text path on the target list, and a path pasted from a
// clipboard that another program (xclip) holds.
#include <wx/uiaction.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>

#include "app/core/main_frame/command_ids.h"
#include "app/wx/main_view.h"
#include "app/wx/status_bar.h"
#include "gui/desktop_tools.h"
#include "gui/gui_harness.h"

namespace {

using namespace guitest;
using namespace trimora_app;
namespace fs = std::filesystem;

std::vector<std::u16string> TargetPaths(RunningProgram& program)
{
    std::vector<std::u16string> paths;
    ITrimoraQueue* targets = program.Frame().View().Lists().targets.Get();
    for (int32_t i = 0; targets && i < targets->GetCount(); ++i)
        paths.push_back(targets->GetItem(i)->GetOriginalFileName());
    return paths;
}

std::vector<std::u16string> EngineTexts(const std::vector<fs::path>& paths)
{
    std::vector<std::u16string> texts;
    for (const fs::path& path : paths)
        texts.push_back(EngineText(path));
    return texts;
}

class FromOtherPrograms : public testing::Test {
protected:
    void SetUp() override
    {
        if (SharedGuiTools().empty())
            GTEST_SKIP() << "the shared GUI tools are not beside the project";
        fs::remove(SettingsPath());  // no work list from the case before
    }
};

TEST_F(FromOtherPrograms, ARealDropOfAFileListOrAPlainTextPathAddsItAtTheFirstPositionOverEitherList)
{
    struct Case {
        const char* what;
        std::vector<fs::path> paths;
        bool asText;
        bool overReport;  // the report tab in front, the drop over its list
        const char* shot;
    };
    const Case cases[] = {
        {"file list", {FilesFolder() / "報告 書#1.jpg", FilesFolder() / "写真 100%.jpg"}, false, false, "dropped-list"},
        {"plain text", {FilesFolder() / "貼り付け 写真 (2).jpg"}, true, false, "dropped-text"},
        {"over the report", {FilesFolder() / "レポート 上.jpg"}, false, true, "dropped-on-report"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> items;
        for (const fs::path& path : c.paths) {
            MakeJpeg(path);
            items.push_back(path.string());
        }
        fs::remove(SettingsPath());  // no work list from the case before
        RunningProgram program;
        MainFrame& frame = program.Frame();
        MainView& view = frame.View();
        if (c.overReport) {
            view.SelectTab(ActiveTab::Report);
            ASSERT_TRUE(PumpUntil([&] { return view.Report().IsShownOnScreen(); }, 5s));
            Screenshot(frame, "report-in-front");
        }
        const std::unique_ptr<ChildProcess> drop =
            StartDrop(MiddleOf(c.overReport ? view.Report() : view.Targets()), items, c.asText);
        ASSERT_TRUE(PumpUntil([&] { return !drop->Running(); }, 30s));
        const std::string answers = drop->Errors();
        EXPECT_TRUE(drop->ExitedWith(0, 0ms)) << answers;
        // A source that sends one position before it drops takes the first answer.
        EXPECT_NE(answers.find("status0 accept=1"), std::string::npos) << answers;
        EXPECT_NE(answers.find("finished accepted=1"), std::string::npos) << answers;
        PumpFor(200ms);
        EXPECT_EQ(TargetPaths(program), EngineTexts(c.paths));
        EXPECT_EQ(view.ActiveTabNow(), ActiveTab::Targets) << "the target list is in front";
        Screenshot(frame, c.shot);
    }
}

// The count " (current/total件)" of a status text; nothing when it shows none.
std::optional<std::pair<int, int>> CountIn(const std::string& text)
{
    const size_t open = text.rfind(" (");
    int current = 0, total = 0;
    if (open == std::string::npos || std::sscanf(text.c_str() + open, " (%d/%d", &current, &total) != 2)
        return std::nullopt;
    return std::pair{current, total};
}

TEST_F(FromOtherPrograms, FilesDroppedWhileAutomaticProcessingWorksNeverCountPastTheTotal)
{
    WriteSettingsWithAutomaticProcessing();
    const fs::path album = FilesFolder() / "アルバム 自動";
    fs::create_directories(album);
    // Large photos first: the folder's events and results go in list order, so its run is still
    // on while they are slimmed, however many cores slim the photos after them meanwhile.
    for (int i = 0; i < 6; ++i)
        MakeLargeJpeg(album / ("0 大きい写真 " + std::to_string(i) + ".jpg"));
    for (const fs::path& photo : Photos(34, "アルバム 自動/写真"))
        ASSERT_EQ(photo.parent_path(), album);
    const std::vector<fs::path> photos = Photos(3, "後から 写真");
    RunningProgram program;
    MainFrame& frame = program.Frame();
    ASSERT_TRUE(program.Context().IsAutoQueue());
    std::vector<std::string> seen;
    auto watching = [&](const std::function<bool()>& done) {
        return [&seen, &frame, done] {
            const std::string text = Utf8(frame.Status().StateText());
            if (seen.empty() || seen.back() != text)
                seen.push_back(text);
            return done();
        };
    };
    ComPtr<ITrimoraItem> folder;
    // The folder first, then two photos and one more while the worker slims the folder's files.
    const std::vector<std::vector<fs::path>> drops{{album}, {photos[0], photos[1]}, {photos[2]}};
    int32_t listed = 0;
    for (const std::vector<fs::path>& batch : drops) {
        if (folder) {
            ASSERT_EQ(folder->GetStatus(), StatusProcessing) << "the next drop comes while the folder is slimmed";
        }
        std::vector<std::string> items;
        for (const fs::path& path : batch)
            items.push_back(path.string());
        const std::unique_ptr<ChildProcess> source = StartDrop(MiddleOf(frame.View().Targets()), items, false);
        ASSERT_TRUE(PumpUntil(watching([&] { return !source->Running(); }), 30s));
        EXPECT_TRUE(source->ExitedWith(0, 0ms)) << source->Errors();
        listed += static_cast<int32_t>(batch.size());
        ASSERT_TRUE(PumpUntil(watching([&] { return program.Queue().GetCount() == listed; }), 30s));
        if (!folder)
            folder = ComPtr<ITrimoraItem>(program.Queue().GetItem(0));
        Screenshot(frame, "processing-after-drop-" + std::to_string(listed));
    }
    ASSERT_TRUE(PumpUntil(watching([&] {
                              return std::all_of(photos.begin(), photos.end(),
                                                 [](const fs::path& photo) { return HasOutput(photo); });
                          }),
                          120s));
    PumpFor(500ms);
    Screenshot(frame, "all-slimmed");

    std::string all;
    int counted = 0;
    for (const std::string& text : seen) {
        all += text + "\n";
        if (const std::optional<std::pair<int, int>> count = CountIn(text)) {
            ++counted;
            EXPECT_LE(count->first, count->second) << text;
        }
    }
    EXPECT_GT(counted, 0) << all;
    // The folder and its 40 files, then the three photos.
    EXPECT_NE(all.find("(44/44件)"), std::string::npos) << "the last photo counted as the last of all\n" << all;
}

TEST_F(FromOtherPrograms, APlainTextPathOnTheClipboardOfAnotherProgramIsPastedWithCtrlV)
{
    const fs::path photo = FilesFolder() / "クリップ ボード.jpg";
    MakeJpeg(photo);
    RunningProgram program;
    MainFrame& frame = program.Frame();
    ClipboardOwner clipboard(photo.string());
    ASSERT_TRUE(PumpUntil([&] { return frame.StateOf(ID_EDIT_PASTE).enabled; }, 15s))
        << "the paste command follows the clipboard";

    wxUIActionSimulator person;
    person.MouseMove(MiddleOf(frame.View().Targets()));
    person.MouseClick();
    PumpFor(200ms);
    person.Char('v', wxMOD_CONTROL);
    EXPECT_TRUE(PumpUntil([&] { return !TargetPaths(program).empty(); }, 10s));
    EXPECT_EQ(TargetPaths(program), EngineTexts({photo}));
    Screenshot(frame, "pasted");
}

// Whether the list shows row on the screen: it lies among the rows its page holds.
bool RowInView(ItemList& list, long row)
{
    const long top = list.GetTopItem();
    return row >= top && row < top + list.GetCountPerPage();
}

// A list longer than its page scrolled to its first row; a file dropped, and one pasted, is
// brought into view at the list's end.
TEST_F(FromOtherPrograms, ADroppedOrPastedFileIsBroughtIntoViewAtTheEndOfALongList)
{
    std::vector<std::u16string> listed;
    for (int i = 0; i < 60; ++i) {
        const fs::path file = FilesFolder() / ("長い 一覧 " + std::to_string(i) + ".jpg");
        std::ofstream(file, std::ios::binary) << "not slimmed here";
        listed.push_back(EngineText(file));
    }
    RunningProgram program;
    MainFrame& frame = program.Frame();
    ItemList& targets = frame.View().Targets();
    frame.AddRequestedPaths(listed);
    PumpFor(300ms);
    ASSERT_GT(targets.GetItemCount(), targets.GetCountPerPage()) << "a list longer than its page";
    const auto toTheTop = [&] {
        ASSERT_TRUE(ClickAt(PointOnRow(targets, targets.GetTopItem()), 1));
        ASSERT_TRUE(PressKey("Home"));
        ASSERT_TRUE(PumpUntil([&] { return targets.GetTopItem() == 0; }, 60s));
    };

    toTheTop();
    const fs::path dropped = FilesFolder() / "落とした 写真.jpg";
    MakeJpeg(dropped);
    const std::unique_ptr<ChildProcess> drop = StartDrop(MiddleOf(targets), {dropped.string()}, false);
    ASSERT_TRUE(PumpUntil([&] { return !drop->Running(); }, 60s));
    ASSERT_EQ(TargetPaths(program).back(), EngineText(dropped)) << drop->Errors();
    EXPECT_TRUE(PumpUntil([&] { return RowInView(targets, targets.GetItemCount() - 1); }, 60s))
        << "top row " << targets.GetTopItem();
    Screenshot(frame, "dropped-into-view");

    toTheTop();
    const fs::path pasted = FilesFolder() / "貼った 写真.jpg";
    MakeJpeg(pasted);
    ClipboardOwner clipboard(pasted.string());
    ASSERT_TRUE(PumpUntil([&] { return frame.StateOf(ID_EDIT_PASTE).enabled; }, 60s));
    ASSERT_TRUE(PressKey("ctrl+v"));
    ASSERT_TRUE(PumpUntil([&] { return TargetPaths(program).back() == EngineText(pasted); }, 60s));
    EXPECT_TRUE(PumpUntil([&] { return RowInView(targets, targets.GetItemCount() - 1); }, 60s))
        << "top row " << targets.GetTopItem();
    Screenshot(frame, "pasted-into-view");
}

}  // namespace
