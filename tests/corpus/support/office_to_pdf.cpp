/*
 * Turns two documents into PDF with a single LibreOffice run, and gets page and image counts from
 * the text that PDF tools print. ConvertBothToPdf copies the documents under fixed names,
 * RunConversion starts the program on the copies, and WrittenPdf looks for each result. Both
 * halves of the pair carry the same run, so only the pdf path tells them apart.
 */
#include "corpus/support/office_to_pdf.h"

#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <utility>
#include <vector>

namespace corpus {
namespace {

constexpr int kImageListHeaderLines = 2;  // the column names and a rule

// Runs LibreOffice once over documents, writing their PDF files into folder/pdf.
ToolRun RunConversion(const std::string& soffice, const std::vector<std::string>& documents, const std::string& folder,
                      std::chrono::milliseconds limit)
{
    const std::string tmp = folder + "/tmp";
    // The parent comes first, as mkdir makes one level only. A folder that already exists just
    // makes the call fail, which is ignored.
    for (const std::string& made : {folder, folder + "/pdf", tmp})
        ::mkdir(made.c_str(), 0700);
    std::vector<std::string> args = {"/usr/bin/env", "TMPDIR=" + tmp,
                                     soffice,        "--headless",
                                     "--norestore",  "-env:UserInstallation=file://" + folder + "/profile",
                                     "--convert-to", "pdf",
                                     "--outdir",     folder + "/pdf"};
    args.insert(args.end(), documents.begin(), documents.end());
    return RunTool(args, limit);
}

// folder/pdf/name when LibreOffice wrote it and it is not empty, else "".
std::string WrittenPdf(const std::string& folder, const std::string& name)
{
    const std::string pdf = folder + "/pdf/" + name;
    struct stat st {};
    return ::stat(pdf.c_str(), &st) == 0 && st.st_size > 0 ? pdf : std::string();
}

}  // namespace

PdfConversionPair ConvertBothToPdf(const std::string& soffice, const std::string& input, const std::string& output,
                                   const std::string& folder, std::chrono::milliseconds limit)
{
    const std::string docs = folder + "/docs";
    ::mkdir(folder.c_str(), 0700);
    ::mkdir(docs.c_str(), 0700);
    std::vector<std::string> staged;
    for (const auto& [name, source] : {std::pair{"input", input}, {"output", output}}) {
        // LibreOffice names a PDF after its source's stem, so two documents of the same name would
        // overwrite each other's result. report.docx as the input becomes docs/input.docx and then
        // pdf/input.pdf; the extension is kept.
        const std::string copy = docs + "/" + name + std::filesystem::path(source).extension().string();
        std::error_code error;
        std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing, error);
        staged.push_back(copy);
    }
    PdfConversionPair result;
    result.input.run = RunConversion(soffice, staged, folder, limit);
    result.output.run = result.input.run;
    result.input.pdf = WrittenPdf(folder, "input.pdf");
    result.output.pdf = WrittenPdf(folder, "output.pdf");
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
    // Output without both header lines counts as unreadable, not as zero images; the header alone
    // gives 0.
    for (int skipped = 0; skipped < kImageListHeaderLines; ++skipped)
        if (!std::getline(lines, line))
            return std::nullopt;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string page, number, type;
        // The third column is the type. Rows of type smask or mask are left out, so an image with
        // a soft mask, listed in two rows, counts once.
        if (fields >> page >> number >> type && (type == "image" || type == "stencil"))
            ++count;
    }
    return count;
}

}  // namespace corpus
