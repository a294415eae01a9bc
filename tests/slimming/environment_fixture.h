// Tests of the environment: XDG_CONFIG_HOME points into a fresh temporary folder (restored
// afterwards), so the settings folder, its files and the registry hive are the test's own.
#pragma once

#include <stdlib.h>
#include <string>

#include "platform/app_data.h"
#include "platform/utf.h"
#include "support/saved_env.h"
#include "support/temp_folder.h"
#include "trimora/environment.h"

class EnvironmentTest : public testsupport::TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        ::setenv("XDG_CONFIG_HOME", P("config").c_str(), 1);
    }

    // The settings folder in bytes, ending in "/".
    std::string SettingsFolder() const { return P("config/PdfTrimora/"); }

    ITrimoraEnvironment* const env_ = GetTrimoraEnvironment();

private:
    testsupport::SavedEnv savedConfigHome_{"XDG_CONFIG_HOME"};
};
