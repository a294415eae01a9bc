// The archive a reader works on: one regular file, opened once, read at absolute positions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/file.h"

class ZipArchiveFile {
public:
    // False for anything but a regular file that can be opened for reading.
    bool Open(std::u16string_view path);
    uint64_t Size() const noexcept { return m_size; }
    // All of count bytes at position; false for fewer (the file ends, or a read error).
    bool ReadAt(uint64_t position, void* buffer, size_t count) noexcept;
    // Up to count bytes at position, reading on from the last read without a seek; the count
    // read (fewer only at the end of the file or on an error).
    size_t ReadSome(uint64_t position, void* buffer, size_t count) noexcept;

private:
    plat::File m_file;
    uint64_t m_size = 0;
};
