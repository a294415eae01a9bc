/*
 * Holds an image as JPEG bytes, a finished raster or a callback that opens a row reader, and
 * produces pixels, a resampled raster or a re-encoded JPEG from it on request. The factories
 * record any failure in m_status, and the methods return that status before touching the source.
 * JPEG and row images are decoded afresh on each request, since nothing decoded is kept. A set
 * m_open marks a row image, and m_codec tells JPEG bytes from a raster.
 */
#include "platform/imaging/image.h"

#include <new>
#include <vector>

namespace img {

namespace {

// The decoder reads gray, YCbCr/RGB and CMYK/YCCK; anything else is refused at construction.
Status DecodableStatus(const JpegInfo& info, const Limits& limits)
{
    // Two components, for example, are refused, and so are four that are not flagged as CMYK.
    if (info.components != 1 && info.components != 3 && !info.cmyk)
        return Status::Unsupported;
    return CheckDimensions(info.size.width, info.size.height, limits);
}

}  // namespace

Image::~Image() = default;

// Copies the data, so the caller's buffer may go once this returns. Only the header is read here:
// damage in the pixel data shows up when a later call decodes it. A null result means the object
// itself could not be allocated; other failures come back as an image carrying the status.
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
    // Size and resolution are taken before the raster is moved from.
    image->m_size = raster.GetSize();
    image->m_resolution = raster.GetResolution();
    image->m_raster = std::move(raster);
    image->m_status = Status::Ok;
    return image;
}

// The opener is stored, not called, so the size is the caller's promise until OpenRows compares it
// with the real reader.
std::unique_ptr<Image> Image::FromRows(Size size, RowOpener open)
{
    std::unique_ptr<Image> image(new (std::nothrow) Image());
    if (!image)
        return nullptr;
    // Whatever the reason the size is refused, the status is InvalidArgument; the check runs with
    // the default limits, as no others are passed in.
    if (!open || CheckDimensions(size.width, size.height) != Status::Ok) {
        image->m_status = Status::InvalidArgument;
        return image;
    }
    image->m_size = size;
    image->m_open = std::move(open);
    image->m_status = Status::Ok;
    return image;
}

// Serves only images made by FromRows; JPEG and raster images get Unsupported. On failure out is
// null.
Status Image::OpenRows(std::unique_ptr<DecodedRows>& out) const
{
    out.reset();
    if (m_status != Status::Ok)
        return m_status;
    if (!m_open)
        return Status::Unsupported;
    if (const Status status = m_open(out); status != Status::Ok) {
        out.reset();
        return status;
    }
    // An opener may answer Ok and still give no reader or one of another size, say 640×479 for a
    // promised 640×480. ReadAllRows allocates from m_size, so a mismatch must stop here.
    if (!out || out->GetSize() != m_size) {
        out.reset();
        return Status::Failed;
    }
    return Status::Ok;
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
    // A finished raster is resampled directly; the other two forms are streamed through
    // ResampleRows without holding the full image here.
    if (m_codec != Codec::Jpeg && !m_open)
        return Resample(m_raster, target, options, out);
    std::unique_ptr<DecodedRows> rows;
    if (m_open) {
        if (const Status status = OpenRows(rows); status != Status::Ok)
            return status;
    } else {
        DecodeOptions decode;
        decode.limits = m_limits;
        // The decoder is told the target as its minimum size, and the resolution below comes from
        // the reader, not from m_resolution.
        decode.minimumSize = target;
        if (const Status status = OpenJpegRows(m_jpeg, decode, m_color, rows); status != Status::Ok)
            return status;
    }
    Raster result;
    if (const Status status = ResampleRows(*rows, rows->GetResolution(), target, options, result); status != Status::Ok)
        return status;
    // Finish can still report a failure after the rows were read, so the result stays local until
    // it succeeds.
    if (const Status status = rows->Finish(); status != Status::Ok)
        return status;
    out = std::move(result);
    return Status::Ok;
}

Status Image::ReadAllRows(Raster& out) const
{
    std::unique_ptr<DecodedRows> rows;
    if (const Status status = OpenRows(rows); status != Status::Ok)
        return status;
    Raster raster;
    if (const Status status = Raster::Allocate(m_size, rows->GetLayout(), raster, m_limits); status != Status::Ok)
        return status;
    try {
        // One pointer per row lets the reader write straight into the raster.
        std::vector<uint8_t*> pointers(raster.Height());
        for (uint32_t y = 0; y < raster.Height(); ++y)
            pointers[y] = raster.Row(y);
        if (const Status status = rows->Read(pointers); status != Status::Ok)
            return status;
    } catch (const std::bad_alloc&) {
        return Status::OutOfMemory;
    }
    if (const Status status = rows->Finish(); status != Status::Ok)
        return status;
    // FromRows has no resolution to store, so it comes from the reader.
    raster.SetResolution(rows->GetResolution());
    out = std::move(raster);
    return Status::Ok;
}

Status Image::Pixels(Size minimum, Raster& out) const
{
    if (m_status != Status::Ok)
        return m_status;
    // Tested before the codec because a row image never fills m_raster, and the branch below would
    // hand out an empty one. The minimum size matters only to the JPEG path; the others give the
    // full size.
    if (m_open)
        return ReadAllRows(out);
    if (m_codec != Codec::Jpeg) {
        // The image keeps its raster for later calls, so it is shared, not moved out.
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
