// Little-endian appends to a byte vector, for the file writers of the imaging layer. Internal.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace img {

// Appends to a vector it holds by reference, so the vector must outlive the writer; growth can
// throw std::bad_alloc unless the caller has reserved enough.
class ByteWriter {
public:
    explicit ByteWriter(std::vector<uint8_t>& bytes) noexcept : m_bytes(bytes) {}

    void U8(uint8_t value) { m_bytes.push_back(value); }
    void U16(uint16_t value)
    {
        U8(static_cast<uint8_t>(value));
        U8(static_cast<uint8_t>(value >> 8));
    }
    // Splits into halves, low half first, so 0x11223344 is stored as 44 33 22 11 whatever the
    // host's byte order.
    void U32(uint32_t value)
    {
        U16(static_cast<uint16_t>(value));
        U16(static_cast<uint16_t>(value >> 16));
    }
    void I32(int32_t value) { U32(static_cast<uint32_t>(value)); }
    void F32(float value) { U32(std::bit_cast<uint32_t>(value)); }
    void Bytes(std::span<const uint8_t> data) { m_bytes.insert(m_bytes.end(), data.begin(), data.end()); }
    void Zeros(size_t count) { m_bytes.insert(m_bytes.end(), count, 0); }

    size_t Position() const noexcept { return m_bytes.size(); }
    // Overwrites four bytes written earlier.
    void PatchU32(size_t position, uint32_t value) noexcept
    {
        // No bounds check: position + 4 must not exceed Position(). The vector's size stays as it
        // is, so later appends are unaffected.
        for (size_t i = 0; i < 4; ++i)
            m_bytes[position + i] = static_cast<uint8_t>(value >> (8 * i));
    }

private:
    std::vector<uint8_t>& m_bytes;
};

}  // namespace img
