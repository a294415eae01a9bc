// JPEG decoding over libjpeg-turbo. Every libjpeg call runs inside a small C-style step that
// holds the setjmp and no C++ object with a destructor; the state the steps share lives in the
// caller's frame, so a longjmp never skips a destructor or leaves a local indeterminate.
#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "platform/imaging/decoded_image.h"
#include "platform/imaging/encoders.h"
#include "platform/imaging/jpeg_error.h"
#include "platform/imaging/jpeg_metadata.h"

namespace img {

namespace {

using jpeg::ErrorManager;

// Lets a cap on the number of scans reach a libjpeg callback, which receives only the cinfo
// pointer. StartRows fills it in and hooks it up.
struct ScanMonitor {
    jpeg_progress_mgr base;  // first, so cinfo->progress can be cast back
    uint32_t maxScans = 0;
};

// Called by libjpeg while it absorbs the scans of a multi-scan file.
void CheckScanCount(j_common_ptr cinfo)
{
    const auto* monitor = reinterpret_cast<const ScanMonitor*>(cinfo->progress);
    const int scan = reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number;
    // Scans count from 1, so with maxScans at 100 scan 100 still passes and scan 101 ends the
    // decode with TooLarge. The test for a positive number also keeps the cast to unsigned sound.
    if (scan > 0 && static_cast<uint32_t>(scan) > monitor->maxScans)
        jpeg::RaiseError(cinfo, Status::TooLarge);
}

// Everything one decode owns. It sits in the frame above the setjmp steps, so its destructor
// releases libjpeg's memory and the profile however a step ended. It can't be copied, because
// cinfo points at the error and monitor members beside it.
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
        // False when the data was refused before ReadHeader ran, in which case cinfo was never set
        // up.
        if (created)
            jpeg_destroy_decompress(&cinfo);
        std::free(icc);
    }
};

// Creates the decompressor over the caller's bytes and reads the header (up to the first scan).
Status ReadHeader(Decompressor& d, std::span<const uint8_t> file, bool keepMetadata)
{
    // The error manager has to be in place before jpeg_create_decompress, which can already raise
    // an error.
    d.cinfo.err = jpeg::InstallErrorManager(d.error);
    if (setjmp(d.error.jump))
        return jpeg::StatusOfError(d.error);
    d.created = true;  // jpeg_create_decompress zeroes the rest, so destroying is always safe
    jpeg_create_decompress(&d.cinfo);
    // libjpeg reads straight from these bytes without copying them, so file must stay alive until
    // the last row is read and finished.
    jpeg_mem_src(&d.cinfo, file.data(), file.size());
    // Markers must be asked for before the header is read, or libjpeg skips them. 0xFFFF is above
    // the longest possible marker body, so nothing is cut short.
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
        // FinishRows turns a nonzero warning count into Corrupt, so a bad profile left in the
        // count would fail an otherwise good image.
        d.error.base.num_warnings = warnings;
        d.orientation = jpeg::OrientationOfMarkers(d.cinfo.marker_list);
    }
    return Status::Ok;
}

// Both sides must be covered. A zero side is met by any output, so a minimum of 0 x 300 constrains
// the height alone.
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
    // For a 4000 x 3000 image and a minimum of 1000 x 700, m = 1 gives 500 x 375, which is too
    // small, and m = 2 gives 1000 x 750, which ends the search.
    if (minimum.width != 0 || minimum.height != 0) {
        for (unsigned m = 1; m < 8; ++m) {
            d.cinfo.scale_num = m;
            jpeg_calc_output_dimensions(&d.cinfo);
            if (WithinMinimum(d.cinfo, minimum))
                break;
            // Back to full size in case no smaller scale fits: a minimum larger than the image
            // gives 8/8, never an enlargement.
            d.cinfo.scale_num = 8;
        }
    }
    // Needed for the full-size cases, which the loop has not computed. Callers size their buffers
    // from output_width and output_height before decompression starts.
    jpeg_calc_output_dimensions(&d.cinfo);
    return Status::Ok;
}

// Starts the decompression at the size ChooseOutput computed.
Status StartRows(Decompressor& d, uint32_t maxScans)
{
    if (setjmp(d.error.jump))
        return jpeg::StatusOfError(d.error);
    // The monitor must be hooked up before jpeg_start_decompress, since that call absorbs the
    // scans of a multi-scan file, which is where the cap matters.
    d.monitor.base.progress_monitor = CheckScanCount;
    d.monitor.maxScans = maxScans;
    d.cinfo.progress = &d.monitor.base;
    const JDIMENSION width = d.cinfo.output_width, height = d.cinfo.output_height;
    jpeg_start_decompress(&d.cinfo);
    // Rows may already be allocated for the earlier size, so a different one stops here instead of
    // writing past them.
    if (d.cinfo.output_width != width || d.cinfo.output_height != height)
        return Status::Failed;
    return Status::Ok;
}

// The next count rows (no more than are left) into rows.
Status ReadRows(Decompressor& d, JSAMPROW* rows, JDIMENSION count)
{
    if (setjmp(d.error.jump))
        return jpeg::StatusOfError(d.error);
    // jpeg_read_scanlines may return fewer rows than asked, so the call repeats from where it
    // stopped. A count of 0 succeeds without calling libjpeg.
    for (JDIMENSION done = 0; done < count;) {
        const JDIMENSION read = jpeg_read_scanlines(&d.cinfo, rows + done, count - done);
        // No progress would otherwise loop forever.
        if (read == 0)
            return Status::Corrupt;
        done += read;
    }
    return Status::Ok;
}

// After the last row. Damaged data decodes with warnings (grey fill, resynchronisation): never
// a success.
Status FinishRows(Decompressor& d)
{
    if (setjmp(d.error.jump))
        return jpeg::StatusOfError(d.error);
    // Finishing reads on to the end of the image and can add warnings, so the count is looked at
    // only afterwards.
    jpeg_finish_decompress(&d.cinfo);
    return d.error.base.num_warnings > 0 ? Status::Corrupt : Status::Ok;
}

// Decodes every row into rows (stride bytes apart, height rows as ChooseOutput computed).
Status DecodeRows(Decompressor& d, uint8_t* rows, size_t stride, uint32_t maxScans)
{
    if (const Status status = StartRows(d, maxScans); status != Status::Ok)
        return status;
    constexpr JDIMENSION kBatch = 16;
    JSAMPROW batch[kBatch];
    const JDIMENSION height = d.cinfo.output_height;
    // libjpeg advances output_scanline as rows are read, so it serves as the loop counter. A
    // height of 40 is read as 16, 16 and 8 rows.
    while (d.cinfo.output_scanline < height) {
        const JDIMENSION first = d.cinfo.output_scanline;
        const JDIMENSION count = height - first < kBatch ? height - first : kBatch;
        // The row index is widened to size_t before multiplying, so offsets in a large raster
        // don't wrap at 32 bits.
        for (JDIMENSION i = 0; i < count; ++i)
            batch[i] = rows + (size_t{first} + i) * stride;
        if (const Status status = ReadRows(d, batch, count); status != Status::Ok)
            return status;
    }
    return FinishRows(d);
}

// Dots per inch from the JFIF header, or a default Resolution when the header is absent or either
// density is zero.
Resolution DensityOf(const jpeg_decompress_struct& cinfo)
{
    if (!cinfo.saw_JFIF_marker || cinfo.X_density == 0 || cinfo.Y_density == 0)
        return {};
    switch (cinfo.density_unit) {
    case 1: return {double(cinfo.X_density), double(cinfo.Y_density)};
    // Unit 2 is dots per centimetre: 118 becomes 299.72 per inch. Other units give only an aspect
    // ratio, so they fall to the default.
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
void InvertRow(uint8_t* row, uint32_t width)
{
    // Four bytes per pixel. The inversion undoes itself, so each row must pass through exactly
    // once.
    const size_t bytes = size_t{width} * 4;
    for (size_t i = 0; i < bytes; ++i)
        row[i] = static_cast<uint8_t>(255 - row[i]);
}

void InvertRows(Raster& raster)
{
    for (uint32_t y = 0; y < raster.Height(); ++y)
        InvertRow(raster.Row(y), raster.Width());
}

// Reads the header and chooses the output: its layout and, for minimum, its scale.
Status OpenForRows(Decompressor& d, std::span<const uint8_t> file, const DecodeOptions& options,
                   const JpegColorOptions& color, Layout& layout)
{
    // The checks run from cheapest to dearest, and all of them come before any raster is allocated
    // or any scan is decoded.
    if (const Status status = CheckData(file); status != Status::Ok)
        return status;
    if (const Status status = ReadHeader(d, file, true); status != Status::Ok)
        return status;
    jpeg_decompress_struct& cinfo = d.cinfo;
    if (cinfo.data_precision != 8)
        return Status::Unsupported;
    // Grey images take this output too, so callers meet just two layouts, Bgr24 and Cmyk32.
    J_COLOR_SPACE outSpace = JCS_EXT_BGR;
    layout = Layout::Bgr24;
    // YCCK counts as CMYK here, because libjpeg converts it to CMYK itself.
    if (IsCmyk(cinfo.jpeg_color_space)) {
        outSpace = JCS_CMYK;
        layout = Layout::Cmyk32;
    } else if (cinfo.num_components == 3 && cinfo.jpeg_color_space != JCS_UNKNOWN) {
        // Overrides the colour space libjpeg inferred from the header, so the components are only
        // reordered to BGR and not converted from YCbCr. It has to happen before decompression
        // starts.
        if (color.componentsAreRgb)
            cinfo.jpeg_color_space = JCS_RGB;
    } else if (cinfo.num_components != 1 || cinfo.jpeg_color_space != JCS_GRAYSCALE) {
        return Status::Unsupported;
    }
    // The limits apply to the full image size, even when a smaller scale will be decoded.
    if (const Status status = CheckDimensions(cinfo.image_width, cinfo.image_height, options.limits);
        status != Status::Ok)
        return status;
    return ChooseOutput(d, outSpace, options.minimumSize);
}

// A scaled decode keeps the physical size, so its resolution scales with it.
Resolution OutputResolution(const jpeg_decompress_struct& cinfo)
{
    // A 4000 pixel wide image at 300 dpi decoded to 1000 pixels comes out at 75 dpi, the same
    // width on paper.
    const Resolution density = DensityOf(cinfo);
    return {density.x * cinfo.output_width / cinfo.image_width, density.y * cinfo.output_height / cinfo.image_height};
}

Status DecodeInto(std::span<const uint8_t> file, const DecodeOptions& options, const JpegColorOptions& color,
                  DecodedImage& out)
{
    Decompressor d;
    Layout layout = Layout::Bgr24;
    if (const Status status = OpenForRows(d, file, options, color, layout); status != Status::Ok)
        return status;
    jpeg_decompress_struct& cinfo = d.cinfo;
    // Built up locally and moved to out at the very end, so a failure on the way leaves no
    // half-filled result.
    DecodedImage image;
    const Size outSize{cinfo.output_width, cinfo.output_height};
    if (const Status status = Raster::Allocate(outSize, layout, image.raster, options.limits); status != Status::Ok)
        return status;
    if (const Status status = DecodeRows(d, image.raster.Row(0), image.raster.Stride(), options.limits.maxJpegScans);
        status != Status::Ok)
        return status;
    // Without the Adobe marker the values are taken as ink already and left alone.
    if (layout == Layout::Cmyk32 && cinfo.saw_Adobe_marker)
        InvertRows(image.raster);

    image.raster.SetResolution(OutputResolution(cinfo));
    image.codec = Codec::Jpeg;
    image.orientation = d.orientation;
    if (d.iccLength > 0)
        image.icc.assign(d.icc, d.icc + d.iccLength);
    out = std::move(image);
    return Status::Ok;
}

// The decoder as the encoder's row source: a batch of rows at a time in a buffer of its own.
class RowFeed {
public:
    // The buffer holds one full batch and is reused, so a pointer from Next is good only until a
    // later call loads another batch.
    RowFeed(Decompressor& d, size_t rowBytes) : m_d(d), m_rowBytes(rowBytes), m_buffer(rowBytes * kBatch) {}

    const uint8_t* Next(uint32_t y)
    {
        // Rows 0 to 15 come from the first batch, and asking for row 16 loads the next. The last
        // batch holds only what is left.
        if (y < m_first || y >= m_first + m_count) {
            m_first = y;
            m_count = std::min<JDIMENSION>(kBatch, m_d.cinfo.output_height - y);
            JSAMPROW rows[kBatch];
            for (JDIMENSION i = 0; i < m_count; ++i)
                rows[i] = m_buffer.data() + i * m_rowBytes;
            // The decoder can't seek, so a new batch must begin at its next row. A request that
            // skips ahead or goes back out of the batch gives Failed.
            if (y != m_d.cinfo.output_scanline || (m_status = ReadRows(m_d, rows, m_count)) != Status::Ok) {
                if (m_status == Status::Ok)
                    m_status = Status::Failed;
                return nullptr;
            }
        }
        return m_buffer.data() + (y - m_first) * m_rowBytes;
    }

    // Lets the caller tell a decoder failure from an encoder failure, since Next itself can only
    // return null.
    Status GetStatus() const noexcept { return m_status; }

private:
    static constexpr JDIMENSION kBatch = 16;
    Decompressor& m_d;
    size_t m_rowBytes;
    std::vector<uint8_t> m_buffer;
    JDIMENSION m_first = 0;
    JDIMENSION m_count = 0;
    Status m_status = Status::Ok;
};

// The decoder as a row source: DecodeJpeg's raster, a batch of rows at a time.
class JpegRows final : public DecodedRows {
public:
    // Must succeed before the other methods are used. Decompression is already running when it
    // returns, and file has to outlive this object.
    Status Open(std::span<const uint8_t> file, const DecodeOptions& options, const JpegColorOptions& color)
    {
        if (const Status status = OpenForRows(m_d, file, options, color, m_layout); status != Status::Ok)
            return status;
        if (const Status status = StartRows(m_d, options.limits.maxJpegScans); status != Status::Ok)
            return status;
        m_facts.codec = Codec::Jpeg;
        m_facts.orientation = m_d.orientation;
        if (m_d.iccLength > 0)
            m_facts.icc.assign(m_d.icc, m_d.icc + m_d.iccLength);
        m_resolution = OutputResolution(m_d.cinfo);
        m_invert = m_layout == Layout::Cmyk32 && m_d.cinfo.saw_Adobe_marker;
        return Status::Ok;
    }

    Size GetSize() const noexcept override { return {m_d.cinfo.output_width, m_d.cinfo.output_height}; }
    Layout GetLayout() const noexcept override { return m_layout; }

    Status Read(std::span<uint8_t* const> rows) noexcept override
    {
        // The first failure sticks: later calls to Read and Finish return it without touching
        // libjpeg.
        if (m_status != Status::Ok)
            return m_status;
        // Asking for 16 rows when 10 are left reads none and ends the use of this source.
        if (rows.size() > m_d.cinfo.output_height - m_d.cinfo.output_scanline)
            return m_status = Status::InvalidArgument;
        // libjpeg reads the row pointers only.
        m_status = ReadRows(m_d, const_cast<JSAMPROW*>(rows.data()), static_cast<JDIMENSION>(rows.size()));
        if (m_status == Status::Ok && m_invert)
            for (uint8_t* row : rows)
                InvertRow(row, m_d.cinfo.output_width);
        return m_status;
    }

    Status Finish() noexcept override
    {
        if (m_status != Status::Ok)
            return m_status;
        // libjpeg treats finishing before the last row as an error, so stopping early is reported
        // as a misuse by the caller, not as corrupt data.
        if (m_d.cinfo.output_scanline != m_d.cinfo.output_height)
            return m_status = Status::InvalidArgument;
        return m_status = FinishRows(m_d);
    }

private:
    Decompressor m_d;
    Layout m_layout = Layout::Bgr24;
    bool m_invert = false;
    Status m_status = Status::Ok;
};

// Runs decoder and encoder in step: the encoder asks for a row and RowFeed decodes the next batch
// when needed. ReadRows sets its own jump on the decoder's error manager, so a decoding error
// returns a null row and never jumps across the encoder's frames.
Status ReencodeInto(std::span<const uint8_t> file, const DecodeOptions& options, const JpegColorOptions& color,
                    const JpegReencodeOptions& reencode, std::vector<uint8_t>& out)
{
    Decompressor d;
    Layout layout = Layout::Bgr24;
    if (const Status status = OpenForRows(d, file, options, color, layout); status != Status::Ok)
        return status;
    // CMYK rows and turned pixels need the whole raster: the caller decodes it.
    if (layout != Layout::Bgr24 || (reencode.refuseTurned && d.orientation != 1))
        return Status::Unsupported;
    if (const Status status = StartRows(d, options.limits.maxJpegScans); status != Status::Ok)
        return status;
    JpegEncodeOptions encode = reencode.encode;
    // The span refers to memory owned by d, which therefore has to live until the encoding is
    // done.
    if (reencode.carryIcc)
        encode.icc = std::span<const uint8_t>(d.icc, d.iccLength);
    const Size size{d.cinfo.output_width, d.cinfo.output_height};
    RowFeed feed(d, size_t{size.width} * 3);
    const Status encoded = EncodeJpegRows(
        size, layout, reencode.resolution.value_or(OutputResolution(d.cinfo)), encode,
        [&feed](uint32_t y) { return feed.Next(y); }, out);
    // The decoder's status goes first, because the encoder knows a missing row only as Failed.
    if (feed.GetStatus() != Status::Ok || encoded != Status::Ok) {
        out.clear();
        return feed.GetStatus() != Status::Ok ? feed.GetStatus() : encoded;
    }
    // Damage that only caused warnings shows up here, after the whole output is written, so that
    // output is thrown away.
    if (const Status finished = FinishRows(d); finished != Status::Ok) {
        out.clear();
        return finished;
    }
    return Status::Ok;
}

}  // namespace

// Clears out first and turns a failed allocation into a status, so callers get no exception from
// it and no stale image.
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

Status ReencodeJpeg(std::span<const uint8_t> file, const DecodeOptions& options, const JpegColorOptions& color,
                    const JpegReencodeOptions& reencode, std::vector<uint8_t>& out)
{
    out.clear();
    try {
        return ReencodeInto(file, options, color, reencode, out);
    } catch (const std::bad_alloc&) {
        out.clear();
        return Status::OutOfMemory;
    }
}

Status OpenJpegRows(std::span<const uint8_t> file, const DecodeOptions& options, const JpegColorOptions& color,
                    std::unique_ptr<DecodedRows>& out)
{
    out.reset();
    try {
        auto rows = std::make_unique<JpegRows>();
        if (const Status status = rows->Open(file, options, color); status != Status::Ok)
            return status;
        // Handed over only once Open has succeeded, so a non-null out is ready for reading.
        out = std::move(rows);
        return Status::Ok;
    } catch (const std::bad_alloc&) {
        return Status::OutOfMemory;
    }
}

Status DecodeJpeg(std::span<const uint8_t> file, const DecodeOptions& options, DecodedImage& out)
{
    return DecodeJpeg(file, options, JpegColorOptions{}, out);
}

// Stops after the header, so no pixels are decoded and damage in the scans goes unnoticed.
// Metadata markers are not kept, and out stays at its defaults on failure.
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
