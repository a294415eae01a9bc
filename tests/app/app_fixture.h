// A private home for each test: HOME and the XDG folders point into a fresh temporary folder,
// so settings and trash never touch the user's own.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/core/app_context.h"
#include "trimora/program_support.h"

class PrivateHomeTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "trimora-app-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        for (const char* sub : {"home", "config", "data", "files"})
            std::filesystem::create_directories(root / sub);
        setenv("HOME", (root / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    }
    void TearDown() override
    {
        std::error_code error;
        std::filesystem::remove_all(root, error);
    }

    std::filesystem::path File(const std::string& name, const std::string& bytes = "data")
    {
        const std::filesystem::path path = root / "files" / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::u16string Text(const std::filesystem::path& path)
    {
        std::u16string text;
        trimora::TextFromFsBytes(path.string(), text);
        return text;
    }

    std::filesystem::path root;
};

// A private home with the program's context at its defaults.
class ContextTest : public PrivateHomeTest {
protected:
    void SetUp() override
    {
        PrivateHomeTest::SetUp();
        ASSERT_EQ(context.Initialize(), S_OK);
    }
    void TearDown() override
    {
        context.Shutdown();
        PrivateHomeTest::TearDown();
    }

    trimora_app::AppContext context;
};
