// Tests of the environment: XDG_CONFIG_HOME points into a fresh temporary folder (restored
// afterwards), so the settings folder, its files and the registry hive are the test's own.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string>

#include "platform/app_data.h"
#include "platform/utf.h"
#include "support/saved_env.h"
#include "support/temp_folder.h"
#include "trimora/environment.h"
#include "trimora/queue.h"

// A new queue that is never started, and its file list (NULL when the slot is empty).
inline ComPtr<ITrimoraQueue> NewQueue()
{
    ComPtr<ITrimoraQueue> queue;
    EXPECT_EQ(CreateTrimoraQueue(queue.Put()), S_OK);
    return queue;
}

inline ComPtr<ITrimoraParams> FileParams(ITrimoraQueue* queue)
{
    ComPtr<ITrimoraParams> list;
    queue->GetFileParams(list.Put(), nullptr, nullptr);
    return list;
}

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
