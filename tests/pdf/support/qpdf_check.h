// qpdf --check on a file written by a test, when qpdf was found at configure time.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "corpus/support/tool_run.h"

namespace pdftest {

// qpdf --check's exit codes.
constexpr int kQpdfClean = 0;
constexpr int kQpdfWarnings = 3;

struct QpdfVerdict {
    int exitCode = -1;
    std::string report;  // what qpdf printed, or why it did not run
};

// nullopt when qpdf is not installed.
inline std::optional<QpdfVerdict> QpdfCheck(const std::string& path)
{
#ifdef TRIMORA_QPDF_PATH
    using namespace std::chrono_literals;
    const corpus::ToolRun run = corpus::RunTool({TRIMORA_QPDF_PATH, "--check", path}, 30s);
    return QpdfVerdict{run.Exited() ? run.exitCode : -1, run.Describe() + "\n" + run.out};
#else
    (void)path;
    return std::nullopt;
#endif
}

}  // namespace pdftest
