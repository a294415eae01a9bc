// A regular file read once from its start to its end, opened without following a link, with
// its state at the open kept so that a change during the read shows.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "platform/fs.h"
#include "platform/unique_fd.h"

namespace plat {

class SequentialFile {
public:
    // Other for a link, a folder, a FIFO or a device (the open never waits on one); otherwise
    // as the system answers.
    FsError Open(std::u16string_view path);
    bool IsOpen() const noexcept { return static_cast<bool>(m_fd); }
    void Close() noexcept { m_fd.reset(); }

    // The file as it was when it was opened (its identity).
    const FileIdentity& Opened() const noexcept { return m_opened; }
    // Fills buffer from the position on and advances it; got is less than the buffer's size
    // only at the end of the file.
    FsError Read(std::span<char> buffer, size_t& got) noexcept;
    // The open file still has the identity it had when it was opened.
    bool Unchanged() const noexcept;

private:
    UniqueFd m_fd;
    FileIdentity m_opened;
};

}  // namespace plat
