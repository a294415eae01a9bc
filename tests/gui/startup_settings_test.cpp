// A settings file that cannot be read at start: it is kept beside under a new name, the log pane
// says so, and the program starts with the defaults; the file is read by the engine's rules
// (4 MiB at most, no DTD).
#include <fstream>

#include "app/wx/log_pane.h"
#include "app/wx/main_view.h"
#include "gui/desktop_tools.h"
#include "gui/gui_harness.h"

namespace {

using namespace guitest;
using namespace trimora_app;
namespace fs = std::filesystem;

std::vector<fs::path> KeptFiles()
{
    std::vector<fs::path> kept;
    const fs::path settings(SettingsPath());
    if (!fs::exists(settings.parent_path()))
        return kept;
    for (const fs::directory_entry& entry : fs::directory_iterator(settings.parent_path()))
        if (entry.path().filename().string().starts_with(settings.filename().string() + ".unreadable-"))
            kept.push_back(entry.path());
    return kept;
}

void Write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

TEST(StartupSettings, AFileThatCannotBeReadIsKeptBesideAndNamedInTheLogBeforeTheDefaultsAreUsed)
{
    // A work list of one photo, as the program saved it.
    const fs::path photo = FilesFolder() / "保存 済み.jpg";
    MakeJpeg(photo);
    {
        RunningProgram first;
        first.Frame().View().AddPaths(std::vector<std::u16string>{EngineText(photo)});
        first.Close();
    }
    const std::string saved = SettingsText();
    ASSERT_EQ(Occurrences(saved, Listed(photo)), 1u) << saved;
    const size_t afterDeclaration = saved.find("?>") + 2;

    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"not well-formed", saved.substr(0, saved.size() / 2)},
        {"a DTD", saved.substr(0, afterDeclaration) + "\n<!DOCTYPE TrimoraSettings [<!ENTITY e \"x\">]>" +
                      saved.substr(afterDeclaration)},
        {"over 4 MiB", saved + "<!--" + std::string(size_t{4} << 20, ' ') + "-->\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const fs::path& old : KeptFiles())
            fs::remove(old);
        Write(SettingsPath(), c.bytes);

        RunningProgram program;
        MainFrame& frame = program.Frame();
        const std::vector<fs::path> kept = KeptFiles();
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(ReadWholeFile(kept.front()), c.bytes) << "kept byte for byte";
        EXPECT_FALSE(fs::exists(SettingsPath()));
        EXPECT_EQ(frame.View().Targets().GetItemCount(), 0) << "the defaults";
        EXPECT_TRUE(frame.LogPaneShown());
        // The pane's text takes the lines once it is laid out on the screen.
        auto log = [&] { return Utf8(frame.Log().Text().GetValue()); };
        EXPECT_TRUE(PumpUntil([&] { return log().find(kept.front().string()) != std::string::npos; }, 60s)) << log();
        Screenshot(frame, std::string("log-") + (c.what[0] == 'a' ? "dtd" : c.what[0] == 'o' ? "size" : "broken"));

        program.Close();
        EXPECT_EQ(ReadWholeFile(kept.front()), c.bytes) << "the close leaves the kept file alone";
        EXPECT_TRUE(fs::exists(SettingsPath())) << "and writes a new one";
    }
}

TEST(StartupSettings, AFirstStartWithoutAFileKeepsNothingAndSaysNothing)
{
    fs::remove(SettingsPath());
    RunningProgram program;
    EXPECT_TRUE(KeptFiles().empty());
    EXPECT_FALSE(program.Frame().LogPaneShown());
}

}  // namespace
