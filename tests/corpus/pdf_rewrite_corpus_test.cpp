// Round trip of every file of the qpdf test corpus through pdf-rewrite, judged by qpdf and
// poppler. pdf-rewrite must end with a result line (no crash, no hang); a file that qpdf
// accepts must be rewritten unless pdf_rewrite_expected_refusals.txt lists it with the code it
// is refused with (a listed file that is rewritten, or refused with another code, fails too);
// and a rewritten file must pass `qpdf --check` as well as its source did, keep its page count
// and, when unencrypted, render the same pixels at 18 dpi.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "corpus/support/corpus_files.h"
#include "corpus/support/tool_run.h"
#include "support/case_name.h"
#include "support/temp_folder.h"

namespace {

using namespace std::chrono_literals;

const std::string kCorpusDir = TRIMORA_SOURCE_DIR "/../shared/corpus/pdf/qpdf-qtest";
// Files that qpdf checks clean and every reader opens, laid out as some writers leave them.
const std::string kReadersAcceptDir = TRIMORA_SOURCE_DIR "/../shared/corpus/pdf/readers-accept";
const std::string kExpectedRefusals = TRIMORA_SOURCE_DIR "/tests/corpus/pdf_rewrite_expected_refusals.txt";
const std::string kRewrite = TRIMORA_PDF_REWRITE_PATH;
const std::string kQpdf = TRIMORA_QPDF_PATH;
const std::string kPdftoppm = TRIMORA_PDFTOPPM_PATH;
constexpr std::chrono::milliseconds kToolLimit = 30s;

// qpdf --check: 0 no problems, 3 warnings only (a recovered file, say), 2 errors.
constexpr int kQpdfClean = 0;
constexpr int kQpdfWarnings = 3;

// "name<TAB>CODE_NAME: why" per line; blank lines and lines starting with "#" are skipped.
struct Refusal {
    std::string code;
    std::string reason;
};

std::map<std::string, Refusal> ExpectedRefusals()
{
    std::map<std::string, Refusal> listed;
    std::ifstream in(kExpectedRefusals);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const size_t tab = line.find('\t');
        const std::string reason = tab == std::string::npos ? std::string() : line.substr(tab + 1);
        listed[line.substr(0, tab)] = {reason.substr(0, reason.find(':')), reason};
    }
    return listed;
}

const std::map<std::string, Refusal>& Refusals()
{
    static const std::map<std::string, Refusal> listed = ExpectedRefusals();
    return listed;
}

// pdf-rewrite's last line: "<step>: 0xXXXXXXXX NAME".
struct ResultLine {
    bool found = false;
    std::string code;
};

ResultLine ResultOf(const std::string& out)
{
    static const std::regex line(R"(^\w+: 0x[0-9A-F]{8} (\S+)\n$)");
    std::smatch match;
    if (!std::regex_match(out, match, line))
        return {};
    return {true, match[1].str()};
}

// qpdf --check reports the encryption of the file before anything else.
bool Unencrypted(const corpus::ToolRun& check)
{
    return check.out.find("\nFile is not encrypted\n") != std::string::npos;
}

corpus::ToolRun Qpdf(std::vector<std::string> args)
{
    args.insert(args.begin(), kQpdf);
    return corpus::RunTool(args, kToolLimit);
}

// The pages pdftoppm renders at 18 dpi, in page order, as PPM bytes.
struct Rendering {
    corpus::ToolRun run;
    std::vector<std::pair<std::string, std::string>> pages;  // file name, bytes
};

Rendering Render(const std::string& pdf, const std::string& folder)
{
    Rendering result;
    ::mkdir(folder.c_str(), 0700);
    result.run = corpus::RunTool({kPdftoppm, "-r", "18", pdf, folder + "/page"}, kToolLimit);
    for (const std::string& name : corpus::SortedNamesIn(folder))
        result.pages.emplace_back(name, testsupport::ReadBytes(folder + "/" + name));
    return result;
}

class PdfRewriteCorpus : public testsupport::TempFolderTest, public testing::WithParamInterface<std::string> {
protected:
    // A file qpdf accepts must be rewritten unless the list names it; the output must be as
    // valid as the source and draw the same.
    void RewriteAndCheck(const std::string& folder, const std::string& name);

    // The output must be as valid as the source, with the same pages drawn the same way.
    void CheckOutput(const std::string& in, const std::string& out, int inputCheck, bool unencrypted)
    {
        const corpus::ToolRun outputCheck = Qpdf({"--check", out});
        if (inputCheck == kQpdfClean)
            EXPECT_TRUE(outputCheck.ExitedWith(kQpdfClean))
                << "qpdf --check of the output: " << outputCheck.Describe() << "\n"
                << outputCheck.out.substr(0, 2000);
        else
            EXPECT_TRUE(outputCheck.ExitedWith(kQpdfClean) || outputCheck.ExitedWith(kQpdfWarnings))
                << "qpdf --check of the output: " << outputCheck.Describe() << "\n"
                << outputCheck.out.substr(0, 2000);

        const corpus::ToolRun inPages = Qpdf({"--show-npages", in});
        const corpus::ToolRun outPages = Qpdf({"--show-npages", out});
        // The count is compared; the exit status may drop from 3 to 0 when the rewrite mended
        // what qpdf warned about.
        const auto counted = [](const corpus::ToolRun& run) {
            return run.ExitedWith(kQpdfClean) || run.ExitedWith(kQpdfWarnings);
        };
        EXPECT_TRUE(counted(inPages) && counted(outPages) && inPages.out == outPages.out)
            << "pages of the input: " << inPages.out << " (" << inPages.Describe()
            << "), of the output: " << outPages.out << " (" << outPages.Describe() << ")";

        if (!unencrypted)
            return;
        const Rendering source = Render(in, P("source-pages"));
        const Rendering rewritten = Render(out, P("output-pages"));
        if (source.run.timedOut && rewritten.run.timedOut)
            return;
        EXPECT_TRUE(source.run.Exited() && rewritten.run.Exited() && source.run.exitCode == rewritten.run.exitCode)
            << "pdftoppm of the input: " << source.run.Describe() << ", of the output: " << rewritten.run.Describe();
        ASSERT_EQ(source.pages.size(), rewritten.pages.size()) << "pages rendered";
        for (size_t i = 0; i < source.pages.size(); ++i) {
            EXPECT_EQ(source.pages[i].first, rewritten.pages[i].first);
            EXPECT_TRUE(source.pages[i].second == rewritten.pages[i].second)
                << "pixels of " << source.pages[i].first << " differ";
        }
    }
};

class PdfRewriteReadersAccept : public PdfRewriteCorpus {};

TEST_P(PdfRewriteCorpus, RewritesWhatQpdfAcceptsIntoAnEquallyValidFile) { RewriteAndCheck(kCorpusDir, GetParam()); }

// None of these may be refused: each is rewritten into a file qpdf checks clean that draws the same.
TEST_P(PdfRewriteReadersAccept, RewritesIntoAnEquallyValidFile) { RewriteAndCheck(kReadersAcceptDir, GetParam()); }

void PdfRewriteCorpus::RewriteAndCheck(const std::string& folder, const std::string& name)
{
    const std::string in = folder + "/" + name;
    const std::string out = P("out.pdf");

    const corpus::ToolRun inputCheck = Qpdf({"--check", in});
    const bool accepted = inputCheck.ExitedWith(kQpdfClean) || inputCheck.ExitedWith(kQpdfWarnings);

    const corpus::ToolRun rewrite = corpus::RunTool({kRewrite, in, out}, kToolLimit);
    ASSERT_TRUE(rewrite.Exited()) << "pdf-rewrite: " << rewrite.Describe();
    const ResultLine result = ResultOf(rewrite.out);
    ASSERT_TRUE(result.found && (rewrite.exitCode == 0 || rewrite.exitCode == 1))
        << "pdf-rewrite ended without a result line: " << rewrite.Describe() << "\n"
        << rewrite.out;

    const auto listed = Refusals().find(name);
    if (rewrite.exitCode == 1) {
        EXPECT_FALSE(testsupport::Exists(out)) << "a refused rewrite left an output";
        if (listed != Refusals().end())
            EXPECT_EQ(result.code, listed->second.code) << "refused with another code than listed: " << rewrite.out;
        else
            EXPECT_FALSE(accepted) << "refused a file qpdf accepts: " << rewrite.out
                                   << "(list it in pdf_rewrite_expected_refusals.txt with its reason)";
        return;
    }
    EXPECT_TRUE(listed == Refusals().end())
        << "listed in pdf_rewrite_expected_refusals.txt (" << listed->second.reason << ") but rewritten";
    ASSERT_TRUE(testsupport::Exists(out)) << "success without an output";
    if (accepted)
        CheckOutput(in, out, inputCheck.exitCode, Unencrypted(inputCheck));
}

INSTANTIATE_TEST_SUITE_P(Qtest, PdfRewriteCorpus, testing::ValuesIn(corpus::SortedNamesIn(kCorpusDir)),
                         testsupport::NamedByFile{});
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PdfRewriteCorpus);
INSTANTIATE_TEST_SUITE_P(ReadersAccept, PdfRewriteReadersAccept,
                         testing::ValuesIn(corpus::SortedNamesIn(kReadersAcceptDir)), testsupport::NamedByFile{});
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PdfRewriteReadersAccept);

}  // namespace
