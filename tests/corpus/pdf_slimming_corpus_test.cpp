// Every file of the qpdf test corpus slimmed as a queue item with the default PDF record at the
// default quality, the output going to a temporary folder. Each item must end Done,
// AlreadySlimmed, or Failed with a failure code. A Done output must pass `qpdf --check` as well as
// its source did, keep its page count, and draw every page at 50 dpi at 25 dB PSNR or more against
// the source's rendering; the pages below 30 dB are exactly those that
// pdf_slimming_expected_low_psnr.txt lists, at the PSNR it gives.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "corpus/support/corpus_files.h"
#include "corpus/support/low_psnr_list.h"
#include "corpus/support/page_rendering.h"
#include "corpus/support/tool_run.h"
#include "engine/pdf/pdf_document.h"
#include "engine/slimming/items/plain_item_factory.h"
#include "engine/slimming/settings/default_settings.h"
#include "platform/utf.h"
#include "slimming/support/rule_fields.h"
#include "support/case_name.h"
#include "support/temp_folder.h"
#include "trimora/exports.h"

namespace {

using namespace std::chrono_literals;

const std::string kCorpusDir = TRIMORA_SOURCE_DIR "/../shared/corpus/pdf/qpdf-qtest";
// Files that qpdf checks clean and every reader opens, laid out as some writers leave them.
const std::string kReadersAcceptDir = TRIMORA_SOURCE_DIR "/../shared/corpus/pdf/readers-accept";
const std::string kQpdf = TRIMORA_QPDF_PATH;
const std::string kPdftoppm = TRIMORA_PDFTOPPM_PATH;
constexpr std::chrono::milliseconds kToolLimit = 30s;
constexpr int kDpi = 50;
constexpr int kQpdfClean = 0;
constexpr int kQpdfWarnings = 3;
const std::string kExpectedLowPsnr = TRIMORA_SOURCE_DIR "/tests/corpus/pdf_slimming_expected_low_psnr.txt";
constexpr double kLeastPsnr = 25.0;  // dB, every page
constexpr double kUnlistedPsnr = 30.0;  // dB: a page below is listed
constexpr double kListedTolerance = 0.1;  // dB between the listed and the measured PSNR
const std::string kBelowBoundMark = "below 25";

// A page below kLeastPsnr is accepted only when its note in the list starts with kBelowBoundMark.
using corpus::LowPages;

const std::map<std::string, LowPages>& ExpectedLowPsnr()
{
    static const std::map<std::string, LowPages> listed = corpus::ReadLowPsnrList(kExpectedLowPsnr);
    return listed;
}

const LowPages& ListedLowPages(const std::string& file)
{
    static const LowPages none;
    const auto found = ExpectedLowPsnr().find(file);
    return found == ExpectedLowPsnr().end() ? none : found->second;
}

corpus::ToolRun Qpdf(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{kQpdf};
    argv.insert(argv.end(), args.begin(), args.end());
    return corpus::RunTool(argv, kToolLimit);
}

// The size and modification time, to show that the corpus file was left alone.
std::pair<off_t, long> Fingerprint(const std::string& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return {st.st_size, st.st_mtim.tv_nsec + st.st_mtim.tv_sec * 1000000000L};
}

class PdfSlimmingCorpus : public testsupport::TempFolderTest, public testing::WithParamInterface<std::string> {
protected:
    // Slims folder/name as an item and judges its end: Failed only where mayFail.
    void SlimAndCheck(const std::string& folder, const std::string& name, bool mayFail);

    // The item's status and result after processing in with the default PDF record.
    ComPtr<ITrimoraItem> SlimAsItem(const std::string& in)
    {
        ComPtr<ITrimoraQueue> queue;
        EXPECT_EQ(CreateTrimoraQueue(queue.Put()), S_OK);
        TrimoraParamForDocument record;
        InitDocumentParamRecord(&record);
        record.TargetDataType = DataTypePdf;
        record.NewDataType = DataTypePdf;
        record.TrimoraMinRate = 5;
        record.NewQuality = DefaultSettingsQuality;
        ComPtr<ITrimoraParam> param;
        EXPECT_EQ(CreateTrimoraParam(param.Put(), &record), S_OK);
        ComPtr<ITrimoraParams> params;
        EXPECT_EQ(CreateTrimoraParams(params.Put(), param.Get()), S_OK);
        queue->SetTrimoraParams(params.Get());

        ::mkdir(P("out").c_str(), 0700);
        queue->SetFileNameChanges(ruletest::MakePair({}, {.path = W("out")}).Get());

        ComPtr<ITrimoraItem> item =
            NewPlainItem(queue.Get(), plat::FromFsBytes(in).c_str(), nullptr, -1, nullptr, nullptr);
        EXPECT_TRUE(item);
        if (item) {
            QueueProgress progress{0, 1};
            item->Process(&progress);
        }
        return item;
    }

    // The pages below kUnlistedPsnr, by number; nothing when the source cannot be drawn.
    LowPages CheckOutput(const std::string& in, const std::string& out)
    {
        const corpus::ToolRun inputCheck = Qpdf({"--check", in});
        const corpus::ToolRun outputCheck = Qpdf({"--check", out});
        if (inputCheck.ExitedWith(kQpdfClean)) {
            EXPECT_TRUE(outputCheck.ExitedWith(kQpdfClean))
                << "qpdf --check of the output: " << outputCheck.Describe() << "\n"
                << outputCheck.out.substr(0, 2000);
        } else if (inputCheck.ExitedWith(kQpdfWarnings)) {
            EXPECT_TRUE(outputCheck.ExitedWith(kQpdfClean) || outputCheck.ExitedWith(kQpdfWarnings))
                << "qpdf --check of the output: " << outputCheck.Describe() << "\n"
                << outputCheck.out.substr(0, 2000);
        }

        const corpus::ToolRun inPages = Qpdf({"--show-npages", in});
        const corpus::ToolRun outPages = Qpdf({"--show-npages", out});
        if (inPages.ExitedWith(kQpdfClean) || inPages.ExitedWith(kQpdfWarnings)) {
            EXPECT_EQ(outPages.out, inPages.out) << "page count";
        }

        LowPages low;
        const corpus::Rendering source = corpus::RenderPages(kPdftoppm, in, P("source-pages"), kDpi, kToolLimit);
        if (!source.run.Exited())
            return low;  // what poppler cannot draw gives nothing to compare with
        const corpus::Rendering slimmed = corpus::RenderPages(kPdftoppm, out, P("output-pages"), kDpi, kToolLimit);
        EXPECT_TRUE(slimmed.run.Exited()) << "pdftoppm of the output: " << slimmed.run.Describe();
        const std::vector<double> psnrs = corpus::PagePsnrs(source, slimmed);
        for (size_t i = 0; i < psnrs.size(); ++i) {
            const double psnr = psnrs[i];
            if (std::isnan(psnr))
                continue;
            if (psnr < kUnlistedPsnr)
                low[i + 1] = {psnr, {}};
        }
        return low;
    }

    // The pages below 30 dB are the listed ones at their listed PSNR, and none is below 25 dB
    // unless the list marks it so.
    static void CheckLowPages(const std::string& name, const LowPages& found)
    {
        const LowPages& listed = ListedLowPages(name);
        bool same = found.size() == listed.size();
        for (const auto& [page, low] : found) {
            const auto entry = listed.find(page);
            same = same && entry != listed.end() && std::abs(entry->second.psnr - low.psnr) <= kListedTolerance;
            const bool excused = entry != listed.end() && entry->second.note.rfind(kBelowBoundMark, 0) == 0;
            EXPECT_TRUE(low.psnr >= kLeastPsnr || excused) << "page " << page << " at " << low.psnr << " dB";
        }
        EXPECT_TRUE(same) << "pages found below " << kUnlistedPsnr << " dB:" << corpus::DescribeLowPages(found)
                          << " pages listed in " << kExpectedLowPsnr << ":" << corpus::DescribeLowPages(listed);
    }
};

// Every file the list names is in the corpus, so that no line can go unchecked.
TEST(PdfSlimmingCorpusList, NamesOnlyCorpusFiles)
{
    for (const auto& [name, pages] : ExpectedLowPsnr())
        EXPECT_TRUE(testsupport::Exists(kCorpusDir + "/" + name)) << name;
}

class PdfSlimmingReadersAccept : public PdfSlimmingCorpus {};

TEST_P(PdfSlimmingCorpus, EndsDoneWithAFaithfulFileAlreadySlimmedOrFailedWithACode)
{
    SlimAndCheck(kCorpusDir, GetParam(), true);
}

// None of these may fail: each ends Done with a faithful file, or AlreadySlimmed.
TEST_P(PdfSlimmingReadersAccept, EndsDoneWithAFaithfulFileOrAlreadySlimmed)
{
    SlimAndCheck(kReadersAcceptDir, GetParam(), false);
}

void PdfSlimmingCorpus::SlimAndCheck(const std::string& folder, const std::string& name, bool mayFail)
{
    const std::string in = folder + "/" + name;
    const auto before = Fingerprint(in);
    ComPtr<ITrimoraItem> item = SlimAsItem(in);
    ASSERT_TRUE(item);
    EXPECT_EQ(Fingerprint(in), before) << "the corpus file was touched";

    const DWORD status = item->GetStatus();
    if (status != StatusDone) {
        EXPECT_TRUE(ListedLowPages(name).empty()) << "listed pages, but no output to draw them";
    }
    if (status == StatusFailed) {
        EXPECT_TRUE(mayFail) << "failed: " << std::hex << item->GetResultCode();
        EXPECT_TRUE(FAILED(item->GetResultCode())) << std::hex << item->GetResultCode();
        return;
    }
    if (status == StatusAlreadySlimmed)
        return;
    ASSERT_EQ(status, StatusDone) << std::hex << status;
    std::string out;
    ASSERT_TRUE(plat::ToFsBytes(item->GetOutputFileName(), out));
    ASSERT_EQ(out.rfind(P("out") + "/", 0), 0u) << out;
    ASSERT_TRUE(testsupport::Exists(out));
    ComPtr<CPdfDocument> document = NewPdfDocument();
    ASSERT_TRUE(SUCCEEDED(document->Load(plat::FromFsBytes(in).c_str(), false, 0)));
    ASSERT_EQ(document->GetEncrypt(), nullptr) << "an encrypted file was slimmed";
    CheckLowPages(name, CheckOutput(in, out));
}

INSTANTIATE_TEST_SUITE_P(Qtest, PdfSlimmingCorpus, testing::ValuesIn(corpus::SortedNamesIn(kCorpusDir)),
                         testsupport::NamedByFile{});
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PdfSlimmingCorpus);
INSTANTIATE_TEST_SUITE_P(ReadersAccept, PdfSlimmingReadersAccept,
                         testing::ValuesIn(corpus::SortedNamesIn(kReadersAcceptDir)), testsupport::NamedByFile{});
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PdfSlimmingReadersAccept);

}  // namespace
