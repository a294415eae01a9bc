/*
 * Appended bytes gather in a buffer and reach the descriptor when the next piece no longer fits,
 * before a rewrite of flushed bytes, or at Finish. While nothing has failed, m_written counts the
 * bytes accepted and m_used those still buffered, so their difference is the descriptor's offset.
 * A successful Open resets both counts and the failure flag. Truncate belongs before the first
 * Write, since it changes neither the counts nor the offset.
 */
#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

namespace plat {

namespace {

constexpr size_t kBufferSize = 1 << 20;

bool WriteAll(int fd, const char* data, size_t size) noexcept
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        // A result of 0 counts as failure too, or the loop could spin without progress.
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

FsError OutputFile::Open(std::u16string_view path)
{
    std::string bytes;
    if (const FsError error = PathToFs(path, bytes); error != FsError::Ok)
        return error;
    try {
        // Not zero-filled: a file written in one piece never touches most of it.
        if (!m_buffer)
            m_buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
    } catch (...) {
        return FsError::Other;
    }
    UniqueFd fd(::open(bytes.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666));
    if (!fd)
        return FsErrorFromErrno(errno);
    // Checked on the descriptor, not the path, so the answer concerns the very file that was
    // opened.
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return FsError::Other;
    m_fd = std::move(fd);
    m_used = 0;
    m_written = 0;
    m_failed = false;
    return FsError::Ok;
}

bool OutputFile::IsSameFileAs(std::u16string_view other) const noexcept
{
    if (!m_fd)
        return false;
    FileInfo info;
    struct stat st;
    return Stat(other, info, true) == FsError::Ok && ::fstat(m_fd.get(), &st) == 0 &&
           info.device == static_cast<uint64_t>(st.st_dev) && info.inode == static_cast<uint64_t>(st.st_ino);
}

bool OutputFile::Truncate() noexcept
{
    struct stat st;
    if (!m_fd || ::fstat(m_fd.get(), &st) != 0) {
        m_failed = true;
        return false;
    }
    // An empty file is left as it is: on ext4 a truncation to zero makes the close write the
    // file out, which a temporary result that is thrown away never needs.
    if (st.st_size != 0 && ::ftruncate(m_fd.get(), 0) != 0)
        m_failed = true;
    return !m_failed;
}

bool OutputFile::Flush() noexcept
{
    if (m_used > 0 && !m_failed && !WriteAll(m_fd.get(), m_buffer.get(), m_used))
        m_failed = true;
    m_used = 0;
    return !m_failed;
}

bool OutputFile::Write(std::string_view bytes) noexcept
{
    if (!m_fd || m_failed)
        return false;
    if (bytes.empty())
        return true;
    // With 1,048,000 bytes buffered, 576 more still fit; 577 force a flush first.
    if (bytes.size() > kBufferSize - m_used) {
        if (!Flush())
            return false;
        // The flush has just emptied the buffer, so writing directly keeps the bytes in order.
        if (bytes.size() >= kBufferSize) {
            if (!WriteAll(m_fd.get(), bytes.data(), bytes.size()))
                m_failed = true;
            else
                m_written += bytes.size();
            return !m_failed;
        }
    }
    std::memcpy(m_buffer.get() + m_used, bytes.data(), bytes.size());
    m_used += bytes.size();
    m_written += bytes.size();
    return true;
}

bool OutputFile::Rewrite(uint64_t at, std::string_view bytes) noexcept
{
    // Testing at first keeps the subtraction from wrapping. A refused range leaves m_failed alone,
    // so Finish can still succeed.
    if (!m_fd || m_failed || at > m_written || bytes.size() > m_written - at)
        return false;
    if (bytes.empty())
        return true;
    // With 1,500,000 written and 400,000 buffered, the buffer begins at position 1,100,000, and a
    // rewrite at 1,100,010 lands at index 10.
    const uint64_t buffered = m_written - m_used;
    if (at >= buffered) {
        std::memcpy(m_buffer.get() + (at - buffered), bytes.data(), bytes.size());
        return true;
    }
    // The range may straddle file and buffer, so the buffer goes out first; pwrite then leaves the
    // offset at the end for later appends.
    if (!Flush())
        return false;
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::pwrite(m_fd.get(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(at + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_failed = true;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool OutputFile::Finish() noexcept
{
    if (!m_fd)
        return false;
    // The result can be ignored because m_failed keeps it, and the descriptor is closed either
    // way.
    Flush();
    if (!m_fd.Close())
        m_failed = true;
    return !m_failed;
}

}  // namespace plat
