// A fresh folder for each test, removed with everything in it afterwards, and the byte-level
// file helpers the tests working in it share.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <stdlib.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/utf.h"

namespace testsupport {

inline void WriteBytes(const std::string& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Of the entry itself: a link is never followed.
inline bool Exists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

inline mode_t ModeOf(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// The folder is made under /tmp, not $TMPDIR, so that its path never runs through a link and
// tests may compare it with the paths the code under test resolves. Removal
// first gives the owner back full rights on the folder itself, for tests that take them away;
// links inside are removed, never followed.
class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = "/tmp/trimora-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << pattern;
        root_ = pattern;
    }
    void TearDown() override
    {
        if (root_.empty())
            return;
        namespace fs = std::filesystem;
        std::error_code ignored;
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(root_, ignored);
    }

    // A name inside the folder, in bytes (P) and as engine text (W); short because nearly every
    // line of these tests names a file.
    std::string P(std::string_view name) const { return root_ + "/" + std::string(name); }
    std::u16string W(std::string_view name) const { return plat::FromFsBytes(P(name)); }

    std::string root_;
};

}  // namespace testsupport
