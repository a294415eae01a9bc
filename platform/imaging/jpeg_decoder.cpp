// JPEG decoding over libjpeg-turbo. Every libjpeg call runs inside a small C-style step that
// holds the setjmp and no C++ object with a destructor; the state the steps share lives in the
// caller's frame, so a longjmp never skips a destructor or leaves a local indeterminate.
#include <cstdlib>
#include <new>

#include "platform/imaging/decoded_image.h"
#include "platform/imaging/jpeg_error.h"
#include "platform/imaging/jpeg_metadata.h"

namespace img {

namespace {

using jpeg::ErrorManager;

struct ScanMonitor {
    jpeg_progress_mgr base;  // first, so cinfo->progress can be cast back
    uint32_t maxScans = 0;
};

// Called by libjpeg while it absorbs the scans of a multi-scan file.
void CheckScanCount(j_common_ptr cinfo)
{
    const auto* monitor = reinterpret_cast<const ScanMonitor*>(cinfo->progress);
    const int scan = reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number;
    if (scan > 0 && static_cast<uint32_t>(scan) > monitor->maxScans)
        jpeg::RaiseError(cinfo, Status::TooLarge);
}

struct Decompressor {
    jpeg_decompress_struct cinfo{};
    ErrorManager error{};
    ScanMonitor monitor{};
    bool created = false;
    JOCTET* icc = nullptr;  // malloc'ed by jpeg_read_icc_profile
    unsigned iccLength = 0;
    uint8_t orientation = 1;  // read with the header: the saved markers go with the image pool

    Decompressor() = default;
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
    ~Decompressor()
    {
        if (created)
            jpeg_destroy_decompress(&cinfo);
        std::free(icc);
    }
};

// Creates the decompressor over the caller's bytes and reads the header (up to the first scan).
Status ReadHeader(Decompressor& d, std::span<const uint8_t> file, bool keepMetadata)
{
    d.cinfo.err = jpeg::InstallErrorManager(d.error);
    if (setjmp(d.error.jump))
        return jpeg::StatusOfError(d.error);
    d.created = true;  // jpeg_create_decompress zeroes the rest, so destroying is always safe
    jpeg_create_decompress(&d.cinfo);
    jpeg_mem_src(&d.cinfo, file.data(), file.size());
    if (keepMetadata) {
        jpeg_save_markers(&d.cinfo, jpeg::kExifMarker, 0xFFFF);
        jpeg_save_markers(&d.cinfo, jpeg::kIccMarker, 0xFFFF);
    }
    jpeg_read_header(&d.cinfo, TRUE);
    if (keepMetadata) {
        // A malformed profile only means there is none: its warning is not a data error.
        const long warnings = d.error.base.num_warnings;
        if (!jpeg_read_icc_profile(&d.cinfo, &d.icc, &d.iccLength))
            d.iccLength = 0;
        d.error.base.num_warnings = warnings;
        d.orientation = jpeg::OrientationOfMarkers(d.cinfo.marker_list);
    }
    return Status::Ok;
}

bool WithinMinimum(const jpeg_decompress_struct& cinfo, Size minimum)
{
    return cinfo.output_width >= minimum.width && cinfo.output_height >= minimum.height;
}

// Sets the output colour space and the smallest scale M/8 whose output still covers minimum.
Status ChooseOutput(Decompressor& d, J_COLOR_SPACE outSpace, Size minimum)
{
    if (setjmp(d.error.jump))
        return jpeg::StatusOfError(d.error);
    d.cinfo.out_color_space = outSpace;
    d.cinfo.scale_denom = 8;
    d.cinfo.scale_num = 8;
    if (minimum.width != 0 || minimum.height != 0) {
        for (unsigned m = 1; m < 8; ++m) {
            d.cinfo.scale_num = m;
            jpeg_calc_output_dimensions(&d.cinfo);
            if (WithinMinimum(d.cinfo, minimum))
                break;
            d.cinfo.scale_num = 8;
        }
    }
    jpeg_calc_output_dimensions(&d.cinfo);
    return Status::Ok;
}

// Decodes every row into rows (stride bytes apart, height rows as ChooseOutput computed).
Status DecodeRows(Decompressor& d, uint8_t* rows, size_t stride, uint32_t maxScans)
{
    if (setjmp(d.error.jump))
        return jpeg::StatusOfError(d.error);
    d.monitor.base.progress_monitor = CheckScanCount;
    d.monitor.maxScans = maxScans;
    d.cinfo.progress = &d.monitor.base;
    const JDIMENSION width = d.cinfo.output_width, height = d.cinfo.output_height;
    jpeg_start_decompress(&d.cinfo);
    if (d.cinfo.output_width != width || d.cinfo.output_height != height)
        return Status::Failed;
    constexpr JDIMENSION kBatch = 16;
    JSAMPROW batch[kBatch];
    while (d.cinfo.output_scanline < height) {
        const JDIMENSION first = d.cinfo.output_scanline;
        const JDIMENSION count = height - first < kBatch ? height - first : kBatch;
        for (JDIMENSION i = 0; i < count; ++i)
            batch[i] = rows + (size_t{first} + i) * stride;
        if (jpeg_read_scanlines(&d.cinfo, batch, count) == 0)
            return Status::Corrupt;
    }
    jpeg_finish_decompress(&d.cinfo);
    // Damaged data decodes with warnings (grey fill, resynchronisation): never a success.
    return d.error.base.num_warnings > 0 ? Status::Corrupt : Status::Ok;
}

Resolution DensityOf(const jpeg_decompress_struct& cinfo)
{
    if (!cinfo.saw_JFIF_marker || cinfo.X_density == 0 || cinfo.Y_density == 0)
        return {};
    switch (cinfo.density_unit) {
    case 1: return {double(cinfo.X_density), double(cinfo.Y_density)};
    case 2: return {cinfo.X_density * 2.54, cinfo.Y_density * 2.54};
    default: return {};
    }
}

bool IsCmyk(J_COLOR_SPACE space) { return space == JCS_CMYK || space == JCS_YCCK; }

Status CheckData(std::span<const uint8_t> file)
{
    if (file.empty())
        return Status::InvalidArgument;
    return Sniff(file) == Codec::Jpeg ? Status::Ok : Status::UnknownFormat;
}

// Adobe writers store CMYK as 255 - ink; the layer's CMYK is ink.
void InvertRows(Raster& raster)
{
    for (uint32_t y = 0; y < raster.Height(); ++y) {
        uint8_t* row = raster.Row(y);
        const size_t bytes = size_t{raster.Width()} * 4;
        for (size_t i = 0; i < bytes; ++i)
            row[i] = static_cast<uint8_t>(255 - row[i]);
    }
}

Status DecodeInto(std::span<const uint8_t> file, const DecodeOptions& options, const JpegColorOptions& color,
                  DecodedImage& out)
{
    if (const Status status = CheckData(file); status != Status::Ok)
        return status;
    Decompressor d;
    if (const Status status = ReadHeader(d, file, true); status != Status::Ok)
        return status;
    jpeg_decompress_struct& cinfo = d.cinfo;
    if (cinfo.data_precision != 8)
        return Status::Unsupported;
    J_COLOR_SPACE outSpace = JCS_EXT_BGR;
    Layout layout = Layout::Bgr24;
    if (IsCmyk(cinfo.jpeg_color_space)) {
        outSpace = JCS_CMYK;
        layout = Layout::Cmyk32;
    } else if (cinfo.num_components == 3 && cinfo.jpeg_color_space != JCS_UNKNOWN) {
        if (color.componentsAreRgb)
            cinfo.jpeg_color_space = JCS_RGB;
    } else if (cinfo.num_components != 1 || cinfo.jpeg_color_space != JCS_GRAYSCALE) {
        return Status::Unsupported;
    }
    if (const Status status = CheckDimensions(cinfo.image_width, cinfo.image_height, options.limits);
        status != Status::Ok)
        return status;
    if (const Status status = ChooseOutput(d, outSpace, options.minimumSize); status != Status::Ok)
        return status;

    DecodedImage image;
    const Size outSize{cinfo.output_width, cinfo.output_height};
    if (const Status status = Raster::Allocate(outSize, layout, image.raster, options.limits); status != Status::Ok)
        return status;
    if (const Status status = DecodeRows(d, image.raster.Row(0), image.raster.Stride(), options.limits.maxJpegScans);
        status != Status::Ok)
        return status;
    if (layout == Layout::Cmyk32 && cinfo.saw_Adobe_marker)
        InvertRows(image.raster);

    // A scaled decode keeps the physical size, so its resolution scales with it.
    const Resolution density = DensityOf(cinfo);
    image.raster.SetResolution(
        {density.x * outSize.width / cinfo.image_width, density.y * outSize.height / cinfo.image_height});
    image.codec = Codec::Jpeg;
    image.orientation = d.orientation;
    if (d.iccLength > 0)
        image.icc.assign(d.icc, d.icc + d.iccLength);
    out = std::move(image);
    return Status::Ok;
}

}  // namespace

Status DecodeJpeg(std::span<const uint8_t> file, const DecodeOptions& options, const JpegColorOptions& color,
                  DecodedImage& out)
{
    out = DecodedImage{};
    try {
        return DecodeInto(file, options, color, out);
    } catch (const std::bad_alloc&) {
        out = DecodedImage{};
        return Status::OutOfMemory;
    }
}

Status DecodeJpeg(std::span<const uint8_t> file, const DecodeOptions& options, DecodedImage& out)
{
    return DecodeJpeg(file, options, JpegColorOptions{}, out);
}

Status ReadJpegInfo(std::span<const uint8_t> file, JpegInfo& out)
{
    out = JpegInfo{};
    if (const Status status = CheckData(file); status != Status::Ok)
        return status;
    try {
        Decompressor d;
        if (const Status status = ReadHeader(d, file, false); status != Status::Ok)
            return status;
        const jpeg_decompress_struct& cinfo = d.cinfo;
        if (cinfo.data_precision != 8)
            return Status::Unsupported;
        out.size = {cinfo.image_width, cinfo.image_height};
        out.components = cinfo.num_components;
        out.cmyk = IsCmyk(cinfo.jpeg_color_space);
        out.adobe = cinfo.saw_Adobe_marker;
        out.progressive = cinfo.progressive_mode;
        out.resolution = DensityOf(cinfo);
    } catch (const std::bad_alloc&) {
        out = JpegInfo{};
        return Status::OutOfMemory;
    }
    return Status::Ok;
}

}  // namespace img
