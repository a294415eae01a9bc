// JPEG encoding over libjpeg-turbo, with the same setjmp discipline as the decoder: the libjpeg
// calls run in one C-style step; the state it shares lives in the caller's frame.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/imaging/encoders.h"
#include "platform/imaging/jpeg_error.h"
#include "platform/imaging/jpeg_metadata.h"

namespace img {

namespace {

struct Compressor {
    jpeg_compress_struct cinfo{};
    jpeg::ErrorManager error{};
    bool created = false;
    unsigned char* buffer = nullptr;  // malloc'ed and grown by jpeg_mem_dest
    unsigned long size = 0;

    Compressor() = default;
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;
    ~Compressor()
    {
        if (created)
            jpeg_destroy_compress(&cinfo);
        std::free(buffer);
    }
};

UINT16 DensityOf(double dpi)
{
    if (!std::isfinite(dpi) || dpi < 0.5)
        return 96;
    return dpi >= 65535 ? 65535 : static_cast<UINT16>(std::lround(dpi));
}

// What is encoded: rows of size and layout, handed out in order by rows.
struct RowInput {
    Size size;
    Layout layout = Layout::Bgr24;
    Resolution resolution;
    const JpegRowSource& rows;
};

// scratch holds one row for CMYK, whose ink values are stored Adobe-inverted. A row the source
// does not give ends the encoding with Failed.
Status Compress(Compressor& c, const RowInput& input, const JpegEncodeOptions& options, uint8_t* scratch)
{
    c.cinfo.err = jpeg::InstallErrorManager(c.error);
    if (setjmp(c.error.jump))
        return jpeg::StatusOfError(c.error);
    c.created = true;
    jpeg_create_compress(&c.cinfo);
    jpeg_mem_dest(&c.cinfo, &c.buffer, &c.size);

    const bool cmyk = input.layout == Layout::Cmyk32;
    c.cinfo.image_width = input.size.width;
    c.cinfo.image_height = input.size.height;
    c.cinfo.input_components = cmyk ? 4 : 3;
    c.cinfo.in_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
    // YCbCr with 2x2 luma sampling (4:2:0) for colour; plain CMYK with an Adobe marker for CMYK.
    jpeg_set_defaults(&c.cinfo);
    jpeg_set_quality(&c.cinfo, options.quality, TRUE);
    c.cinfo.optimize_coding = TRUE;
    c.cinfo.write_JFIF_header = TRUE;  // for CMYK too, as the carrier of the resolution
    c.cinfo.density_unit = 1;
    c.cinfo.X_density = DensityOf(input.resolution.x);
    c.cinfo.Y_density = DensityOf(input.resolution.y);
    jpeg_start_compress(&c.cinfo, TRUE);

    if (options.orientation != 1) {
        const jpeg::ExifOrientationPayload exif = jpeg::MakeExifOrientation(options.orientation);
        jpeg_write_marker(&c.cinfo, jpeg::kExifMarker, exif.data(), exif.size());
    }
    if (!options.icc.empty())
        jpeg_write_icc_profile(&c.cinfo, options.icc.data(), static_cast<unsigned>(options.icc.size()));

    const size_t rowBytes = size_t{input.size.width} * BytesPerPixel(input.layout);
    for (uint32_t y = 0; y < input.size.height; ++y) {
        const uint8_t* given = input.rows(y);
        if (!given)
            return Status::Failed;
        JSAMPROW row = const_cast<JSAMPROW>(given);  // libjpeg only reads it
        if (cmyk) {
            for (size_t i = 0; i < rowBytes; ++i)
                scratch[i] = static_cast<uint8_t>(255 - row[i]);
            row = scratch;
        }
        jpeg_write_scanlines(&c.cinfo, &row, 1);
    }
    jpeg_finish_compress(&c.cinfo);
    return Status::Ok;
}

Status CheckRequest(const RowInput& input, const JpegEncodeOptions& options)
{
    if (input.size.width == 0 || input.size.height == 0 || options.quality < 1 || options.quality > 100 ||
        options.orientation < 1 || options.orientation > 8 || options.icc.size() > jpeg::kMostIccBytes)
        return Status::InvalidArgument;
    if (input.layout != Layout::Bgr24 && input.layout != Layout::Cmyk32)
        return Status::InvalidArgument;
    if (input.size.width > JPEG_MAX_DIMENSION || input.size.height > JPEG_MAX_DIMENSION)
        return Status::TooLarge;
    return Status::Ok;
}

Status EncodeInto(const RowInput& input, const JpegEncodeOptions& options, std::vector<uint8_t>& out)
{
    if (const Status status = CheckRequest(input, options); status != Status::Ok)
        return status;
    std::vector<uint8_t> scratch(input.layout == Layout::Cmyk32 ? size_t{input.size.width} * 4 : 0);
    Compressor c;
    if (const Status status = Compress(c, input, options, scratch.data()); status != Status::Ok)
        return status;
    out.assign(c.buffer, c.buffer + c.size);
    return Status::Ok;
}

Status Encode(const RowInput& input, const JpegEncodeOptions& options, std::vector<uint8_t>& out)
{
    try {
        const Status status = EncodeInto(input, options, out);
        if (status != Status::Ok)
            out.clear();
        return status;
    } catch (const std::bad_alloc&) {
        out.clear();
        return Status::OutOfMemory;
    }
}

}  // namespace

Status EncodeJpeg(const Raster& raster, const JpegEncodeOptions& options, std::vector<uint8_t>& out)
{
    if (raster.Empty()) {
        out.clear();
        return Status::InvalidArgument;
    }
    const JpegRowSource rows = [&raster](uint32_t y) { return raster.Row(y); };
    return Encode({raster.GetSize(), raster.GetLayout(), raster.GetResolution(), rows}, options, out);
}

Status EncodeJpegRows(Size size, Layout layout, Resolution resolution, const JpegEncodeOptions& options,
                      const JpegRowSource& rows, std::vector<uint8_t>& out)
{
    return Encode({size, layout, resolution, rows}, options, out);
}

}  // namespace img
