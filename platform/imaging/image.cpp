#include "platform/imaging/image.h"

#include <new>

namespace img {

namespace {

// The decoder reads gray, YCbCr/RGB and CMYK/YCCK; anything else is refused at construction.
Status DecodableStatus(const JpegInfo& info, const Limits& limits)
{
    if (info.components != 1 && info.components != 3 && !info.cmyk)
        return Status::Unsupported;
    return CheckDimensions(info.size.width, info.size.height, limits);
}

}  // namespace

Image::~Image() = default;

std::unique_ptr<Image> Image::FromJpeg(std::span<const uint8_t> data, const JpegColorOptions& color,
                                       const Limits& limits)
{
    // The constructor is private, so make_unique cannot reach it; nullptr when out of memory.
    std::unique_ptr<Image> image(new (std::nothrow) Image());
    if (!image)
        return nullptr;
    image->m_codec = Codec::Jpeg;
    image->m_color = color;
    image->m_limits = limits;
    try {
        image->m_jpeg.assign(data.begin(), data.end());
    } catch (const std::bad_alloc&) {
        image->m_status = Status::OutOfMemory;
        return image;
    }
    JpegInfo info;
    Status status = ReadJpegInfo(image->m_jpeg, info);
    if (status == Status::Ok)
        status = DecodableStatus(info, limits);
    if (status != Status::Ok) {
        image->m_status = status;
        return image;
    }
    image->m_size = info.size;
    image->m_resolution = info.resolution;
    image->m_status = Status::Ok;
    return image;
}

std::unique_ptr<Image> Image::FromRaster(Raster raster)
{
    std::unique_ptr<Image> image(new (std::nothrow) Image());
    if (!image)
        return nullptr;
    if (raster.Empty()) {
        image->m_status = Status::InvalidArgument;
        return image;
    }
    image->m_size = raster.GetSize();
    image->m_resolution = raster.GetResolution();
    image->m_raster = std::move(raster);
    image->m_status = Status::Ok;
    return image;
}

Status Image::ReencodeJpeg(const JpegReencodeOptions& options, std::vector<uint8_t>& out) const
{
    out.clear();
    if (m_status != Status::Ok)
        return m_status;
    if (m_codec != Codec::Jpeg)
        return Status::Unsupported;
    DecodeOptions decode;
    decode.limits = m_limits;
    return img::ReencodeJpeg(m_jpeg, decode, m_color, options, out);
}

Status Image::Resampled(Size target, const ResampleOptions& options, Raster& out) const
{
    if (m_status != Status::Ok)
        return m_status;
    if (m_codec != Codec::Jpeg)
        return Resample(m_raster, target, options, out);
    DecodeOptions decode;
    decode.limits = m_limits;
    decode.minimumSize = target;
    std::unique_ptr<DecodedRows> rows;
    if (const Status status = OpenJpegRows(m_jpeg, decode, m_color, rows); status != Status::Ok)
        return status;
    Raster result;
    if (const Status status = ResampleRows(*rows, rows->GetResolution(), target, options, result); status != Status::Ok)
        return status;
    if (const Status status = rows->Finish(); status != Status::Ok)
        return status;
    out = std::move(result);
    return Status::Ok;
}

Status Image::Pixels(Size minimum, Raster& out) const
{
    if (m_status != Status::Ok)
        return m_status;
    if (m_codec != Codec::Jpeg) {
        out = m_raster.Share();
        return Status::Ok;
    }
    DecodeOptions options;
    options.limits = m_limits;
    options.minimumSize = minimum;
    DecodedImage decoded;
    const Status status = DecodeJpeg(m_jpeg, options, m_color, decoded);
    if (status == Status::Ok)
        out = std::move(decoded.raster);
    return status;
}

}  // namespace img
