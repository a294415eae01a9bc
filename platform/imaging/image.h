// An image as the PDF engine hands it to the slimming engine: either JPEG data, whose header is
// read at construction and whose pixels are decoded on demand (scaled in the DCT domain when a
// smaller size is enough), or a bitmap over rows. The status after construction says whether it
// is usable; the caller owns and deletes it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "platform/imaging/decoded_image.h"
#include "platform/imaging/resample.h"

namespace img {

class Image {
public:
    // Copies the data; reads only the header now.
    static std::unique_ptr<Image> FromJpeg(std::span<const uint8_t> data, const JpegColorOptions& color = {},
                                           const Limits& limits = {});
    static std::unique_ptr<Image> FromRaster(Raster raster);
    // A bitmap whose rows open hands out afresh at each use, never held whole but by Pixels.
    using RowOpener = std::function<Status(std::unique_ptr<DecodedRows>& out)>;
    static std::unique_ptr<Image> FromRows(Size size, RowOpener open);

    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    ~Image();

    Status GetLastStatus() const noexcept { return m_status; }
    Size GetSize() const noexcept { return m_size; }
    Resolution GetResolution() const noexcept { return m_resolution; }
    Codec GetSourceCodec() const noexcept { return m_codec; }
    // The JPEG data the image was made from; empty for a bitmap.
    std::span<const uint8_t> JpegData() const noexcept { return m_jpeg; }
    // The raster of a bitmap; empty for JPEG data and for rows.
    const Raster& GetRaster() const noexcept { return m_raster; }

    // The pixels: a bitmap's own rows (shared), rows read into a raster, or the JPEG decoded at the smallest DCT scale
    // still at least minimum (full size for a zero minimum).
    Status Pixels(Size minimum, Raster& out) const;
    // The pixels resampled to target: the same bytes as Resample of Pixels(target), but JPEG
    // data goes from its decoder through the resampler a band of rows at a time, without its
    // whole raster. A bitmap keeps its own resolution scaled, JPEG data its density's.
    Status Resampled(Size target, const ResampleOptions& options, Raster& out) const;
    // Rows opened afresh: Unsupported but for an image made of rows.
    Status OpenRows(std::unique_ptr<DecodedRows>& out) const;
    // JPEG data re-encoded at its own size without its whole raster (ReencodeJpeg): the bytes
    // that EncodeJpeg gives for Pixels at full size. Unsupported for a bitmap and for CMYK data.
    Status ReencodeJpeg(const JpegReencodeOptions& options, std::vector<uint8_t>& out) const;

private:
    Image() = default;
    Status ReadAllRows(Raster& out) const;

    Status m_status = Status::Failed;
    Codec m_codec = Codec::None;
    Size m_size;
    Resolution m_resolution;
    std::vector<uint8_t> m_jpeg;
    JpegColorOptions m_color;
    Limits m_limits;
    Raster m_raster;
    RowOpener m_open;
};

}  // namespace img
