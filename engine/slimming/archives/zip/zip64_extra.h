// The Zip64 extended-information field of a central directory entry (header 0x0001): the 64-bit
// values of the classic fields that hold all ones, in the order the format gives them.
#pragma once

#include <cstdint>
#include <string_view>

struct Zip64Values {
    uint64_t uncompressedSize = 0;
    uint64_t compressedSize = 0;
    uint64_t localHeaderOffset = 0;
};

// values holds the classic fields on entry; each that is 0xFFFFFFFF takes its 64-bit value from
// extra. False when a field needed is missing or the extra data is malformed (values unchanged).
bool ApplyZip64Extra(std::string_view extra, Zip64Values& values) noexcept;
