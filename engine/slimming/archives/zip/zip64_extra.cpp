#include "engine/slimming/archives/zip/zip64_extra.h"

#include "engine/slimming/archives/zip/zip_format.h"

namespace {

constexpr uint16_t kZip64HeaderId = 0x0001;
constexpr uint64_t kAllOnes32 = 0xFFFFFFFF;

uint64_t Little(std::string_view bytes, size_t at, size_t width) noexcept
{
    return zipformat::ReadLittleEndian(bytes, at, width);
}

}  // namespace

bool ApplyZip64Extra(std::string_view extra, Zip64Values& values) noexcept
{
    const bool wantUncompressed = values.uncompressedSize == kAllOnes32;
    const bool wantCompressed = values.compressedSize == kAllOnes32;
    if (!wantUncompressed && !wantCompressed)
        return true;
    for (size_t at = 0; at + 4 <= extra.size();) {
        const uint16_t id = static_cast<uint16_t>(Little(extra, at, 2));
        const size_t size = static_cast<size_t>(Little(extra, at + 2, 2));
        const size_t data = at + 4;
        if (size > extra.size() - data)
            return false;
        if (id == kZip64HeaderId) {
            const size_t needed = (wantUncompressed ? size_t{8} : 0) + (wantCompressed ? size_t{8} : 0);
            if (size < needed)
                return false;
            size_t field = data;
            Zip64Values found = values;
            if (wantUncompressed) {
                found.uncompressedSize = Little(extra, field, 8);
                field += 8;
            }
            if (wantCompressed)
                found.compressedSize = Little(extra, field, 8);
            values = found;
            return true;
        }
        at = data + size;
    }
    return false;
}
