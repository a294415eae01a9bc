/*
 * Makes, copies and shares pixel buffers. A type-erased shared_ptr owns the rows, so heap blocks,
 * private mappings and rows borrowed from elsewhere are released the same way. Allocate checks the
 * dimensions before it picks the storage; Clone goes through Allocate and then copies, while Wrap
 * and Share only take a reference. Each of them builds a local raster first, and those with an out
 * parameter move it there last, so a failure leaves out as it was.
 */
#include "platform/imaging/raster.h"

#include <sys/mman.h>

#include <cstring>
#include <new>

namespace img {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kMappedFrom = size_t{8} << 20;

// Large pixel buffers are mapped on their own, in transparent huge pages where the system
// allows it: a decoder writing a photo then takes a few dozen page faults, not thousands.
bool NewRows(size_t bytes, std::shared_ptr<void>& owner, uint8_t*& rows)
{
    // A failed heap allocation leaves here as bad_alloc, a failed mapping as false; Allocate turns
    // both into OutOfMemory.
    if (bytes < kMappedFrom) {
        auto block = std::make_shared_for_overwrite<uint8_t[]>(bytes);
        rows = block.get();
        owner = std::move(block);
        return true;
    }
    // Rounds up to whole huge pages: 9 MiB becomes 10 MiB. The deleter captures this length,
    // because munmap must be given the mapped size and not the requested one.
    const size_t length = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* mapped = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return false;
    ::madvise(mapped, length, MADV_HUGEPAGE);  // advice only: failure changes nothing
    try {
        owner = std::shared_ptr<void>(mapped, [length](void* p) { ::munmap(p, length); });
    } catch (...) {
        ::munmap(mapped, length);
        throw;
    }
    rows = static_cast<uint8_t*>(mapped);
    return true;
}

}  // namespace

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
    // Five Bgr24 pixels take 15 bytes, and (15 + 3) & ~3 gives a stride of 16. Widening width
    // first keeps the product out of 32-bit arithmetic.
    const size_t stride = (size_t{size.width} * BytesPerPixel(layout) + 3) & ~size_t{3};
    try {
        Raster raster;
        if (!NewRows(stride * size.height, raster.m_owner, raster.m_rows))
            return Status::OutOfMemory;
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
    // The stride may be any length from a full row upwards, with no need for 4-byte alignment. A
    // null owner is accepted, and then the caller has to keep the rows alive.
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
    // The source raster exists already and may have been allocated under a higher cap, so the
    // default cap must not refuse its copy.
    unlimited.maxPixels = UINT64_MAX;
    if (const Status status = Allocate(m_size, m_layout, copy, unlimited); status != Status::Ok)
        return status;
    // Copies row by row because a wrapped source can have a different stride from the new rows;
    // padding is not copied.
    for (uint32_t y = 0; y < m_size.height; ++y)
        std::memcpy(copy.Row(y), Row(y), RowPixels(y).size());
    copy.m_resolution = m_resolution;
    out = std::move(copy);
    return Status::Ok;
}

Raster Raster::Share() const
{
    // The new raster can write to the same rows, even though this method is const, and such writes
    // show in every raster sharing them.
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
