// Every text the engine traces while a capture lives, in place of the debug output's sink.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/debug_output.h"

namespace testsupport {

class TraceCapture {
public:
    TraceCapture()
        : m_previous(plat::SetDebugSink([this](std::string_view text) {
              std::lock_guard lock(m_mutex);
              m_lines.emplace_back(text);
          }))
    {}
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;
    ~TraceCapture() { plat::SetDebugSink(std::move(m_previous)); }

    // The texts that begin with prefix, in the order traced.
    std::vector<std::string> Starting(std::string_view prefix) const
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> found;
        for (const std::string& line : m_lines)
            if (line.starts_with(prefix))
                found.push_back(line);
        return found;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
    plat::DebugSink m_previous;
};

}  // namespace testsupport
