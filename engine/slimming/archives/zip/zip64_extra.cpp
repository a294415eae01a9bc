/*
 * Walks the extra data record by record, each a two-byte id, a two-byte size and its data, until
 * the Zip64 one turns up, then replaces the saturated fields from it.
 */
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
    uint64_t* const fields[] = {&values.uncompressedSize, &values.compressedSize, &values.localHeaderOffset};
    size_t needed = 0;
    for (const uint64_t* field : fields)
        needed += *field == kAllOnes32 ? 8 : 0;
    if (needed == 0)
        return true;
    for (size_t at = 0; at + 4 <= extra.size();) {
        const uint16_t id = static_cast<uint16_t>(Little(extra, at, 2));
        const size_t size = static_cast<size_t>(Little(extra, at + 2, 2));
        const size_t data = at + 4;
        // The loop condition keeps data within extra, so this subtraction cannot wrap.
        if (size > extra.size() - data)
            return false;
        if (id == kZip64HeaderId) {
            // Checked before the first write, so a failure leaves values untouched. With the
            // uncompressed size and the offset saturated, needed is 16: the size is read at data
            // and the offset at data + 8.
            if (size < needed)
                return false;
            size_t next = data;
            for (uint64_t* field : fields) {
                if (*field == kAllOnes32) {
                    *field = Little(extra, next, 8);
                    next += 8;
                }
            }
            return true;
        }
        at = data + size;
    }
    return false;
}
