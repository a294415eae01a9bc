// The Office packages of the corpus that slim Done, drawn by LibreOffice before and after: the
// package is slimmed as in the package suite, then LibreOffice converts input and output to PDF
// (headless, each conversion with a profile of its own, within a time limit). Wherever it
// converts the input it converts the output, to as many pages (pdfinfo) and drawn images
// (pdfimages -list), and every page rendered at 50 dpi stays at 30 dB PSNR or more against the
// input's page, but for the pages office_slimming_expected_low_psnr.txt lists, with their PSNR
// and the reason. Without LibreOffice these cases skip.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <sstream>
#include <string>

#include "corpus/office/office_corpus_files.h"
#include "corpus/office/office_slim_run.h"
#include "corpus/support/low_psnr_list.h"
#include "corpus/support/office_to_pdf.h"
#include "corpus/support/page_rendering.h"
#include "support/saved_env.h"
#include "support/temp_folder.h"
#include "trimora/item.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using corpus::LowPages;
using officecorpus::CorpusFile;

const std::string kSoffice = TRIMORA_SOFFICE_PATH;
const std::string kPdfinfo = TRIMORA_PDFINFO_PATH;
const std::string kPdfimages = TRIMORA_PDFIMAGES_PATH;
const std::string kPdftoppm = TRIMORA_PDFTOPPM_PATH;
const std::string kExpectedLowPsnr = TRIMORA_SOURCE_DIR "/tests/corpus/office_slimming_expected_low_psnr.txt";
constexpr std::chrono::milliseconds kConversionLimit = 120s;
constexpr std::chrono::milliseconds kToolLimit = 60s;
constexpr int kDpi = 50;
constexpr double kLeastPsnr = 30.0;  // dB, every page not listed
constexpr double kListedTolerance = 0.1;  // dB between the listed and the measured PSNR

const std::map<std::string, LowPages>& ExpectedLowPsnr()
{
    static const std::map<std::string, LowPages> listed = corpus::ReadLowPsnrList(kExpectedLowPsnr);
    return listed;
}

const LowPages& ListedLowPages(const std::string& name)
{
    static const LowPages none;
    const auto found = ExpectedLowPsnr().find(name);
    return found == ExpectedLowPsnr().end() ? none : found->second;
}

std::string Decibels(double psnr)
{
    if (std::isinf(psnr))
        return "identical";
    std::ostringstream text;
    text.precision(1);
    text << std::fixed << psnr;
    return text.str();
}

class OfficeRenderingCorpus : public testsupport::TempFolderTest, public testing::WithParamInterface<CorpusFile> {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        for (const std::string& tool : {kSoffice, kPdfinfo, kPdfimages, kPdftoppm})
            if (tool.empty() || ::access(tool.c_str(), X_OK) != 0)
                GTEST_SKIP() << "LibreOffice or poppler-utils is not installed (scripts/install-deps.sh)";
        ASSERT_TRUE(fs::create_directory(P("tmp")));
        ASSERT_TRUE(fs::create_directory(P("out")));
        ::setenv("TMPDIR", P("tmp").c_str(), 1);
    }

    // The pages below kLeastPsnr, by number, and the lowest PSNR of all pages.
    LowPages ComparePages(const std::string& inPdf, const std::string& outPdf, double& lowest)
    {
        LowPages low;
        lowest = std::numeric_limits<double>::infinity();
        const corpus::Rendering source = corpus::RenderPages(kPdftoppm, inPdf, P("input-pages"), kDpi, kToolLimit);
        const corpus::Rendering slimmed = corpus::RenderPages(kPdftoppm, outPdf, P("output-pages"), kDpi, kToolLimit);
        EXPECT_TRUE(source.run.ExitedWith(0)) << "pdftoppm of the input's PDF: " << source.run.Describe();
        EXPECT_TRUE(slimmed.run.ExitedWith(0)) << "pdftoppm of the output's PDF: " << slimmed.run.Describe();
        const std::vector<double> psnrs = corpus::PagePsnrs(source, slimmed);
        for (size_t i = 0; i < psnrs.size(); ++i) {
            const double psnr = psnrs[i];
            if (std::isnan(psnr))
                continue;
            lowest = std::min(lowest, psnr);
            if (psnr < kLeastPsnr)
                low[i + 1] = {psnr, {}};
        }
        return low;
    }

    testsupport::SavedEnv savedTmp_{"TMPDIR"};
};

// Every line of the list names a page of a file of the corpus, and gives its reason.
TEST(OfficeRenderingCorpusList, NamesCorpusFilesWithAReason)
{
    const std::vector<CorpusFile> files = officecorpus::FilesIn({"with-images", "no-images"});
    for (const auto& [name, pages] : ExpectedLowPsnr()) {
        EXPECT_TRUE(std::any_of(files.begin(), files.end(), [&](const CorpusFile& f) { return f.name == name; }))
            << name;
        for (const auto& [page, low] : pages)
            EXPECT_FALSE(low.note.empty()) << name << " page " << page << " has no reason";
    }
}

TEST_P(OfficeRenderingCorpus, LibreOfficeDrawsTheOutputAsItDrawsTheInput)
{
    const CorpusFile& file = GetParam();
    const officecorpus::SlimRun run = officecorpus::SlimAsQueueItem(file.Path(), P("out"));
    ASSERT_TRUE(run.created);
    if (run.status != StatusDone) {
        EXPECT_TRUE(ListedLowPages(file.name).empty()) << "listed pages, but no output to draw";
        RecordProperty("verdict", "no output");
        GTEST_SKIP() << "no output to compare: " << officecorpus::StatusName(run.status);
    }

    const auto [input, output] =
        corpus::ConvertBothToPdf(kSoffice, file.Path(), run.output, P("lo"), 2 * kConversionLimit);
    if (input.pdf.empty()) {
        RecordProperty("verdict", "input not converted");
        GTEST_SKIP() << "LibreOffice does not convert the input: " << input.run.Describe();
    }
    ASSERT_FALSE(output.pdf.empty()) << "LibreOffice converts the input but not the output: " << output.run.Describe();

    EXPECT_EQ(corpus::PdfPageCount(kPdfinfo, output.pdf, kToolLimit),
              corpus::PdfPageCount(kPdfinfo, input.pdf, kToolLimit))
        << "pages";
    EXPECT_EQ(corpus::PdfImageCount(kPdfimages, output.pdf, kToolLimit),
              corpus::PdfImageCount(kPdfimages, input.pdf, kToolLimit))
        << "drawn images";

    double lowest = 0;
    const LowPages found = ComparePages(input.pdf, output.pdf, lowest);
    RecordProperty("lowest_psnr", Decibels(lowest));
    RecordProperty("verdict", "converted");
    const LowPages& listed = ListedLowPages(file.name);
    bool same = found.size() == listed.size();
    for (const auto& [page, low] : found) {
        const auto entry = listed.find(page);
        same = same && entry != listed.end() && std::abs(entry->second.psnr - low.psnr) <= kListedTolerance;
    }
    EXPECT_TRUE(same) << "pages found below " << kLeastPsnr << " dB:" << corpus::DescribeLowPages(found)
                      << " pages listed in " << kExpectedLowPsnr << ":" << corpus::DescribeLowPages(listed);
}

INSTANTIATE_TEST_SUITE_P(Poi, OfficeRenderingCorpus,
                         testing::ValuesIn(officecorpus::FilesIn({"with-images", "no-images"})),
                         [](const auto& test) { return officecorpus::TestNameOf(test.param); });

}  // namespace
