// A stand-alone image file read where it lies, through a small window, so that its rows can be
// decoded without the whole file in memory.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "platform/imaging/byte_source.h"

class ImageFileBytes final : public img::ByteSource {
public:
    // False when the file cannot be opened or its size is not one ReadImageFile accepts.
    bool Open(std::u16string_view path);

    uint64_t Size() const noexcept override { return m_size; }
    bool ReadAt(uint64_t offset, std::span<uint8_t> to) noexcept override;
    bool Failed() const noexcept override { return m_failed; }

private:
    bool Fill(uint64_t offset, std::span<uint8_t> to) noexcept;

    plat::File m_file;
    uint64_t m_size = 0;
    std::vector<uint8_t> m_window;  // the bytes from m_windowStart, read ahead
    uint64_t m_windowStart = 0;
    bool m_failed = false;
};
