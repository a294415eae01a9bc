#include "engine/slimming/passes/image/image_file_bytes.h"

#include <algorithm>
#include <cstring>

#include "engine/slimming/passes/image/image_file_io.h"

namespace {

// Reads smaller than this go through the window; larger ones straight into their target.
constexpr size_t kWindowBytes = 256 * 1024;

}  // namespace

bool ImageFileBytes::Open(std::u16string_view path)
{
    int64_t size = 0;
    if (!m_file.Open(path, false) || !plat::FileSizeOf(path, size) || size <= 0 || size > kMostImageFileBytes)
        return false;
    m_size = static_cast<uint64_t>(size);
    return true;
}

bool ImageFileBytes::ReadAt(uint64_t offset, std::span<uint8_t> to) noexcept
{
    if (offset > m_size || to.size() > m_size - offset)
        return false;
    if (to.empty())
        return true;
    if (offset >= m_windowStart && offset + to.size() <= m_windowStart + m_window.size()) {
        std::memcpy(to.data(), m_window.data() + (offset - m_windowStart), to.size());
        return true;
    }
    if (to.size() >= kWindowBytes / 4)
        return Fill(offset, to);
    const uint64_t length = std::min<uint64_t>(kWindowBytes, m_size);
    // A read before the window (bottom-up rows) places the next window to end where it ends.
    const uint64_t end = offset + to.size();
    const uint64_t start = offset < m_windowStart && end >= length ? end - length : std::min(offset, m_size - length);
    try {
        m_window.resize(static_cast<size_t>(length));
    } catch (...) {
        m_window.clear();
        return Fill(offset, to);
    }
    m_windowStart = start;
    if (!Fill(start, m_window)) {
        m_window.clear();
        return false;
    }
    std::memcpy(to.data(), m_window.data() + (offset - start), to.size());
    return true;
}

// A file that became shorter than its size said counts as an end of the data, not as a failure.
bool ImageFileBytes::Fill(uint64_t offset, std::span<uint8_t> to) noexcept
{
    if (!m_file.Seek(static_cast<int64_t>(offset)))
        return false;
    if (m_file.Read(to.data(), to.size()) == to.size())
        return true;
    m_failed = m_file.HasError();
    return false;
}
