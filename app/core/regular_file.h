// A file descriptor that closes itself, and the bounded read of a whole regular file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

namespace trimora_app {

class UniqueFd {
public:
    explicit UniqueFd(int fd) noexcept : m_fd(fd) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd();

    int Get() const noexcept { return m_fd; }
    int Release() noexcept { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

// The bytes of path when it is a regular file of at most limit bytes (also when it grows while
// it is read); nothing otherwise. Something else put in the file's place (a FIFO, a device) is
// refused without blocking.
std::optional<std::string> ReadRegularFile(const std::string& path, size_t limit);

}  // namespace trimora_app
