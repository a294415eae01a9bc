#include "engine/slimming/archives/zip/zip_extra_field.h"

#include "engine/slimming/archives/zip/zip_format.h"

std::string_view FindZipExtraBlock(std::string_view extra, uint16_t id) noexcept
{
    constexpr size_t kBlockHeader = 4;
    for (size_t at = 0; at + kBlockHeader <= extra.size();) {
        const size_t size = static_cast<size_t>(zipformat::ReadLittleEndian(extra, at + 2, 2));
        if (size > extra.size() - at - kBlockHeader)
            return {};
        if (zipformat::ReadLittleEndian(extra, at, 2) == id)
            return extra.substr(at, kBlockHeader + size);
        at += kBlockHeader + size;
    }
    return {};
}
