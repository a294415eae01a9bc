/*
 * Checks how the settings folders are derived from the environment. The tests change
 * XDG_CONFIG_HOME, HOME and XDG_CONFIG_DIRS, each covered by a SavedEnv in the fixture, and
 * compare the resulting paths with ones below the temporary folder or with the fixed /etc/xdg
 * default. The bool argument separates computing a path from also creating its base.
 */
#include "platform/app_data.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include "support/saved_env.h"
#include "support/temp_folder.h"

namespace {

using testsupport::SavedEnv;

class AppDataTest : public testsupport::TempFolderTest {
protected:
    SavedEnv config_{"XDG_CONFIG_HOME"};
    SavedEnv home_{"HOME"};
    SavedEnv dirs_{"XDG_CONFIG_DIRS"};
};

TEST_F(AppDataTest, SettingsFolderFollowsConfigHomeThenHome)
{
    ::setenv("XDG_CONFIG_HOME", P("cfg").c_str(), 1);
    ::setenv("HOME", P("home").c_str(), 1);
    EXPECT_EQ(plat::GetSettingsFolder(false), W("cfg/PdfTrimora/"));

    // A relative XDG_CONFIG_HOME is ignored.
    ::setenv("XDG_CONFIG_HOME", "relative/cfg", 1);
    EXPECT_EQ(plat::GetSettingsFolder(false), W("home/.config/PdfTrimora/"));
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(plat::GetSettingsFolder(false), W("home/.config/PdfTrimora/"));
    // Passing false only computes the path, so nothing may appear on disk.
    EXPECT_FALSE(testsupport::Exists(P("home")));
}

TEST_F(AppDataTest, WithoutHomeThePasswordDatabaseAnswers)
{
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("HOME");
    const std::u16string folder = plat::GetSettingsFolder(false);
    ASSERT_FALSE(folder.empty());
    // The account's home differs between machines, so only the shape of the path is checked.
    EXPECT_EQ(folder.front(), u'/');
    EXPECT_TRUE(folder.ends_with(u"/.config/PdfTrimora/"));
}

TEST_F(AppDataTest, CreatingMakesOnlyThePrivateBase)
{
    ::setenv("XDG_CONFIG_HOME", P("a/b").c_str(), 1);
    EXPECT_EQ(plat::GetSettingsFolder(true), W("a/b/PdfTrimora/"));
    EXPECT_EQ(testsupport::ModeOf(P("a/b")), 0700u);
    // The application's own folder is named in the result but not created.
    EXPECT_FALSE(testsupport::Exists(P("a/b/PdfTrimora")));
}

TEST_F(AppDataTest, MachineFolderTakesTheFirstAbsoluteConfigDir)
{
    struct Case {
        const char* dirs;  // nullptr: unset
        std::u16string expected;
    };
    // In the third case "rel" is skipped, "/opt/conf/" wins without a doubled slash, and
    // "/usr/etc" is not reached.
    const Case cases[] = {
        {nullptr, u"/etc/xdg/PdfTrimora/"},
        {"", u"/etc/xdg/PdfTrimora/"},
        {"rel:/opt/conf/:/usr/etc", u"/opt/conf/PdfTrimora/"},
        {"/srv/xdg", u"/srv/xdg/PdfTrimora/"},
        {"only/relative", u"/etc/xdg/PdfTrimora/"},
    };
    for (const Case& c : cases) {
        if (c.dirs)
            ::setenv("XDG_CONFIG_DIRS", c.dirs, 1);
        else
            ::unsetenv("XDG_CONFIG_DIRS");
        EXPECT_EQ(plat::GetMachineSettingsFolder(), c.expected) << (c.dirs ? c.dirs : "(unset)");
    }
}

}  // namespace
