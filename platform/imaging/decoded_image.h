// A decoded image file: its pixels and what the file said about them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/imaging/byte_source.h"
#include "platform/imaging/encoders.h"
#include "platform/imaging/raster.h"
#include "platform/imaging/row_source.h"

namespace img {

enum class Codec : uint8_t { None, Jpeg, Png, Bmp, Gif, Emf };

// The codec whose signature the data starts with (never the file name); None when none.
Codec Sniff(std::span<const uint8_t> file) noexcept;

struct DecodedImage {
    Raster raster;  // Bgr24, Bgra32 (any alpha below 255, or an alpha channel) or Cmyk32
    Codec codec = Codec::None;
    bool indexed = false;  // the file stores palette indices; the raster holds them expanded
    bool lowBitDepth = false;  // the file stores fewer than 8 bits per sample (also expanded)
    std::vector<uint32_t> palette;  // 0xAARRGGBB entries of an indexed file, as stored
    bool transparent = false;  // some pixel has alpha below 255
    uint32_t frames = 1;  // frames of an animated GIF; 1 otherwise
    uint8_t orientation = 1;  // EXIF orientation 1 to 8 (1: as stored); the pixels are as stored
    std::vector<uint8_t> icc;  // the embedded colour profile, empty when none
    bool vectorMetafile = false;  // an EMF that is more than one bitmap: raster stays empty
};

struct DecodeOptions {
    Limits limits;
    // JPEG only: decode at the smallest scale M/8 whose result is still at least this size on
    // both axes (full size when zero or not smaller).
    Size minimumSize;
};

// Decoders by codec; Decode dispatches on Sniff. A failure leaves out empty.
Status Decode(std::span<const uint8_t> file, const DecodeOptions& options, DecodedImage& out);
Status DecodeJpeg(std::span<const uint8_t> file, const DecodeOptions& options, DecodedImage& out);
Status DecodePng(std::span<const uint8_t> file, const DecodeOptions& options, DecodedImage& out);
Status DecodeBmp(std::span<const uint8_t> file, const DecodeOptions& options, DecodedImage& out);
Status DecodeGif(std::span<const uint8_t> file, const DecodeOptions& options, DecodedImage& out);
Status DecodeEmf(std::span<const uint8_t> file, const DecodeOptions& options, DecodedImage& out);

// An image file opened for its pixels row by row: the rows Decode's raster would hold, read in
// order, without that raster. The file's bytes must outlive it.
class DecodedRows : public RowSource {
public:
    // What Decode gives but the pixels: the raster stays empty.
    const DecodedImage& Facts() const noexcept { return m_facts; }
    Resolution GetResolution() const noexcept { return m_resolution; }
    // After the last row: what Decode reports of damage found at or beyond the pixels' end.
    virtual Status Finish() noexcept = 0;

protected:
    DecodedImage m_facts;
    Resolution m_resolution;
};

// The size, components and resolution of JPEG data without decoding its pixels.
struct JpegInfo {
    Size size;
    int components = 0;  // 1, 3 or 4
    bool cmyk = false;  // CMYK or YCCK
    bool adobe = false;  // carries an Adobe marker
    bool progressive = false;
    Resolution resolution;
};
Status ReadJpegInfo(std::span<const uint8_t> file, JpegInfo& out);

// JPEG data whose /ColorTransform 0 says its three components are RGB, not YCbCr.
struct JpegColorOptions {
    bool componentsAreRgb = false;
};
Status DecodeJpeg(std::span<const uint8_t> file, const DecodeOptions& options, const JpegColorOptions& color,
                  DecodedImage& out);

struct JpegReencodeOptions {
    JpegEncodeOptions encode;
    bool carryIcc = false;  // the data's own profile replaces encode.icc
    bool refuseTurned = false;  // an EXIF orientation other than 1 is Unsupported
    std::optional<Resolution> resolution;  // replaces the data's own
};
// What EncodeJpeg gives for the raster DecodeJpeg decodes (with the options' resolution and
// profile), without that raster: rows go from the decoder to the encoder a batch at a time.
// Unsupported for CMYK data and, with refuseTurned, turned pixels, which need the whole raster;
// any decoding failure as DecodeJpeg reports it. A failure leaves out empty.
Status ReencodeJpeg(std::span<const uint8_t> file, const DecodeOptions& options, const JpegColorOptions& color,
                    const JpegReencodeOptions& reencode, std::vector<uint8_t>& out);

// JPEG (gray, colour and CMYK, at the scale options.minimumSize chooses), PNG that is neither
// interlaced nor carries alpha or tRNS, and BMP. Unsupported for any other file, which has to be
// decoded whole; a failure of the header as Decode would report it.
Status OpenRows(std::span<const uint8_t> file, const DecodeOptions& options, std::unique_ptr<DecodedRows>& out);
Status OpenJpegRows(std::span<const uint8_t> file, const DecodeOptions& options, const JpegColorOptions& color,
                    std::unique_ptr<DecodedRows>& out);
Status OpenPngRows(std::span<const uint8_t> file, const DecodeOptions& options, std::unique_ptr<DecodedRows>& out);
Status OpenBmpRows(std::span<const uint8_t> file, const DecodeOptions& options, std::unique_ptr<DecodedRows>& out);

// The same rows of a PNG or BMP file read from where its bytes lie, each row when it is asked
// for (compressed BMP rows whole): file must outlive the rows. Unsupported for any other codec.
// A read that fails for another reason than the data's end is Failed.
Status OpenRows(ByteSource& file, const DecodeOptions& options, std::unique_ptr<DecodedRows>& out);
Status OpenPngRows(ByteSource& file, const DecodeOptions& options, std::unique_ptr<DecodedRows>& out);
Status OpenBmpRows(ByteSource& file, const DecodeOptions& options, std::unique_ptr<DecodedRows>& out);

}  // namespace img
