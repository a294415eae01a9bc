// The trimora command on a file whose result would need a name longer than the file system
// takes: the failure is explained, and nothing is written.
#include <limits.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "slimming/support/image_files.h"
#include "support/temp_folder.h"
#include "tools/cli_runner.h"

namespace {

class TrimoraLongNameTest : public testsupport::TempFolderTest {};

TEST_F(TrimoraLongNameTest, ResultNameTooLongIsExplained)
{
    for (const char* folder : {"home", "tmp", "work"})
        ASSERT_EQ(::mkdir(P(folder).c_str(), 0700), 0);
    // 255 bytes: the longest name there is, so NAME.trimmed.jpg cannot exist.
    const std::string name = std::string(NAME_MAX - 4, 'n') + ".jpg";
    const std::string photo = imagefiles::AsText(imagefiles::Jpeg(imagefiles::Photo({64, 48})));
    testsupport::WriteBytes(P("work/" + name), photo);
    clitest::RunOptions options;
    options.workingFolder = P("work");
    options.variables = {"HOME=" + P("home"), "XDG_CONFIG_HOME=" + P("home"), "TMPDIR=" + P("tmp")};
    const clitest::RunResult run = clitest::Run(TRIMORA_CLI_PATH, {name}, options);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("trimora: " + name + ": the result's name would be too long"), std::string::npos) << run.err;
    EXPECT_EQ(testsupport::ReadBytes(P("work/" + name)), photo);
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(P("work"))) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
}

}  // namespace
