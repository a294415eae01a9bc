#include "corpus/support/office_to_pdf.h"

#include <sys/stat.h>

#include <sstream>

#include "corpus/support/corpus_files.h"

namespace corpus {
namespace {

constexpr int kImageListHeaderLines = 2;  // the column names and a rule

}  // namespace

PdfConversion ConvertToPdf(const std::string& soffice, const std::string& document, const std::string& folder,
                           std::chrono::milliseconds limit)
{
    PdfConversion result;
    const std::string pdfFolder = folder + "/pdf";
    const std::string tmp = folder + "/tmp";
    for (const std::string& made : {folder, pdfFolder, tmp})
        ::mkdir(made.c_str(), 0700);
    result.run = RunTool(
        {"/usr/bin/env", "TMPDIR=" + tmp, soffice, "--headless", "--norestore",
         "-env:UserInstallation=file://" + folder + "/profile", "--convert-to", "pdf", "--outdir", pdfFolder, document},
        limit);
    for (const std::string& name : SortedNamesIn(pdfFolder))
        if (name.ends_with(".pdf")) {
            struct stat st {};
            if (::stat((pdfFolder + "/" + name).c_str(), &st) == 0 && st.st_size > 0)
                result.pdf = pdfFolder + "/" + name;
        }
    return result;
}

std::optional<int> PdfPageCount(const std::string& pdfinfo, const std::string& pdf, std::chrono::milliseconds limit)
{
    const ToolRun run = RunTool({pdfinfo, pdf}, limit);
    if (!run.ExitedWith(0))
        return std::nullopt;
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind("Pages:", 0) == 0)
            return std::stoi(line.substr(6));
    return std::nullopt;
}

std::optional<int> PdfImageCount(const std::string& pdfimages, const std::string& pdf, std::chrono::milliseconds limit)
{
    const ToolRun run = RunTool({pdfimages, "-list", pdf}, limit);
    if (!run.ExitedWith(0))
        return std::nullopt;
    std::istringstream lines(run.out);
    std::string line;
    int count = 0;
    for (int skipped = 0; skipped < kImageListHeaderLines; ++skipped)
        if (!std::getline(lines, line))
            return std::nullopt;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string page, number, type;
        if (fields >> page >> number >> type && (type == "image" || type == "stencil"))
            ++count;
    }
    return count;
}

}  // namespace corpus
