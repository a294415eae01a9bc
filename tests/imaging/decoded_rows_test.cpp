// Files opened for their rows: the rows and facts Decode gives, read in batches; the files whose
// rows cannot come in order refused; damage reported as Decode reports it.
#include <gtest/gtest.h>
#include <png.h>

#include <memory>
#include <string>
#include <vector>

#include "imaging/support/pixel_bytes.h"
#include "platform/imaging/decoded_image.h"
#include "platform/imaging/encoders.h"

namespace {

using Bytes = std::vector<uint8_t>;
using imagingtest::PixelBytes;
using img::Layout;
using img::Raster;
using img::Size;
using img::Status;

// Each channel has its own formula, wrapping at 256, so that swapped channels, rows or columns
// show up. Alpha is 255 in the left half and 40 in the right, which gives opaque and translucent
// pixels. EXPECT is used because the ASSERT macros need a function returning void.
Raster Photo(Size size, Layout layout)
{
    Raster raster;
    EXPECT_EQ(Raster::Allocate(size, layout, raster), Status::Ok);
    const uint32_t bpp = img::BytesPerPixel(layout);
    for (uint32_t y = 0; y < size.height; ++y)
        for (uint32_t x = 0; x < size.width; ++x) {
            uint8_t* p = raster.Row(y) + x * bpp;
            p[0] = uint8_t(x * 3 + (y & 7));
            p[1] = uint8_t(y * 2);
            p[2] = uint8_t((x + y) ^ 0x55);
            if (bpp == 4)
                p[3] = layout == Layout::Cmyk32 ? uint8_t(x ^ y) : uint8_t(x < size.width / 2 ? 255 : 40);
        }
    raster.SetResolution({150, 300});
    return raster;
}

// Pixels that deflate cannot shrink much, so that the file holds many reads' worth of rows.
Raster Noise(Size size)
{
    Raster raster;
    EXPECT_EQ(Raster::Allocate(size, Layout::Bgr24, raster), Status::Ok);
    // A fixed seed gives the same file on each run.
    uint32_t state = 12345;
    for (uint32_t y = 0; y < size.height; ++y)
        for (uint32_t i = 0; i < size.width * 3; ++i) {
            state = state * 1103515245u + 12345u;
            // The top byte is taken because the low bits of such a generator repeat after short
            // periods; the lowest one merely alternates.
            raster.Row(y)[i] = uint8_t(state >> 24);
        }
    return raster;
}

// Neither side is a multiple of 8 or 16, so the last blocks are only partly used. JPEG loses
// detail, so the tests compare one decode with another and not with Photo.
Bytes Jpeg(Layout layout)
{
    Bytes out;
    img::JpegEncodeOptions options;
    options.quality = 80;
    EXPECT_EQ(img::EncodeJpeg(Photo({203, 117}, layout), options, out), Status::Ok);
    return out;
}

Bytes Png(const Raster& raster, const img::PngEncodeOptions& options = {})
{
    Bytes out;
    EXPECT_EQ(img::EncodePng(raster, options, out), Status::Ok);
    return out;
}

// At 24 bits a row is 75 * 3 = 225 bytes, padded to 228 in the file.
Bytes Bmp(Layout layout)
{
    Bytes out;
    EXPECT_EQ(img::EncodeBmp(Photo({75, 41}, layout), out), Status::Ok);
    return out;
}

// Four colours only, so that the encoder writes an indexed file.
Bytes IndexedPng()
{
    Raster raster = Photo({66, 30}, Layout::Bgr24);
    const uint32_t palette[] = {0xFF000000, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    for (uint32_t y = 0; y < raster.Height(); ++y)
        for (uint32_t x = 0; x < raster.Width(); ++x) {
            // Blocks five pixels wide and three high: x = 12, y = 4 gives (2 + 1) % 4 = 3, blue.
            const uint32_t colour = palette[(x / 5 + y / 3) % 4];
            uint8_t* p = raster.Row(y) + 3 * x;
            // The low byte of a palette entry is blue, so shifting upwards yields B,G,R.
            p[0] = uint8_t(colour);
            p[1] = uint8_t(colour >> 8);
            p[2] = uint8_t(colour >> 16);
        }
    img::PngEncodeOptions options;
    options.palette = palette;
    return Png(raster, options);
}

// libpng calls this for each piece of output. The pointer given to png_set_write_fn comes back
// through png_get_io_ptr and is the vector to extend.
void Append(png_structp png, png_bytep data, size_t length)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// An interlaced RGB file, written by libpng itself.
Bytes InterlacedPng()
{
    const Raster raster = Photo({40, 24}, Layout::Bgr24);
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng leaves a failing call by jumping back here, so the target must be set before the
    // calls below. The branch frees both structures and returns an empty file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng failed";
        return {};
    }
    png_set_write_fn(png, &out, Append, nullptr);
    png_set_IHDR(png, info, raster.Width(), raster.Height(), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The raster is B,G,R and PNG stores R,G,B. The swap must be requested before the rows are
    // written.
    png_set_bgr(png);
    // Adam7 goes over the image seven times, so all rows must be reachable at once;
    // png_write_image runs the passes itself.
    std::vector<png_bytep> rows(raster.Height());
    for (uint32_t y = 0; y < raster.Height(); ++y)
        rows[y] = const_cast<png_bytep>(raster.Row(y));
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Every row read in batches of batch rows (the last one shorter) into a raster of its own.
Status ReadAll(img::DecodedRows& rows, uint32_t batch, Raster& out)
{
    if (const Status status = Raster::Allocate(rows.GetSize(), rows.GetLayout(), out); status != Status::Ok)
        return status;
    // batch must be above 0, or the loop would not advance.
    for (uint32_t y = 0; y < out.Height(); y += batch) {
        std::vector<uint8_t*> pointers;
        // Clips the last batch: 117 rows in batches of 7 make 16 full ones and one of 5.
        for (uint32_t i = y; i < std::min(out.Height(), y + batch); ++i)
            pointers.push_back(out.Row(i));
        if (const Status status = rows.Read(pointers); status != Status::Ok)
            return status;
    }
    return rows.Finish();
}

// Bytes read where they lie, as a file is: optionally ending early (a file cut short) or failing
// (an I/O error) from a given offset on.
class SourceBytes final : public img::ByteSource {
public:
    // Keeps a reference to bytes, which must outlive the source. The default failFrom refuses no
    // read.
    explicit SourceBytes(const Bytes& bytes, uint64_t failFrom = UINT64_MAX, bool ioError = false)
        : m_bytes(bytes), m_failFrom(failFrom), m_ioError(ioError)
    {}
    // The full size is reported even when reads fail from the middle on, so a reader learns of the
    // cut only from a refused read.
    uint64_t Size() const noexcept override { return m_bytes.size(); }
    bool ReadAt(uint64_t offset, std::span<uint8_t> to) noexcept override
    {
        ++reads;
        // A read reaching past the mark is refused whole, one ending exactly on it passes. With a
        // mark of 100, ten bytes from 90 succeed and eleven fail.
        if (offset + to.size() > m_failFrom) {
            // Tells the two kinds of refusal apart: Failed stays false for a file cut short and
            // turns true for an I/O error.
            m_failed = m_ioError;
            return false;
        }
        return img::MemoryBytes(m_bytes).ReadAt(offset, to);
    }
    bool Failed() const noexcept override { return m_failed; }
    int reads = 0;

private:
    const Bytes& m_bytes;
    uint64_t m_failFrom;
    bool m_ioError;
    bool m_failed = false;
};

struct RowsCase {
    const char* name;
    Bytes file;
    Size minimum;
};

class DecodedRowsTest : public testing::TestWithParam<RowsCase> {};

// Decode gives the reference for both row readers. All three get the same options, since
// minimumSize can change the size of the result.
TEST_P(DecodedRowsTest, RowsAndFactsAreDecodes)
{
    const RowsCase& c = GetParam();
    img::DecodeOptions options;
    options.minimumSize = c.minimum;
    img::DecodedImage whole;
    ASSERT_EQ(img::Decode(c.file, options, whole), Status::Ok);

    std::unique_ptr<img::DecodedRows> rows;
    ASSERT_EQ(img::OpenRows(c.file, options, rows), Status::Ok);
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->GetSize(), whole.raster.GetSize());
    EXPECT_EQ(rows->GetLayout(), whole.raster.GetLayout());
    const img::DecodedImage& facts = rows->Facts();
    EXPECT_TRUE(facts.raster.Empty());
    EXPECT_EQ(facts.codec, whole.codec);
    EXPECT_EQ(facts.indexed, whole.indexed);
    EXPECT_EQ(facts.palette, whole.palette);
    EXPECT_EQ(facts.transparent, whole.transparent);
    EXPECT_EQ(facts.orientation, whole.orientation);
    EXPECT_EQ(facts.icc, whole.icc);
    EXPECT_DOUBLE_EQ(rows->GetResolution().x, whole.raster.GetResolution().x);
    EXPECT_DOUBLE_EQ(rows->GetResolution().y, whole.raster.GetResolution().y);

    Raster read;
    // Seven is out of step with the eight-row blocks of JPEG, so batches end inside a block.
    ASSERT_EQ(ReadAll(*rows, 7, read), Status::Ok);
    EXPECT_EQ(PixelBytes(read), PixelBytes(whole.raster));
    // Nothing is left to read.
    uint8_t* extra[] = {read.Row(0)};
    // The pointer leads to a real row, so the refusal comes from the rows having run out.
    EXPECT_NE(rows->Read(extra), Status::Ok);

    // PNG and BMP files give the same rows read where they lie.
    if (whole.codec != img::Codec::Png && whole.codec != img::Codec::Bmp)
        return;
    SourceBytes source(c.file);
    std::unique_ptr<img::DecodedRows> fileRows;
    ASSERT_EQ(img::OpenRows(source, options, fileRows), Status::Ok);
    EXPECT_EQ(fileRows->GetLayout(), whole.raster.GetLayout());
    EXPECT_EQ(fileRows->Facts().palette, whole.palette);
    EXPECT_EQ(fileRows->Facts().transparent, whole.transparent);
    EXPECT_DOUBLE_EQ(fileRows->GetResolution().y, whole.raster.GetResolution().y);
    Raster fromFile;
    ASSERT_EQ(ReadAll(*fileRows, 5, fromFile), Status::Ok);
    EXPECT_EQ(PixelBytes(fromFile), PixelBytes(whole.raster));
    EXPECT_GT(source.reads, 2) << "read in pieces, not whole";
}

// Half of 203 x 117, rounded up, is 102 x 59 and still covers 100 x 50; a quarter would be 51 x 30
// and too small. A minimum of 1 x 1 allows the reduction to an eighth.
INSTANTIATE_TEST_SUITE_P(ImagingDecodedRows, DecodedRowsTest,
                         testing::Values(RowsCase{"JpegColour", Jpeg(Layout::Bgr24), {}},
                                         RowsCase{"JpegAtHalfScale", Jpeg(Layout::Bgr24), {100, 50}},
                                         RowsCase{"JpegAtAnEighth", Jpeg(Layout::Bgr24), {1, 1}},
                                         RowsCase{"JpegCmykWithAdobeMarker", Jpeg(Layout::Cmyk32), {60, 30}},
                                         RowsCase{"PngColour", Png(Photo({91, 37}, Layout::Bgr24)), {}},
                                         RowsCase{"PngIndexed", IndexedPng(), {}},
                                         RowsCase{"Bmp24", Bmp(Layout::Bgr24), {}},
                                         RowsCase{"Bmp32WithAlpha", Bmp(Layout::Bgra32), {}}),
                         [](const testing::TestParamInfo<RowsCase>& test) { return std::string(test.param.name); });

// The files in the table decode as a whole, which shows that the refusal concerns their row order
// and not damage. Unsupported means that the format was recognised, UnknownFormat that it was not.
TEST(ImagingDecodedRows, FilesWhoseRowsCannotComeInOrderAreRefused)
{
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"PNG with alpha: its transparency is known only after the last row", Png(Photo({20, 10}, Layout::Bgra32))},
        {"interlaced PNG", InterlacedPng()},
    };
    for (const auto& c : cases) {
        img::DecodedImage whole;
        ASSERT_EQ(img::Decode(c.file, {}, whole), Status::Ok) << c.name;
        std::unique_ptr<img::DecodedRows> rows;
        EXPECT_EQ(img::OpenRows(c.file, {}, rows), Status::Unsupported) << c.name;
        EXPECT_FALSE(rows) << c.name;
    }
    std::unique_ptr<img::DecodedRows> rows;
    EXPECT_EQ(img::OpenRows(Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0}, {}, rows), Status::Unsupported);
    EXPECT_EQ(img::OpenRows(Bytes{1, 2, 3}, {}, rows), Status::UnknownFormat);
    EXPECT_FALSE(rows);
    const Bytes jpeg = Jpeg(Layout::Bgr24);
    SourceBytes source(jpeg);
    // JPEG files from the same helper open from memory in the cases above; here the source is what
    // is refused.
    EXPECT_EQ(img::OpenRows(source, {}, rows), Status::Unsupported) << "JPEG data is read from memory";
    const Bytes interlaced = InterlacedPng();
    SourceBytes interlacedSource(interlaced);
    EXPECT_EQ(img::OpenRows(interlacedSource, {}, rows), Status::Unsupported);
}

// A file that ends or fails to read in the middle of its rows fails the read of the rows there
// (Corrupt, as its whole decode, or Failed for an I/O error), and every later read too.
TEST(ImagingDecodedRows, FilesCutShortOrUnreadableMidRowsFailThere)
{
    // The BMP's rows are stored bottom up: its top rows lie in the half that fails.
    for (const Bytes& file : {Png(Noise({200, 100})), Bmp(Layout::Bgr24)}) {
        const bool png = file[0] == 0x89;
        for (const bool ioError : {false, true}) {
            // The headers lie in the half that can be read, so the opening succeeds and the
            // failure comes with the rows.
            SourceBytes source(file, file.size() / 2, ioError);
            std::unique_ptr<img::DecodedRows> rows;
            ASSERT_EQ(img::OpenRows(source, {}, rows), Status::Ok);
            const Status expected = ioError ? Status::Failed : Status::Corrupt;
            std::vector<uint8_t> row(size_t{rows->GetSize().width} * 3);
            uint8_t* pointers[] = {row.data()};
            uint32_t y = 0;
            Status status = Status::Ok;
            // The bound is tested first, so a read past the last row cannot pass for the expected
            // failure. y ends as the number of rows read.
            while (y < rows->GetSize().height && (status = rows->Read(pointers)) == Status::Ok)
                ++y;
            EXPECT_EQ(status, expected) << "I/O error " << ioError;
            // Not asked of the BMP: its first output row is stored last, so its very first read
            // may fail.
            if (png) {
                EXPECT_GT(y, 0u) << "the first rows lie in the half that reads";
            }
            EXPECT_LT(y, rows->GetSize().height);
            EXPECT_EQ(rows->Read(pointers), expected) << "a failed source stays failed";
            EXPECT_EQ(rows->Finish(), expected);
        }
    }
}

// Rows given to the PNG encoder a pass at a time give the bytes of the whole raster's encoding;
// a palette takes two passes (whether every pixel is in it, then the file).
TEST(ImagingDecodedRows, PngEncodedFromRowsIsThePngOfTheRaster)
{
    const Raster four = [] {
        Raster raster;
        img::DecodedImage decoded;
        EXPECT_EQ(img::Decode(IndexedPng(), {}, decoded), Status::Ok);
        // The move is spelled out because a member of a local object is not moved on return by
        // itself.
        return std::move(decoded.raster);
    }();
    const uint32_t palette[] = {0xFF000000, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    // Lacks green and blue, so some pixels fall outside it; two passes are expected all the same.
    const uint32_t shortPalette[] = {0xFF000000, 0xFFFF0000};
    const struct {
        const char* name;
        // Binds to the temporaries from Photo too; brace initialisation of the aggregate extends
        // their life to that of cases.
        const Raster& raster;
        std::span<const uint32_t> palette;
        int passes;
    } cases[] = {
        {"colour", Photo({91, 37}, Layout::Bgr24), {}, 1},
        {"alpha", Photo({40, 21}, Layout::Bgra32), {}, 1},
        {"every pixel in the palette", four, palette, 2},
        {"pixels outside the palette", four, shortPalette, 2},
    };
    for (const auto& c : cases) {
        img::PngEncodeOptions options;
        options.palette = c.palette;
        const Bytes whole = Png(c.raster, options);
        int passes = 0;
        // Called once for each pass. The function it sets hands out rows by index, so a new pass
        // can start again from the top, and the counter shows how many were made.
        const img::RowPassOpener open = [&](img::JpegRowSource& rows) {
            ++passes;
            rows = [&](uint32_t y) -> const uint8_t* { return c.raster.Row(y); };
            return Status::Ok;
        };
        Bytes fromRows;
        ASSERT_EQ(img::EncodePngRows(c.raster.GetSize(), c.raster.GetLayout(), c.raster.GetResolution(), options, open,
                                     fromRows),
                  Status::Ok)
            << c.name;
        EXPECT_EQ(fromRows, whole) << c.name;
        EXPECT_EQ(passes, c.passes) << c.name;

        // Rows 0 to 4 are given and row 5 is null, which reports a failure; each raster here has
        // more than five rows.
        const img::RowPassOpener failing = [&](img::JpegRowSource& rows) {
            rows = [&](uint32_t y) -> const uint8_t* { return y < 5 ? c.raster.Row(y) : nullptr; };
            return Status::Ok;
        };
        EXPECT_EQ(img::EncodePngRows(c.raster.GetSize(), c.raster.GetLayout(), c.raster.GetResolution(), options,
                                     failing, fromRows),
                  Status::Failed)
            << c.name;
        // fromRows still held the complete file of the successful run, so the failing one has to
        // clear it.
        EXPECT_TRUE(fromRows.empty()) << c.name;
    }
}

TEST(ImagingDecodedRows, TruncatedDataFailsAsItsDecodeDoes)
{
    for (Bytes file : {Jpeg(Layout::Bgr24), Png(Photo({91, 37}, Layout::Bgr24))}) {
        file.resize(file.size() * 2 / 3);
        img::DecodedImage whole;
        const Status decoded = img::Decode(file, {}, whole);
        // Without this, two Ok results would agree below and prove nothing.
        ASSERT_NE(decoded, Status::Ok);
        std::unique_ptr<img::DecodedRows> rows;
        // The first two thirds contain the headers, so the damage shows up only in ReadAll, in a
        // row or in Finish.
        ASSERT_EQ(img::OpenRows(file, {}, rows), Status::Ok);
        Raster read;
        EXPECT_EQ(ReadAll(*rows, 16, read), decoded);
    }
}

}  // namespace
