// Files reaching the window from other programs as a person brings them: a real XDND drag
// source dropping a file list or a plain-text path on the target list, and a path pasted from a
// clipboard that another program (xclip) holds.
#include <wx/uiaction.h>

#include "app/core/main_frame/command_ids.h"
#include "app/wx/main_view.h"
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

wxPoint MiddleOf(wxWindow& window) { return window.GetScreenRect().GetPosition() + window.GetSize() / 2; }

class FromOtherPrograms : public testing::Test {
protected:
    void SetUp() override
    {
        if (SharedGuiTools().empty())
            GTEST_SKIP() << "the shared GUI tools are not beside the project";
        fs::remove(SettingsPath());  // no work list from the case before
    }
};

TEST_F(FromOtherPrograms, ARealDropOfAFileListOrAPlainTextPathAddsItAtTheFirstPosition)
{
    struct Case {
        const char* what;
        std::vector<fs::path> paths;
        bool asText;
    };
    const Case cases[] = {
        {"file list", {FilesFolder() / "報告 書#1.jpg", FilesFolder() / "写真 100%.jpg"}, false},
        {"plain text", {FilesFolder() / "貼り付け 写真 (2).jpg"}, true},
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
        const std::unique_ptr<ChildProcess> drop = StartDrop(MiddleOf(frame.View().Targets()), items, c.asText);
        ASSERT_TRUE(PumpUntil([&] { return !drop->Running(); }, 30s));
        const std::string answers = drop->Errors();
        EXPECT_TRUE(drop->ExitedWith(0, 0ms)) << answers;
        // A source that sends one position before it drops takes the first answer.
        EXPECT_NE(answers.find("status0 accept=1"), std::string::npos) << answers;
        EXPECT_NE(answers.find("finished accepted=1"), std::string::npos) << answers;
        PumpFor(200ms);
        EXPECT_EQ(TargetPaths(program), EngineTexts(c.paths));
        Screenshot(frame, c.asText ? "dropped-text" : "dropped-list");
    }
}

TEST_F(FromOtherPrograms, TheFirstPositionOverTheReportIsAcceptedAndTheDropListsTheFiles)
{
    const fs::path photo = FilesFolder() / "レポート 上.jpg";
    MakeJpeg(photo);
    RunningProgram program;
    MainFrame& frame = program.Frame();
    MainView& view = frame.View();
    view.SelectTab(ActiveTab::Report);
    PumpUntil([&] { return view.Report().IsShownOnScreen(); }, 5s);
    Screenshot(frame, "report-in-front");
    const std::unique_ptr<ChildProcess> drop = StartDrop(MiddleOf(view.Report()), {photo.string()}, false);
    ASSERT_TRUE(PumpUntil([&] { return !drop->Running(); }, 30s));
    const std::string answers = drop->Errors();
    EXPECT_TRUE(drop->ExitedWith(0, 0ms)) << answers;
    EXPECT_NE(answers.find("status0 accept=1"), std::string::npos) << answers;
    EXPECT_NE(answers.find("finished accepted=1"), std::string::npos) << answers;
    PumpFor(200ms);
    EXPECT_EQ(TargetPaths(program), EngineTexts({photo}));
    EXPECT_EQ(view.ActiveTabNow(), ActiveTab::Targets) << "the target list comes forward";
    Screenshot(frame, "dropped-on-report");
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

}  // namespace
