/*
 * Opens regular files by UTF-16 path and reads them with pread at explicit offsets, so the
 * kernel's own file offset plays no part. Open and FileSizeOf both turn the path into file-system
 * bytes through KernelPath first and fail if that fails. Sequential reading keeps its position and
 * its end and error flags in the object, where Read updates them and Open and Close reset them.
 * ReadAt and Identity use only the descriptor and leave that state alone.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <utility>

#include "platform/utf.h"

namespace plat {

namespace {

// The kernel's form of a path; false when it cannot be represented or does not fit PATH_MAX.
bool KernelPath(std::u16string_view path, std::string& bytes) noexcept
{
    // The conversion may allocate; an exception escaping this noexcept function would end the
    // program.
    try {
        // PATH_MAX counts the terminating zero, so the longest path accepted has PATH_MAX - 1
        // bytes.
        return !path.empty() && ToFsBytes(path, bytes) && bytes.size() < PATH_MAX;
    } catch (...) {
        return false;
    }
}

// One pread call moves at most this much, well below the kernel's own limit per call.
constexpr size_t kMaxChunk = size_t{1} << 30;

}  // namespace

File::File(File&& other) noexcept
    : m_fd(std::move(other.m_fd)),
      m_position(std::exchange(other.m_position, 0)),
      m_atEnd(std::exchange(other.m_atEnd, false)),
      m_error(std::exchange(other.m_error, false))
{}

File& File::operator=(File&& other) noexcept
{
    // Without this test a self-move would close the very descriptor it is meant to keep.
    if (this != &other) {
        Close();
        m_fd = std::move(other.m_fd);
        m_position = std::exchange(other.m_position, 0);
        m_atEnd = std::exchange(other.m_atEnd, false);
        m_error = std::exchange(other.m_error, false);
    }
    return *this;
}

bool File::Open(std::u16string_view path, bool writable)
{
    Close();
    std::string bytes;
    if (!KernelPath(path, bytes))
        return false;
    // O_NONBLOCK keeps the open itself from waiting on a FIFO or device; such files are then
    // refused because they are not regular.
    UniqueFd fd(::open(bytes.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd)
        return false;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // The flag was wanted only for the open; the other status flags are kept.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return false;
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_RANDOM);  // only a hint: its result does not matter
    // The members change only after every check has passed, so a failed Open leaves the File
    // closed.
    m_fd = std::move(fd);
    m_position = 0;
    m_atEnd = false;
    m_error = false;
    return true;
}

void File::Close() noexcept
{
    m_fd.reset();
    m_position = 0;
    m_atEnd = false;
    m_error = false;
}

size_t File::ReadAt(int64_t position, void* buffer, size_t count, bool& ok) const noexcept
{
    ok = IsOpen() && position >= 0;
    if (!ok)
        return 0;
    auto* out = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < count) {
        const size_t chunk = count - done < kMaxChunk ? count - done : kMaxChunk;
        // The offset grows with done, so a short read continues where it stopped.
        const ssize_t n = ::pread(m_fd.get(), out + done, chunk, position + static_cast<int64_t>(done));
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n == 0)
            break;
        // A signal interrupted the call before any byte arrived; the same chunk is tried again.
        if (errno == EINTR)
            continue;
        ok = false;
        break;
    }
    return done;
}

bool File::Identity(FileIdentity& identity) const noexcept
{
    struct stat st;
    if (!IsOpen() || ::fstat(m_fd.get(), &st) != 0)
        return false;
    identity = IdentityOfStat(st);
    return true;
}

size_t File::Read(void* buffer, size_t count) noexcept
{
    if (!IsOpen()) {
        m_error = true;
        return 0;
    }
    // Once the end was met, later reads give 0 even if the file has grown, until Seek clears the
    // flag.
    if (count == 0 || m_atEnd)
        return 0;
    auto* out = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < count) {
        const size_t chunk = count - done < kMaxChunk ? count - done : kMaxChunk;
        const ssize_t n = ::pread(m_fd.get(), out + done, chunk, m_position);
        if (n > 0) {
            done += static_cast<size_t>(n);
            // Advancing per chunk leaves the position just after the delivered bytes when a later
            // chunk fails.
            m_position += n;
            continue;
        }
        if (n == 0) {
            m_atEnd = true;
            break;
        }
        if (errno == EINTR)
            continue;
        m_error = true;
        break;
    }
    return done;
}

bool File::Seek(int64_t position) noexcept
{
    if (!IsOpen() || position < 0)
        return false;
    // A position past the end is accepted; the next Read then meets the end of the file.
    m_position = position;
    m_atEnd = false;
    return true;
}

bool FileSizeOf(std::u16string_view path, int64_t& size)
{
    std::string bytes;
    if (!KernelPath(path, bytes))
        return false;
    struct stat st;
    if (::stat(bytes.c_str(), &st) != 0)
        return false;
    size = static_cast<int64_t>(st.st_size);
    return true;
}

}  // namespace plat
