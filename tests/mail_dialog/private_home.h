// A private home for each test: HOME, the XDG folders and TMPDIR point into a fresh folder that
// is removed afterwards, and are restored when the test ends.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>

#include "support/saved_env.h"

namespace maildialogtest {

// A derived fixture calls this SetUp before its own work and this TearDown after it, so that
// whatever still uses the files, such as a running queue, is stopped before the folder goes.
class PrivateHomeTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so the string must be writable and holds the real
        // folder name afterwards.
        std::string pattern = "/tmp/trimora-mail-dialog-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        for (size_t i = 0; i < kVariables.size(); ++i) {
            // The old value has to be saved before setenv overwrites it.
            saved[i] = std::make_unique<testsupport::SavedEnv>(kVariables[i].name);
            const std::filesystem::path folder = root / kVariables[i].folder;
            std::filesystem::create_directories(folder);
            setenv(kVariables[i].name, folder.c_str(), 1);
        }
        std::filesystem::create_directories(Files());
    }
    void TearDown() override
    {
        // Restored here, before the folder is removed, so that no variable names a missing folder.
        // Entries that SetUp never filled are null, and resetting them does nothing.
        for (auto& variable : saved)
            variable.reset();
        // With an error code, a failed removal neither throws nor fails the test.
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    std::filesystem::path Files() const { return root / "files"; }

    std::filesystem::path root;

private:
    struct Variable {
        const char* name;
        const char* folder;
    };
    static constexpr std::array<Variable, 5> kVariables{{{"HOME", "home"},
                                                         {"XDG_CONFIG_HOME", "config"},
                                                         {"XDG_DATA_HOME", "data"},
                                                         {"XDG_CACHE_HOME", "cache"},
                                                         {"TMPDIR", "tmp"}}};
    std::array<std::unique_ptr<testsupport::SavedEnv>, 5> saved;
};

}  // namespace maildialogtest
