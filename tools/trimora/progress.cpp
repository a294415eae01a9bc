/*
 * Writes progress messages to standard error, either one per line or, in live mode, over and over
 * on a single line that Close must end before other output follows.
 */
#include "tools/trimora/progress.h"

#include <cstdio>

namespace trimora_cli {

void ProgressPrinter::Line(const std::string& text)
{
    if (!m_enabled)
        return;
    if (m_live) {
        // Back to the line's start and clear it.
        std::fprintf(stderr, "\r\x1b[K%s", text.c_str());
        // The live text has no newline, so this remembers that the cursor still stands on it.
        m_lineOpen = true;
    } else {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
    std::fflush(stderr);
}

void ProgressPrinter::Started(size_t number, const std::string& path)
{
    Line("trimora: [" + std::to_string(number) + "/" + std::to_string(m_total) + "] slimming " + path);
}

void ProgressPrinter::Finished(size_t number, const std::string& path, const std::string& status)
{
    Line("trimora: [" + std::to_string(number) + "/" + std::to_string(m_total) + "] " + path + ": " + status);
}

void ProgressPrinter::Stopping()
{
    Line("trimora: interrupted; stopping");
    Close();
}

// Harmless to repeat: after Stopping has closed the line, a further call finds m_lineOpen false
// and prints no blank line.
void ProgressPrinter::Close()
{
    if (!m_lineOpen)
        return;
    std::fputc('\n', stderr);
    std::fflush(stderr);
    m_lineOpen = false;
}

}  // namespace trimora_cli
