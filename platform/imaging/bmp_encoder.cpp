// BMP files: a 24-bit info header for opaque rasters, a 32-bit V4 header whose masks name the
// alpha channel for rasters with alpha (readers ignore the fourth byte of a plain 32-bit file).
#include <new>

#include "platform/imaging/dib_writer.h"
#include "platform/imaging/encoders.h"

namespace img {

Status EncodeBmp(const Raster& raster, std::vector<uint8_t>& out)
{
    DibLayout layout;
    if (const Status status = PlanDib(raster, DibHeaderKind::V4, layout); status != Status::Ok)
        return status;
    constexpr uint32_t kFileHeaderSize = 14;
    const uint64_t bitsOffset = kFileHeaderSize + layout.headerSize;
    try {
        std::vector<uint8_t> bytes;
        bytes.reserve(static_cast<size_t>(bitsOffset + layout.pixelBytes));
        ByteWriter writer(bytes);
        writer.U8('B');
        writer.U8('M');
        writer.U32(static_cast<uint32_t>(bitsOffset + layout.pixelBytes));
        writer.U32(0);  // reserved
        writer.U32(static_cast<uint32_t>(bitsOffset));
        WriteDibHeader(raster, layout, writer);
        WriteDibPixels(raster, layout, writer);
        out = std::move(bytes);
    } catch (const std::bad_alloc&) {
        return Status::OutOfMemory;
    }
    return Status::Ok;
}

}  // namespace img
