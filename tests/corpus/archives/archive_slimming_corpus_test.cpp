// Zip archives written by other programs — Info-ZIP (also with forced Zip64 records), 7-Zip and
// bsdtar — from a folder of corpus images, slimmed in place as queue items: every entry stays
// (a converted image under its new type's name), other entries keep their bytes, images decode,
// the result passes four independent readers, and the original is replaced only by a smaller
// archive.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corpus/support/tool_run.h"
#include "engine/slimming/archives/zip/zip_reader.h"
#include "platform/imaging/decoded_image.h"
#include "platform/utf.h"
#include "support/saved_env.h"
#include "support/temp_folder.h"
#include "trimora/environment.h"
#include "trimora/exports.h"
#include "trimora/folder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

const std::string kImages = TRIMORA_IMAGE_CORPUS;

struct Writer {
    const char* name;
    std::vector<std::string> command;  // run in the source folder; "OUT" is the archive's path
};

// GoogleTest finds this by argument-dependent lookup, so a failure shows the writer's name instead
// of a dump of the struct's bytes.
void PrintTo(const Writer& w, std::ostream* out) { *out << w.name; }

const Writer kWriters[] = {
    {"infozip", {"/usr/bin/zip", "-q", "-r", "OUT", "."}},
    {"infozip_zip64", {"/usr/bin/zip", "-q", "-r", "-fz", "OUT", "."}},
    {"sevenzip", {"/usr/bin/7z", "a", "-tzip", "-bd", "-bso0", "OUT", "."}},
    {"bsdtar", {"/usr/bin/bsdtar", "--format", "zip", "-cf", "OUT", "."}},
};

// Relative name -> bytes of every file below root (empty folders as "name/" with no bytes).
std::map<std::string, std::string> Contents(const std::string& root)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // Names are relative to root so that the maps of two different folders, src and result,
        // can be compared key by key.
        const std::string name = fs::relative(entry.path(), root).string();
        if (entry.is_regular_file())
            files[name] = ReadBytes(entry.path().string());
        else if (entry.is_directory() && fs::is_empty(entry.path()))
            files[name + "/"] = "";
    }
    return files;
}

bool IsImageName(const std::string& name)
{
    // Only the name is passed, relative to a folder the engine is not told about, so the answer
    // rests on the name and not on the content.
    return IsImageDataType(GetTrimoraUtil()->GetFileType(plat::FromFsBytes(name).c_str(), false));
}

// Keeps the folder part: "pictures/rgb32bf.bmp" gives "pictures/rgb32bf". Without a dot, rfind
// returns npos and the whole name comes back.
std::string Stem(const std::string& name) { return name.substr(0, name.rfind('.')); }

bool Decodes(const std::string& bytes)
{
    img::DecodedImage image;
    return img::Decode(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), {}, image) ==
               img::Status::Ok &&
           !image.raster.Empty();
}

class ArchiveCorpusTest : public testsupport::TempFolderTest, public ::testing::WithParamInterface<Writer> {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        // GTEST_SKIP returns from SetUp, so nothing below is built, and GoogleTest then leaves out
        // the test body as well.
        for (const char* tool :
             {"/usr/bin/zip", "/usr/bin/7z", "/usr/bin/bsdtar", "/usr/bin/unzip", "/usr/bin/python3"})
            if (::access(tool, X_OK) != 0)
                GTEST_SKIP() << tool << " is not installed";
        // A private folder for temporary files starts empty, so whatever is in it after Process
        // was left there by the run.
        ASSERT_TRUE(fs::create_directory(P("tmp")));
        ::setenv("TMPDIR", P("tmp").c_str(), 1);
        MakeSource();
    }

    // Corpus images in three folders, a text, and an empty folder.
    void MakeSource()
    {
        fs::create_directories(P("src/photos/jpeg"));
        fs::create_directories(P("src/pictures"));
        // Holds no file, so only an entry for the folder itself can carry it through the archive;
        // Contents lists it as "empty/".
        fs::create_directories(P("src/empty"));
        for (const char* name : {"testorig.jpg", "testimgint.jpg"})
            fs::copy_file(kImages + "/jpeg/" + name, P("src/photos/jpeg/") + name);
        for (const char* name : {"basn2c08.png", "basn6a08.png", "basn0g08.png", "basi2c16.png"})
            fs::copy_file(kImages + "/pngsuite/png/" + name, P("src/pictures/") + name);
        for (const char* name : {"V5_24_Bit.bmp", "rgb32bf.bmp"})
            fs::copy_file(kImages + "/bmp/images/" + name, P("src/pictures/") + name);
        WriteBytes(P("src/readme.txt"), "corpus images, packed by another program\n");
    }

    corpus::ToolRun Run(std::vector<std::string> command, const std::string& folder = {})
    {
        // env changes the folder for the child alone; the test process keeps its own. With a
        // folder, {"/usr/bin/zip", ...} becomes {"/usr/bin/env", "-C", folder, "/usr/bin/zip",
        // ...}.
        if (!folder.empty())
            command.insert(command.begin(), {"/usr/bin/env", "-C", folder});
        return corpus::RunTool(command, 120s);
    }

    // The four readers that must accept what the engine wrote.
    void ExpectAcceptedEverywhere(const std::string& zip)
    {
        // EXPECT rather than ASSERT, so one reader's refusal does not hide what the other three
        // say.
        EXPECT_TRUE(Run({"/usr/bin/unzip", "-tq", zip}).ExitedWith(0)) << "unzip -t";
        EXPECT_TRUE(Run({"/usr/bin/7z", "t", "-bd", zip}).ExitedWith(0)) << "7z t";
        // The argument after the script becomes $0, so the path needs no quoting inside the script
        // text.
        EXPECT_TRUE(Run({"/bin/sh", "-c", "/usr/bin/bsdtar -tf - < \"$0\" >/dev/null", zip}).ExitedWith(0))
            << "bsdtar from a pipe";
        // testzip returns the name of the first bad entry, or None. "is not None" turns that into
        // exit code 1 or 0.
        EXPECT_TRUE(Run({"/usr/bin/python3", "-c",
                         "import sys, zipfile; sys.exit(zipfile.ZipFile(sys.argv[1]).testzip() is not None)", zip})
                        .ExitedWith(0))
            << "python zipfile";
    }

    testsupport::SavedEnv savedTmp_{"TMPDIR"};
};

TEST_P(ArchiveCorpusTest, SlimsInPlaceKeepingEveryEntry)
{
    std::vector<std::string> command = GetParam().command;
    // Replaces only an element that is exactly "OUT". The archive lies beside src, not in it, so a
    // writer packing "." cannot pack its own output.
    std::replace(command.begin(), command.end(), std::string("OUT"), P("album.zip"));
    const corpus::ToolRun written = Run(command, P("src"));
    ASSERT_TRUE(written.ExitedWith(0)) << written.Describe();
    const std::string before = ReadBytes(P("album.zip"));
    // Read from the folder and not from the archive, so the expected entries do not depend on the
    // engine's zip reader.
    const std::map<std::string, std::string> source = Contents(P("src"));

    ComPtr<ITrimoraQueue> queue;
    ASSERT_EQ(CreateTrimoraQueue(queue.Put()), S_OK);
    ASSERT_EQ(GetTrimoraEnvironment()->CreateDefaultSettings(queue.Get(), nullptr), S_OK);
    ComPtr<ITrimoraItem> item;
    ASSERT_EQ(queue->AddFolder(plat::FromFsBytes(P("album.zip")).c_str(), nullptr, nullptr, nullptr, item.Put()), S_OK);
    ComPtr<ITrimoraFolder> archive;
    ASSERT_EQ(item.As(archive), S_OK);
    archive->SetSubFolderDepth(-1);

    const HRESULT hr = archive->Process(nullptr);
    ASSERT_TRUE(SUCCEEDED(hr)) << std::hex << hr;
    EXPECT_TRUE(fs::is_empty(P("tmp")));
    const std::string after = ReadBytes(P("album.zip"));
    // The one other accepted outcome is an archive that needed no slimming, and its bytes must
    // then be unchanged. A failed or excluded item is caught by the status check.
    if (archive->GetStatus() != StatusDone) {
        EXPECT_EQ(archive->GetStatus(), StatusAlreadySlimmed);
        EXPECT_EQ(after, before);
        return;
    }
    EXPECT_LT(after.size(), before.size());
    ExpectAcceptedEverywhere(P("album.zip"));

    ASSERT_TRUE(fs::create_directory(P("result")));
    ASSERT_TRUE(SUCCEEDED(ExtractZip(plat::FromFsBytes(P("album.zip")), plat::FromFsBytes(P("result")), {})));
    const std::map<std::string, std::string> result = Contents(P("result"));
    // Together with the search below this rules out lost and added entries: eight images,
    // readme.txt and "empty/" make 10 on both sides.
    EXPECT_EQ(result.size(), source.size());
    for (const auto& [name, bytes] : source) {
        if (!IsImageName(name)) {
            ASSERT_TRUE(result.contains(name)) << name;
            EXPECT_EQ(result.at(name), bytes) << name;
            continue;
        }
        // The image under its own name or its new type's.
        const auto found = std::find_if(result.begin(), result.end(), [&](const auto& entry) {
            // A converted image matches by folder and stem: "pictures/rgb32bf.bmp" accepts
            // "pictures/rgb32bf.png". The stems in src are all different, so no image can stand in
            // for another.
            return entry.first == name || (IsImageName(entry.first) && Stem(entry.first) == Stem(name));
        });
        // Must be an ASSERT, because the next line dereferences found.
        ASSERT_NE(found, result.end()) << name;
        EXPECT_TRUE(Decodes(found->second)) << found->first;
    }
}

// GoogleTest accepts only letters, digits and underscores in these names, and each must be unique,
// so a new entry in kWriters has to follow that.
INSTANTIATE_TEST_SUITE_P(Writers, ArchiveCorpusTest, ::testing::ValuesIn(kWriters),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
