// The program as separate processes on one display and home: one instance, a second start
// that hands its files to the first and leaves, and a lock left by a killed instance.
#include <signal.h>

#include <filesystem>
#include <thread>

#include "gui/desktop_tools.h"
#include "gui/gui_harness.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using guitest::ProgramProcess;

using guitest::Listed;
using guitest::Occurrences;
using guitest::SettingsFolder;
using guitest::SettingsText;
using guitest::WaitForListening;

TEST(ProgramProcesses, ASecondStartHandsItsFileToTheFirstAndExits)
{
    const fs::path photo = guitest::FilesFolder() / "二回目.jpg";
    guitest::MakeJpeg(photo);
    ProgramProcess first({}, "first.err");
    // The later starts have to find an instance that already listens, or there would be none to
    // take their files.
    ASSERT_TRUE(WaitForListening(first)) << first.Errors();
    guitest::ScreenshotOfDisplay("first");

    // The relative name is made absolute against the second start's folder, the home.
    fs::current_path(std::getenv("HOME"));
    ProgramProcess second({"files/二回目.jpg"}, "second.err");
    // The same photo is named once by a relative and once by an absolute path, so the list has to
    // recognise both as one file.
    ProgramProcess third({photo.string()}, "third.err");
    EXPECT_TRUE(second.ExitedWith(0)) << second.Errors();
    EXPECT_TRUE(third.ExitedWith(0)) << third.Errors();
    EXPECT_TRUE(guitest::WaitForTrace(first, "raise request", 2)) << first.Errors();
    // A wait of no length only asks whether the process has ended.
    EXPECT_FALSE(first.Wait(0ms)) << "the first instance keeps running";
    EXPECT_EQ(Occurrences(first.Errors(), "raise request"), 2u) << first.Errors();
    guitest::ScreenshotOfDisplay("handed-over");

    first.Signal(SIGTERM);
    EXPECT_TRUE(first.ExitedWith(0)) << first.Errors();
    // The settings are read after the first instance has exited. Two starts handed over the photo,
    // and one entry is expected.
    EXPECT_EQ(Occurrences(SettingsText(), Listed(photo)), 1u) << "added once, whichever start named it";
    EXPECT_FALSE(fs::exists(SettingsFolder() / "PdfTrimora.AppLock"));
}

TEST(ProgramProcesses, HelpAndVersionPrintTheirTextAndEndWithoutAWindow)
{
    struct Case {
        const char* option;
        const char* printed;
    };
    const Case cases[] = {
        {"--help", "使い方: PdfTrimora [ファイルまたはフォルダ...]\n"},
        {"--version", "PDFトリモラ Version 不明\n"},  // a build tree has no installed version
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        // The folder is cleared in each round, so a lock found at the end could only come from
        // this round's start.
        fs::remove_all(SettingsFolder());
        // A file is named as well, to show that the option wins over opening it. Standard output
        // is kept apart, so the error stream can be checked to be empty.
        guitest::ChildProcess program({TRIMORA_PROGRAM_PATH, c.option, "files/写真.jpg"},
                                      {.outputName = "option.err", .separateOutput = true});
        EXPECT_TRUE(program.ExitedWith(0)) << program.Errors();
        EXPECT_TRUE(program.Output().starts_with(c.printed)) << program.Output();
        EXPECT_EQ(program.Errors(), "");
        EXPECT_FALSE(fs::exists(SettingsFolder() / "PdfTrimora.AppLock")) << "no instance was started";
    }
}

TEST(ProgramProcesses, ALockLeftByAKilledInstanceDoesNotStopTheNextStart)
{
    const fs::path photo = guitest::FilesFolder() / "起動.jpg";
    guitest::MakeJpeg(photo);
    {
        ProgramProcess killed({}, "killed.err");
        ASSERT_TRUE(WaitForListening(killed)) << killed.Errors();
        // SIGKILL cannot be caught, so the program has no chance to remove its lock as it does
        // after SIGTERM.
        killed.Signal(SIGKILL);
        ASSERT_TRUE(killed.Wait());
    }
    // Without the lock left behind, the next start would prove nothing.
    ASSERT_TRUE(fs::exists(SettingsFolder() / "PdfTrimora.AppLock"));
    std::this_thread::sleep_for(300ms);

    ProgramProcess next({photo.string()}, "next.err");
    ASSERT_TRUE(WaitForListening(next)) << next.Errors();
    // Still running means that it became the instance itself; a start that hands its files over
    // exits.
    EXPECT_FALSE(next.Wait(0ms)) << next.Errors();
    guitest::ScreenshotOfDisplay("after-stale-lock");
    next.Signal(SIGTERM);
    EXPECT_TRUE(next.ExitedWith(0)) << next.Errors();
    EXPECT_EQ(Occurrences(SettingsText(), Listed(photo)), 1u) << "the command line's file is in the work list";
}

TEST(ProgramProcesses, NamesThatAreNotUtf8OnTheCommandLineAreProcessedUnderTheirOwnBytes)
{
    // Automatic processing: each file the program is handed is slimmed at once, its output
    // written beside it under the same bytes.
    guitest::WriteSettingsWithAutomaticProcessing();
    const fs::path first = guitest::FilesFolder() / "写真\xff.jpg";
    const fs::path second = guitest::FilesFolder() / "\xfe\xfd二.jpg";
    guitest::MakeJpeg(first);
    guitest::MakeJpeg(second);
    // The two names take different ways in: the first is on the running instance's own command
    // line, the second is handed over by another process.
    ProgramProcess running({first.string()}, "running.err");
    ASSERT_TRUE(WaitForListening(running)) << running.Errors();
    ProgramProcess handing({second.string()}, "handing.err");
    EXPECT_TRUE(handing.ExitedWith(0)) << handing.Errors();
    // The outputs are written while this test waits, so both are polled for every 100 ms up to the
    // deadline. The checks after the loop then tell which one is missing.
    const auto deadline = std::chrono::steady_clock::now() + testsupport::kHangDeadline;
    while (!(guitest::HasOutput(first) && guitest::HasOutput(second)) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(guitest::HasOutput(first)) << running.Errors();
    EXPECT_TRUE(guitest::HasOutput(second)) << running.Errors();
    guitest::ScreenshotOfDisplay("processed");
    running.Signal(SIGTERM);
    EXPECT_TRUE(running.ExitedWith(0)) << running.Errors();
    EXPECT_EQ(running.Errors().find("converted"), std::string::npos) << running.Errors();
    EXPECT_EQ(handing.Errors().find("converted"), std::string::npos) << handing.Errors();
}

}  // namespace
