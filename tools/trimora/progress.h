// Progress on standard error: one line per item start and end, or one live line on a terminal.
#pragma once

#include <cstddef>
#include <string>

namespace trimora_cli {

class ProgressPrinter {
public:
    // enabled: print at all; live: rewrite one line in place (a terminal).
    ProgressPrinter(bool enabled, bool live, size_t total) : m_enabled(enabled), m_live(live), m_total(total) {}
    ProgressPrinter(const ProgressPrinter&) = delete;
    ProgressPrinter& operator=(const ProgressPrinter&) = delete;
    ~ProgressPrinter() { Close(); }

    // Folders and archives add their files to the count as they begin.
    void SetTotal(size_t total) { m_total = total > m_total ? total : m_total; }
    void Started(size_t number, const std::string& path);
    void Finished(size_t number, const std::string& path, const std::string& status);
    void Stopping();
    // Ends a live line so that what follows starts on a line of its own.
    void Close();

private:
    void Line(const std::string& text);

    bool m_enabled;
    bool m_live;
    size_t m_total;
    bool m_lineOpen = false;
};

}  // namespace trimora_cli
