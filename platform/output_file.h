// A file written once from start to end through a buffer (a part already written may be written
// again, as a header is once what follows it is known). Every write, the flush and the close
// are checked; the first failure sticks, so a caller may test only at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/fs.h"
#include "platform/unique_fd.h"

namespace plat {

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() = default;  // an unfinished file is closed unflushed

    // Opens path for writing, creating it (mode 0666 less the umask) when absent, without
    // truncating yet: Truncate does that once the caller knows the file is a new one to it.
    FsError Open(std::u16string_view path);
    // True when the open file and what other names are one file (same device and inode).
    bool IsSameFileAs(std::u16string_view other) const noexcept;
    // Empties the file; one that is empty already is not touched.
    bool Truncate() noexcept;

    bool Write(std::string_view bytes) noexcept;
    // Writes bytes again over ones written before, from position at; false (and nothing
    // written) when they do not all lie within what was written.
    bool Rewrite(uint64_t at, std::string_view bytes) noexcept;
    // Flushes and closes; false when anything since Open failed.
    bool Finish() noexcept;

    bool Failed() const noexcept { return m_failed; }
    uint64_t Written() const noexcept { return m_written; }

private:
    bool Flush() noexcept;

    UniqueFd m_fd;
    std::unique_ptr<char[]> m_buffer;
    size_t m_used = 0;
    uint64_t m_written = 0;
    bool m_failed = false;
};

}  // namespace plat
