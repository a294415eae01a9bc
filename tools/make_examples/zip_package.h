// A small zip writer for the example packages: entries in the order added, each stored or
// raw-deflated with zlib, with known sizes and CRCs (no data descriptors), a fixed timestamp so
// that every run writes the same bytes, and the central directory at the end. Classic zip
// only: no entry or archive may reach 4 GiB, nor the entry count 65,535.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace examples {

class ZipPackage {
public:
    enum class Method : uint16_t { Stored = 0, Deflated = 8 };

    // One entry named name (a relative path with '/' separators); false when it cannot be
    // compressed or the archive would exceed the classic limits.
    bool Add(std::string_view name, std::span<const uint8_t> data, Method method);
    bool Add(std::string_view name, std::string_view text, Method method = Method::Deflated);

    // Appends the central directory and the end record; false when the limits are exceeded.
    // Nothing may be added afterwards.
    bool Finish();

    const std::string& Bytes() const noexcept { return m_bytes; }
    // The bytes, moved out; the package is empty afterwards.
    std::string TakeBytes() noexcept { return std::move(m_bytes); }

private:
    struct Entry {
        std::string name;
        Method method;
        uint32_t crc;
        uint32_t compressedSize;
        uint32_t size;
        uint32_t offset;
    };

    std::string m_bytes;
    std::vector<Entry> m_entries;
    bool m_finished = false;
};

}  // namespace examples
