/*
 * Lays out and writes an uncompressed DIB in two stages. PlanDib validates the raster and computes
 * the sizes; WriteDibHeader and then WriteDibPixels append the bytes, and both need the same
 * raster and the layout planned for it, since neither checks them again.
 */
#include "platform/imaging/dib_writer.h"

#include <cmath>

namespace img {

namespace {

constexpr double kMetresPerInch = 0.0254;
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kLcsSrgb = 0x73524742;  // 'sRGB'

int32_t PixelsPerMetre(double dpi) noexcept
{
    // The negated comparison also catches NaN. The upper bound keeps the result well inside
    // int32_t; 96 dpi gives 3780, and 0 stands for an unknown resolution.
    if (!(dpi > 0) || dpi > 1e6)
        return 0;
    return static_cast<int32_t>(std::lround(dpi / kMetresPerInch));
}

}  // namespace

Status PlanDib(const Raster& raster, DibHeaderKind kind, DibLayout& out) noexcept
{
    if (raster.Empty() || raster.GetLayout() == Layout::Cmyk32)
        return Status::InvalidArgument;
    DibLayout layout;
    layout.bitCount = raster.GetLayout() == Layout::Bgra32 ? 32 : 24;
    // Opaque rasters get the 40-byte header even when V4 is asked for, as they have no alpha mask
    // to declare.
    layout.headerSize = kind == DibHeaderKind::V4 && layout.bitCount == 32 ? 108 : 40;
    // Rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits are 120 bits, which round up
    // to 16 bytes. The 64-bit arithmetic keeps wide rows from wrapping.
    layout.rowBytes = (uint64_t{raster.Width()} * layout.bitCount + 31) / 32 * 4;
    layout.pixelBytes = layout.rowBytes * raster.Height();
    // Room for the headers of any container within the 32-bit size fields.
    if (layout.pixelBytes > 0xFFFFFFFFull - 4096 || raster.Height() > 0x7FFFFFFF || raster.Width() > 0x7FFFFFFF)
        return Status::TooLarge;
    out = layout;
    return Status::Ok;
}

void WriteDibHeader(const Raster& raster, const DibLayout& layout, ByteWriter& writer)
{
    const bool v4 = layout.headerSize == 108;
    writer.U32(layout.headerSize);
    writer.I32(static_cast<int32_t>(raster.Width()));
    writer.I32(static_cast<int32_t>(raster.Height()));  // positive: bottom-up rows
    writer.U16(1);
    writer.U16(static_cast<uint16_t>(layout.bitCount));
    writer.U32(v4 ? kBiBitfields : kBiRgb);
    writer.U32(static_cast<uint32_t>(layout.pixelBytes));
    writer.I32(PixelsPerMetre(raster.GetResolution().x));
    writer.I32(PixelsPerMetre(raster.GetResolution().y));
    writer.U32(0);  // colours used: no palette
    writer.U32(0);  // colours important
    if (!v4)
        return;
    writer.U32(0x00FF0000);  // red, green, blue and alpha masks
    writer.U32(0x0000FF00);
    writer.U32(0x000000FF);
    writer.U32(0xFF000000);
    writer.U32(kLcsSrgb);
    // These 48 bytes follow 60 already written, completing the 108 that headerSize declares.
    writer.Zeros(36 + 12);  // end points and gamma, unused for sRGB
}

void WriteDibPixels(const Raster& raster, const DibLayout& layout, ByteWriter& writer)
{
    const size_t rowPixels = raster.RowPixels(0).size();
    // Unsigned, so a row must not be longer than rowBytes.
    const size_t padding = static_cast<size_t>(layout.rowBytes) - rowPixels;
    // Testing before decrementing visits Height() - 1 down to 0 without the unsigned counter
    // wrapping inside the loop.
    for (uint32_t y = raster.Height(); y-- > 0;) {
        writer.Bytes(raster.RowPixels(y));
        writer.Zeros(padding);
    }
}

}  // namespace img
