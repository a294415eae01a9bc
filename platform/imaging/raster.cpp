#include "platform/imaging/raster.h"

#include <cstring>
#include <new>

namespace img {

std::string_view StatusText(Status status) noexcept
{
    switch (status) {
    case Status::Ok: return "ok";
    case Status::InvalidArgument: return "invalid argument";
    case Status::UnknownFormat: return "unknown image format";
    case Status::Corrupt: return "damaged image data";
    case Status::TooLarge: return "image too large";
    case Status::Unsupported: return "unsupported image";
    case Status::OutOfMemory: return "out of memory";
    case Status::Cancelled: return "cancelled";
    case Status::Failed: return "image operation failed";
    }
    return "unknown status";
}

Status CheckDimensions(uint64_t width, uint64_t height, const Limits& limits) noexcept
{
    if (width == 0 || height == 0)
        return Status::InvalidArgument;
    constexpr uint64_t kMostSide = 0x7FFFFFFF;
    if (width > kMostSide || height > kMostSide)
        return Status::TooLarge;
    // width and height fit 31 bits, so the product cannot overflow.
    return width * height > limits.maxPixels ? Status::TooLarge : Status::Ok;
}

Status Raster::Allocate(Size size, Layout layout, Raster& out, const Limits& limits)
{
    if (const Status status = CheckDimensions(size.width, size.height, limits); status != Status::Ok)
        return status;
    const size_t stride = (size_t{size.width} * BytesPerPixel(layout) + 3) & ~size_t{3};
    try {
        auto rows = std::make_shared_for_overwrite<uint8_t[]>(stride * size.height);
        Raster raster;
        raster.m_rows = rows.get();
        raster.m_owner = std::move(rows);
        raster.m_size = size;
        raster.m_layout = layout;
        raster.m_stride = stride;
        out = std::move(raster);
    } catch (const std::bad_alloc&) {
        return Status::OutOfMemory;
    }
    return Status::Ok;
}

Status Raster::Wrap(Size size, Layout layout, size_t stride, uint8_t* rows, std::shared_ptr<void> owner, Raster& out)
{
    if (!rows || size.width == 0 || size.height == 0 || stride < size_t{size.width} * BytesPerPixel(layout))
        return Status::InvalidArgument;
    Raster raster;
    raster.m_owner = std::move(owner);
    raster.m_rows = rows;
    raster.m_size = size;
    raster.m_layout = layout;
    raster.m_stride = stride;
    out = std::move(raster);
    return Status::Ok;
}

Status Raster::Clone(Raster& out) const
{
    if (Empty())
        return Status::InvalidArgument;
    Raster copy;
    Limits unlimited;
    unlimited.maxPixels = UINT64_MAX;
    if (const Status status = Allocate(m_size, m_layout, copy, unlimited); status != Status::Ok)
        return status;
    for (uint32_t y = 0; y < m_size.height; ++y)
        std::memcpy(copy.Row(y), Row(y), RowPixels(y).size());
    copy.m_resolution = m_resolution;
    out = std::move(copy);
    return Status::Ok;
}

Raster Raster::Share() const
{
    Raster shared;
    shared.m_owner = m_owner;
    shared.m_rows = m_rows;
    shared.m_size = m_size;
    shared.m_layout = m_layout;
    shared.m_stride = m_stride;
    shared.m_resolution = m_resolution;
    return shared;
}

}  // namespace img
