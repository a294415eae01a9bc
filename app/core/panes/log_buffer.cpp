/*
 * New lines enter a deque at the back, and the oldest leave at the front once the cap is passed.
 */
#include "app/core/panes/log_buffer.h"

#include "app/core/strings.h"

namespace trimora_app {

// A cap of 0 becomes 1, since otherwise each line would be dropped as soon as it was added.
LogBuffer::LogBuffer(size_t lineCap) : m_cap(lineCap == 0 ? 1 : lineCap) { AppendLine(texts::kLogFirstLine); }

void LogBuffer::AppendLine(std::string_view line)
{
    m_lines.emplace_back(line);
    while (m_lines.size() > m_cap)
        m_lines.pop_front();
}

std::string LogBuffer::Text() const
{
    std::string text;
    for (const std::string& line : m_lines) {
        text += line;
        text += '\n';
    }
    return text;
}

}  // namespace trimora_app
