// Documents converted to PDF by LibreOffice, headless, with a profile and temporary folder of
// their own so that conversions may run side by side; and what poppler's tools count in a PDF file.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "corpus/support/tool_run.h"

namespace corpus {

struct PdfConversion {
    ToolRun run;
    std::string pdf;  // the file written; empty when there is none
};

struct PdfConversionPair {
    PdfConversion input;
    PdfConversion output;
};

// Converts two documents of one type in a single LibreOffice run (its start-up with a fresh
// profile costs more than a conversion): copies named input.<ext> and output.<ext> are made in
// folder/docs and converted into folder/pdf.
PdfConversionPair ConvertBothToPdf(const std::string& soffice, const std::string& input, const std::string& output,
                                   const std::string& folder, std::chrono::milliseconds limit);

// The "Pages:" that pdfinfo reports; nothing when it fails.
std::optional<int> PdfPageCount(const std::string& pdfinfo, const std::string& pdf, std::chrono::milliseconds limit);

// The images that `pdfimages -list` lists as drawn ("image" and "stencil"; not the masks that
// belong to them: a picture whose alpha channel was opaque throughout may lose its soft mask);
// nothing when it fails.
std::optional<int> PdfImageCount(const std::string& pdfimages, const std::string& pdf, std::chrono::milliseconds limit);

}  // namespace corpus
