// Rasters of the imaging layer: rows of 24-bit BGR, 32-bit BGRA (straight alpha) or 32-bit CMYK
// pixels, top to bottom, owned by the raster or shared with whatever owns the rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace img {

enum class Status : uint8_t {
    Ok,
    InvalidArgument,  // a caller's mistake: no data, a zero size, an unsuited layout
    UnknownFormat,  // not a file of the format asked for, or a variant the layer does not read
    Corrupt,  // damaged or truncated data, including data that decoded only with warnings
    TooLarge,  // beyond the pixel cap or another limit, refused before any allocation
    Unsupported,  // a valid file the layer does not handle (12-bit JPEG, vector metafile pixels)
    OutOfMemory,
    Cancelled,
    Failed,  // any other failure of a library below
};

std::string_view StatusText(Status status) noexcept;

enum class Layout : uint8_t {
    Bgr24,  // blue, green, red
    Bgra32,  // blue, green, red, alpha; alpha not premultiplied
    Cmyk32,  // cyan, magenta, yellow, black; 0 is no ink (Adobe-inverted data is normalised)
};

constexpr uint32_t BytesPerPixel(Layout layout) noexcept { return layout == Layout::Bgr24 ? 3 : 4; }

struct Size {
    uint32_t width = 0;
    uint32_t height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Resolution {
    double x = 96;  // dots per inch
    double y = 96;
};

// What a decoder may allocate. Dimensions are checked against it before any pixel is stored.
struct Limits {
    uint64_t maxPixels = uint64_t{1} << 28;
    uint32_t maxJpegScans = 500;  // progressive JPEGs with more scans are refused
};

// Ok when width and height are both in 1 .. 2^31-1 and their product is within the cap:
// InvalidArgument for a zero dimension, TooLarge beyond the cap.
Status CheckDimensions(uint64_t width, uint64_t height, const Limits& limits = {}) noexcept;

class Raster {
public:
    Raster() = default;
    Raster(Raster&&) noexcept = default;
    Raster& operator=(Raster&&) noexcept = default;
    Raster(const Raster&) = delete;
    Raster& operator=(const Raster&) = delete;
    ~Raster() = default;

    // New rows, each padded to a multiple of 4 bytes, contents undefined.
    static Status Allocate(Size size, Layout layout, Raster& out, const Limits& limits = {});
    // A raster over rows that owner keeps alive (the raster holds a reference on owner).
    // InvalidArgument when stride is shorter than a row or rows is null.
    static Status Wrap(Size size, Layout layout, size_t stride, uint8_t* rows, std::shared_ptr<void> owner,
                       Raster& out);
    // A copy with rows of its own.
    Status Clone(Raster& out) const;
    // Another raster over the same rows, keeping them alive too.
    Raster Share() const;

    bool Empty() const noexcept { return m_rows == nullptr; }
    Size GetSize() const noexcept { return m_size; }
    uint32_t Width() const noexcept { return m_size.width; }
    uint32_t Height() const noexcept { return m_size.height; }
    Layout GetLayout() const noexcept { return m_layout; }
    size_t Stride() const noexcept { return m_stride; }
    uint8_t* Row(uint32_t y) noexcept { return m_rows + y * m_stride; }
    const uint8_t* Row(uint32_t y) const noexcept { return m_rows + y * m_stride; }
    // The pixels of one row, without the padding.
    std::span<const uint8_t> RowPixels(uint32_t y) const noexcept
    {
        return {Row(y), size_t{m_size.width} * BytesPerPixel(m_layout)};
    }

    Resolution GetResolution() const noexcept { return m_resolution; }
    void SetResolution(Resolution resolution) noexcept { m_resolution = resolution; }

private:
    std::shared_ptr<void> m_owner;
    uint8_t* m_rows = nullptr;
    Size m_size;
    Layout m_layout = Layout::Bgr24;
    size_t m_stride = 0;
    Resolution m_resolution;
};

}  // namespace img
