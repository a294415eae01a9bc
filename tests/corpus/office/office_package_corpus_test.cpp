// Every Office package of the corpus (office/poi: with-images, no-images, not-zip) slimmed as a
// queue item with the environment's default settings, the output written into a temporary
// folder. Each item ends Done, AlreadySlimmed, Excluded, or Failed with a failure code (the files
// no zip reader opens always fail, password-protected packages with their own code); the corpus
// file keeps its bytes and the item leaves nothing in $TMPDIR. A package written passes
// `unzip -t` and check_package.py (CRCs, relationship Targets, content types), is alone in its
// folder, and compared with its input by package_changes.py (Python's zipfile) differs only in its
// re-encoded pictures, and in relationship parts and "[Content_Types].xml" only where a picture
// was renamed; every re-encoded picture decodes, is no larger than before and keeps its
// transparency.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "corpus/office/office_corpus_files.h"
#include "corpus/office/office_slim_run.h"
#include "corpus/support/corpus_files.h"
#include "corpus/support/tool_run.h"
#include "platform/imaging/decoded_image.h"
#include "support/saved_env.h"
#include "support/temp_folder.h"
#include "trimora/item.h"
#include "trimora/result_codes.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using officecorpus::CorpusFile;

const std::string kPython = TRIMORA_PYTHON_PATH;
const std::string kUnzip = TRIMORA_UNZIP_PATH;
const std::string kCheckPackage = TRIMORA_SOURCE_DIR "/tests/slimming/support/check_package.py";
const std::string kPackageChanges = TRIMORA_SOURCE_DIR "/tests/corpus/support/package_changes.py";
constexpr std::chrono::milliseconds kToolLimit = 60s;

struct PackageChanges {
    corpus::ToolRun run;
    std::vector<std::string> reEncoded;  // parts of the output
    std::vector<std::string> problems;
};

PackageChanges ChangesBetween(const std::string& in, const std::string& out)
{
    PackageChanges changes;
    changes.run = corpus::RunTool({kPython, kPackageChanges, in, out}, kToolLimit);
    std::istringstream lines(changes.run.out);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t tab = line.find('\t');
        const std::string kind = line.substr(0, tab);
        const std::string rest = tab == std::string::npos ? std::string() : line.substr(tab + 1);
        if (kind == "re-encoded")
            changes.reEncoded.push_back(rest);
        else if (kind == "problem")
            changes.problems.push_back(rest);
    }
    return changes;
}

bool Decode(const std::string& path, img::DecodedImage& image)
{
    const std::string bytes = testsupport::ReadBytes(path);
    return img::Decode(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), {}, image) ==
           img::Status::Ok;
}

class OfficePackageCorpus : public testsupport::TempFolderTest, public testing::WithParamInterface<CorpusFile> {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        ASSERT_TRUE(fs::create_directory(P("tmp")));
        ASSERT_TRUE(fs::create_directory(P("out")));
        ::setenv("TMPDIR", P("tmp").c_str(), 1);
    }

    // Both packages unpacked by unzip, the input's pictures beside the output's.
    void CheckPictures(const std::string& in, const std::string& out, const std::vector<std::string>& parts)
    {
        ASSERT_TRUE(corpus::RunTool({kUnzip, "-qq", in, "-d", P("input-parts")}, kToolLimit).ExitedWith(0));
        ASSERT_TRUE(corpus::RunTool({kUnzip, "-qq", out, "-d", P("output-parts")}, kToolLimit).ExitedWith(0));
        for (const std::string& part : parts) {
            img::DecodedImage now;
            ASSERT_TRUE(Decode(P("output-parts/" + part), now)) << part << " does not decode";
            EXPECT_TRUE(!now.raster.Empty() || now.vectorMetafile) << part;
            img::DecodedImage before;
            if (!Decode(P("input-parts/" + part), before))
                continue;  // under a new name: what it replaced is not known here
            const img::Size was = before.raster.GetSize();
            const img::Size is = now.raster.GetSize();
            EXPECT_TRUE(is.width <= was.width && is.height <= was.height)
                << part << " grew from " << was.width << "x" << was.height << " to " << is.width << "x" << is.height;
            EXPECT_TRUE(now.transparent || !before.transparent) << part << " lost its transparency";
        }
    }

    testsupport::SavedEnv savedTmp_{"TMPDIR"};
};

TEST_P(OfficePackageCorpus, EndsWithACodeAndWritesOnlyAValidPackageThatKeepsEveryOtherPart)
{
    const CorpusFile& file = GetParam();
    const std::string in = file.Path();
    const std::string before = testsupport::ReadBytes(in);
    const officecorpus::SlimRun run = officecorpus::SlimAsQueueItem(in, P("out"));
    ASSERT_TRUE(run.created) << "no Office document item for " << in;
    EXPECT_EQ(testsupport::ReadBytes(in), before) << "the corpus file was changed";
    EXPECT_TRUE(fs::is_empty(P("tmp"))) << "left in $TMPDIR: " << fs::directory_iterator(P("tmp"))->path();
    RecordProperty("item_status", officecorpus::StatusName(run.status));
    RecordProperty("result", officecorpus::HexCode(run.code));
    RecordProperty("input_size", std::to_string(before.size()));

    static const std::set<DWORD> kEnds{StatusDone, StatusAlreadySlimmed, StatusExcluded, StatusFailed};
    ASSERT_TRUE(kEnds.contains(run.status)) << officecorpus::StatusName(run.status);
    if (run.status == StatusFailed) {
        EXPECT_TRUE(FAILED(run.code)) << officecorpus::HexCode(run.code);
    }
    if (file.NotZip()) {
        EXPECT_EQ(run.status, StatusFailed);
        if (officecorpus::IsPasswordProtectedPackage(in)) {
            EXPECT_EQ(run.code, TRIMORA_E_PASSWORD_PROTECTED) << officecorpus::HexCode(run.code);
        }
    }
    if (run.status != StatusDone) {
        EXPECT_TRUE(fs::is_empty(P("out")))
            << "an output without a result: " << fs::directory_iterator(P("out"))->path();
        return;
    }

    const std::string& out = run.output;
    ASSERT_EQ(out, P("out/" + file.name));
    ASSERT_TRUE(testsupport::Exists(out));
    EXPECT_EQ(corpus::SortedNamesIn(P("out")), std::vector<std::string>{file.name}) << "left beside the output";
    const INT64 outSize = static_cast<INT64>(fs::file_size(out));
    RecordProperty("output_size", std::to_string(outSize));
    EXPECT_EQ(run.outputSize, outSize);
    EXPECT_LT(outSize, static_cast<INT64>(before.size())) << "an output no smaller than its input";

    const corpus::ToolRun unzip = corpus::RunTool({kUnzip, "-tq", out}, kToolLimit);
    EXPECT_TRUE(unzip.ExitedWith(0)) << "unzip -t: " << unzip.Describe() << "\n" << unzip.out.substr(0, 2000);
    const corpus::ToolRun check = corpus::RunTool({kPython, kCheckPackage, out}, kToolLimit);
    EXPECT_TRUE(check.ExitedWith(0) && check.out.empty()) << "check_package.py: " << check.Describe() << "\n"
                                                          << check.out.substr(0, 2000);

    const PackageChanges changes = ChangesBetween(in, out);
    ASSERT_TRUE(changes.run.ExitedWith(0)) << "package_changes.py: " << changes.run.Describe();
    for (const std::string& problem : changes.problems)
        ADD_FAILURE() << problem;
    // Each re-encoded part is what one picture item wrote.
    EXPECT_EQ(changes.reEncoded.size(), run.slimmedPictures.size())
        << "pictures ended Done: " << run.slimmedPictures.size();
    for (const std::string& part : changes.reEncoded)
        EXPECT_TRUE(std::any_of(run.slimmedPictures.begin(), run.slimmedPictures.end(),
                                [&](const std::string& written) { return written.ends_with("/" + part); }))
            << part << " changed, but no picture item wrote it";
    EXPECT_FALSE(changes.reEncoded.empty()) << "Done without a re-encoded picture";
    CheckPictures(in, out, changes.reEncoded);
}

// The folder holds the five password-protected packages that the corpus's README describes, so
// that the check of their result code runs on every one.
TEST(OfficePackageCorpusFiles, NotZipHoldsFivePasswordProtectedPackages)
{
    const std::vector<CorpusFile> files = officecorpus::FilesIn({"not-zip"});
    EXPECT_EQ(std::count_if(files.begin(), files.end(),
                            [](const CorpusFile& f) { return officecorpus::IsPasswordProtectedPackage(f.Path()); }),
              5);
}

INSTANTIATE_TEST_SUITE_P(Poi, OfficePackageCorpus,
                         testing::ValuesIn(officecorpus::FilesIn({"with-images", "no-images", "not-zip"})),
                         [](const auto& test) { return officecorpus::TestNameOf(test.param); });

}  // namespace
