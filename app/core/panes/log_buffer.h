// The processing log: the newest lines up to a cap, as the log pane shows them.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace trimora_app {

class LogBuffer {
public:
    static constexpr size_t kDefaultLineCap = 10000;

    // Starts with the line "処理ログ".
    explicit LogBuffer(size_t lineCap = kDefaultLineCap);

    // One line (its own line breaks are kept inside it); drops the oldest beyond the cap.
    void AppendLine(std::string_view line);
    size_t LineCount() const noexcept { return m_lines.size(); }
    const std::deque<std::string>& Lines() const noexcept { return m_lines; }
    // Every line followed by "\n".
    std::string Text() const;

private:
    size_t m_cap;
    std::deque<std::string> m_lines;
};

}  // namespace trimora_app
