// A regular file opened for random-access reading, with 64-bit positions and the end-of-file
// and error indicators of a C stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/fs.h"
#include "platform/unique_fd.h"

namespace plat {

class File {
public:
    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    ~File() { Close(); }

    // Opens a regular file read-only, or read-write when writable, at position 0 with the
    // random-access hint. False for paths no file name can hold, paths of PATH_MAX bytes or
    // more, anything but a regular file, and every failure of the system.
    bool Open(std::u16string_view path, bool writable);
    bool IsOpen() const noexcept { return static_cast<bool>(m_fd); }
    void Close() noexcept;

    // Reads up to count bytes at the position and advances it; fewer bytes mean the end of the
    // file (AtEnd) or a read error (HasError). Like a C stream, the end indicator is sticky
    // until the next Seek and the error indicator until Close.
    size_t Read(void* buffer, size_t count) noexcept;
    // Moves to an absolute position and clears the end indicator; false for a negative one.
    bool Seek(int64_t position) noexcept;
    // Reads up to count bytes at an absolute position, leaving the position and the indicators
    // alone; safe on several threads at once. Fewer bytes than count: the end of the file, or
    // ok false for a read error.
    size_t ReadAt(int64_t position, void* buffer, size_t count, bool& ok) const noexcept;
    // The open file's identity now; false when none is open or it cannot be asked.
    bool Identity(FileIdentity& identity) const noexcept;
    // The position, or -1 when no file is open.
    int64_t Tell() const noexcept { return IsOpen() ? m_position : -1; }
    bool AtEnd() const noexcept { return m_atEnd; }
    bool HasError() const noexcept { return m_error; }

private:
    UniqueFd m_fd;
    int64_t m_position = 0;
    bool m_atEnd = false;
    bool m_error = false;
};

// The size in bytes of what path names (links followed); false when it cannot be asked.
bool FileSizeOf(std::u16string_view path, int64_t& size);

}  // namespace plat
