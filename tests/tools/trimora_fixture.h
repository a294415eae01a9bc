// The trimora command run as a child process in a folder of its own, with its own settings home
// and temporary folder, on files made here.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/utf.h"
#include "slimming/support/image_files.h"
#include "slimming/support/pdf_slimming_fixture.h"
#include "support/temp_folder.h"
#include "tools/cli_runner.h"
#include "tools/json_reader.h"

namespace trimoratest {

using testsupport::Exists;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

// A photo as JPEG at quality 100: every default setting shrinks it well.
inline std::string PhotoJpeg(uint32_t width, uint32_t height, int quality = 100)
{
    img::JpegEncodeOptions options;
    options.quality = quality;
    return imagefiles::AsText(imagefiles::Jpeg(imagefiles::Photo({width, height}), options));
}

// One colour as BMP: the defaults turn it into a far smaller PNG.
inline std::string FlatBmp(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> bytes;
    EXPECT_EQ(img::EncodeBmp(imagefiles::Flat({width, height}, 40, 120, 200), bytes), img::Status::Ok);
    return imagefiles::AsText(bytes);
}

// A photo as PNG: the defaults turn it into a far smaller JPEG.
inline std::string PhotoPng(uint32_t width, uint32_t height)
{
    return imagefiles::AsText(imagefiles::Png(imagefiles::Photo({width, height})));
}

inline img::Size SizeOf(const std::string& file)
{
    const img::DecodedImage image = imagefiles::Decoded(imagefiles::AsBytes(ReadBytes(file)));
    return {image.raster.Width(), image.raster.Height()};
}

inline std::string LinkText(const std::string& link)
{
    std::vector<char> text(4096);
    const ssize_t length = ::readlink(link.c_str(), text.data(), text.size());
    return length < 0 ? std::string() : std::string(text.data(), static_cast<size_t>(length));
}

inline bool IsLink(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

inline std::string PhotoPdf()
{
    pdfslimtest::PageLayout layout;
    layout.images.push_back(pdfslimtest::JpegImage(pdfslimtest::Picture(400, 300), 100));
    return pdfslimtest::PagePdf(layout);
}

inline std::vector<std::string> Listing(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The --json report's row whose path is path (its bytes), or none.
inline const jsontest::Value* RowOf(const jsontest::Value& report, const std::string& path)
{
    for (const jsontest::Value& row : report.items)
        if (const jsontest::Value* shown = row.Member("path"); shown && shown->text == plat::FromFsBytes(path))
            return &row;
    return nullptr;
}

class TrimoraCliTest : public testsupport::TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        for (const char* folder : {"home", "tmp", "work"})
            ASSERT_EQ(::mkdir(P(folder).c_str(), 0700), 0);
    }

    // In the folder "work", with its own settings home and temporary folder.
    clitest::RunResult Trimora(const std::vector<std::string>& args, clitest::RunOptions options = {})
    {
        return RunInWork(TRIMORA_CLI_PATH, args, std::move(options));
    }

    // Another program (one that runs trimora, such as strace) in the same surroundings.
    clitest::RunResult RunInWork(const std::string& program, const std::vector<std::string>& args,
                                 clitest::RunOptions options = {})
    {
        options.workingFolder = P("work");
        options.variables.push_back("HOME=" + P("home"));
        options.variables.push_back("XDG_CONFIG_HOME=" + P("home"));
        options.variables.push_back("TMPDIR=" + P("tmp"));
        return clitest::Run(program, args, options);
    }

    std::string Work(const std::string& name) const { return P("work/" + name); }
    void Put(const std::string& name, const std::string& bytes) { WriteBytes(Work(name), bytes); }
    // Each (name, bytes), with the folders on its way.
    void PutAll(const std::vector<std::pair<std::string, std::string>>& files)
    {
        for (const auto& [name, bytes] : files) {
            std::filesystem::create_directories(std::filesystem::path(Work(name)).parent_path());
            Put(name, bytes);
        }
    }
    std::vector<std::string> WorkListing() const { return Listing(P("work")); }
    std::vector<std::string> TempListing() const { return Listing(P("tmp")); }
};

}  // namespace trimoratest
