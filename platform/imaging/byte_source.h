// The bytes of an image file read where they lie, so that a decoder streaming its rows holds only
// what it reads: memory the caller owns, or a file the caller reads on demand.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

namespace img {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t Size() const noexcept = 0;
    // Exactly to.size() bytes from offset; false when they lie beyond the end or cannot be read.
    virtual bool ReadAt(uint64_t offset, std::span<uint8_t> to) noexcept = 0;
    // A read failed for a reason other than the end of the data (an I/O error).
    virtual bool Failed() const noexcept { return false; }
};

// Bytes in memory, which must outlive it.
class MemoryBytes final : public ByteSource {
public:
    explicit MemoryBytes(std::span<const uint8_t> bytes) noexcept : m_bytes(bytes) {}
    uint64_t Size() const noexcept override { return m_bytes.size(); }
    bool ReadAt(uint64_t offset, std::span<uint8_t> to) noexcept override
    {
        if (offset > m_bytes.size() || to.size() > m_bytes.size() - offset)
            return false;
        if (!to.empty())
            std::memcpy(to.data(), m_bytes.data() + offset, to.size());
        return true;
    }
    std::span<const uint8_t> Bytes() const noexcept { return m_bytes; }

private:
    std::span<const uint8_t> m_bytes;
};

}  // namespace img
