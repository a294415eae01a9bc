/*
 * Draws one large photograph, encodes it in several formats, and wraps the same encoded bytes in
 * PDF pages and a Word document at different display sizes, then adds a sheet of photographs, a
 * PDF of text alone and a folder of tiny JPEG files. MakeSpeedBench runs the steps in order and
 * stops at the first failure, leaving the files already written in place and a reason in error.
 * The PDF helpers take spans over encoded data that MakeSpeedBench owns, so its vectors must stay
 * unchanged until the last PDF using them is written.
 */
#include "tools/make_examples/speed_bench.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <zlib.h>

#include "platform/imaging/encoders.h"
#include "tools/make_examples/output_file.h"
#include "tools/make_examples/pdf_writer.h"
#include "tools/make_examples/picture.h"
#include "tools/make_examples/rgb_flate.h"
#include "tools/make_examples/scenes.h"
#include "tools/make_examples/word_document.h"

namespace examples {

namespace {

constexpr uint32_t kLargeSide = 9000;  // 81 megapixels
constexpr int kLargeQuality = 85;
// The output name text-352.pdf spells this count out separately, as the photo-9000 names do with
// kLargeSide, so a change here needs the names changed too.
constexpr size_t kTextPages = 352;
constexpr size_t kSlimFiles = 2000;

std::span<const uint8_t> BytesOf(const std::string& text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

bool Write(const std::string& path, std::span<const uint8_t> bytes, std::string& error)
{
    return WriteOutputFile(path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()}, error);
}

// Describes encoded image data without owning it. The filter must name the encoding that data
// really has, because it is copied into the image dictionary unchecked.
struct PdfImage {
    uint32_t width = 0;
    uint32_t height = 0;
    const char* filter = "DCTDecode";
    std::span<const uint8_t> data;
};

// One page that draws each image at scale times its pixels (at 96 pixels per inch), side by
// side in rows, with its own cm on a line of its own, so that the pass measures it.
bool WriteImagePdf(const std::string& path, const std::vector<PdfImage>& images, double scale, uint32_t perRow,
                   std::string& error)
{
    PdfWriter pdf;
    // Numbers are reserved first so that objects can refer to each other before they are written.
    // The page itself must wait until after the loop, when its size and its list of image names
    // are known. perRow must not be zero, since the loop takes a remainder by it.
    const uint32_t catalog = pdf.Reserve(), pages = pdf.Reserve(), page = pdf.Reserve(), contents = pdf.Reserve();
    std::string names, program;
    double pageWidth = 0, pageHeight = 0, rowHeight = 0, x = 0, y = 0;
    for (size_t i = 0; i < images.size(); ++i) {
        const PdfImage& image = images[i];
        const uint32_t number = pdf.Reserve();
        // Pixels at 96 per inch become points at 72 per inch: 9000 pixels give 6750 points at
        // scale 1 and 3375 at scale 0.5.
        const double width = image.width * scale * 72 / 96, height = image.height * scale * 72 / 96;
        // A new row starts above the tallest image of the last one, since y grows upwards in PDF.
        // The test for 0 keeps the first row at the bottom of the page.
        if (i % perRow == 0 && i != 0) {
            y += rowHeight;
            x = 0;
            rowHeight = 0;
        }
        char line[160];
        // An image fills the unit square, so the first and fourth numbers of cm are its displayed
        // size. Without q and Q each matrix would multiply onto the one before. The name /Im plus
        // the index must match the entry added to names below.
        std::snprintf(line, sizeof line, "q\n%.2f 0 0 %.2f %.2f %.2f cm\n/Im%zu Do\nQ\n", width, height, x, y, i);
        program += line;
        names += "/Im" + std::to_string(i) + " " + Ref(number) + " ";
        const std::string keys = "/Type /XObject /Subtype /Image /Width " + std::to_string(image.width) + " /Height " +
                                 std::to_string(image.height) +
                                 " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /" + image.filter;
        if (!pdf.Stream(number, keys, image.data))
            return false;
        x += width;
        rowHeight = std::max(rowHeight, height);
        pageWidth = std::max(pageWidth, x);
        pageHeight = std::max(pageHeight, y + rowHeight);
    }
    char box[96];
    // The box is rounded to whole points, and the extra point stops that from cutting the edge:
    // 100.4 becomes 101.4 and prints as 101.
    std::snprintf(box, sizeof box, "[0 0 %.0f %.0f]", pageWidth + 1, pageHeight + 1);
    return pdf.Object(catalog, "<< /Type /Catalog /Pages " + Ref(pages) + " >>") &&
           pdf.Object(pages, "<< /Type /Pages /Kids [" + Ref(page) + "] /Count 1 >>") &&
           pdf.Object(page, "<< /Type /Page /Parent " + Ref(pages) + " /MediaBox " + box +
                                " /Resources << /XObject << " + names + ">> >> /Contents " + Ref(contents) + " >>") &&
           pdf.Stream(contents, "", BytesOf(program)) && pdf.Finish(catalog, 0) &&
           WriteOutputFile(path, pdf.Bytes(), error);
}

bool Deflate(const std::string& text, std::vector<uint8_t>& out)
{
    // compressBound gives room for the worst case, so one call is enough. The variable size goes
    // in as the capacity and comes back as the length used, to which out is then cut. The result
    // has the zlib header that FlateDecode expects.
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    out.resize(size);
    if (compress2(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK)
        return false;
    out.resize(size);
    return true;
}

// Pages of running text in one font: Flate contents, no image anywhere.
bool WriteTextPdf(const std::string& path, std::string& error)
{
    PdfWriter pdf;
    // All pages share one font and one parent, so these numbers are reserved before the loop; the
    // parent is written after it, once kids is complete.
    const uint32_t catalog = pdf.Reserve(), pages = pdf.Reserve(), font = pdf.Reserve();
    std::string kids;
    for (size_t p = 0; p < kTextPages; ++p) {
        const uint32_t page = pdf.Reserve(), contents = pdf.Reserve();
        // The ' operator moves down by the leading of 12 before it shows its string. From 790 the
        // first line lands at 778 and the sixtieth at 790 - 720 = 70, inside the page height of
        // 842.
        std::string program = "BT\n/F1 10 Tf\n12 TL\n56 790 Td\n";
        for (int line = 0; line < 60; ++line)
            program += LiteralString("Page " + std::to_string(p + 1) + ", line " + std::to_string(line + 1) +
                                     ": the survey of the valley records every station, its height and its "
                                     "water.") +
                       " '\n";
        program += "ET\n";
        std::vector<uint8_t> packed;
        if (!Deflate(program, packed) || !pdf.Stream(contents, "/Filter /FlateDecode", packed) ||
            !pdf.Object(page, "<< /Type /Page /Parent " + Ref(pages) +
                                  " /MediaBox [0 0 595 842] /Resources << /Font << /F1 " + Ref(font) +
                                  " >> >> /Contents " + Ref(contents) + " >>"))
            return false;
        kids += Ref(page) + " ";
    }
    return pdf.Object(font, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>") &&
           pdf.Object(pages, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kTextPages) + " >>") &&
           pdf.Object(catalog, "<< /Type /Catalog /Pages " + Ref(pages) + " >>") && pdf.Finish(catalog, 0) &&
           WriteOutputFile(path, pdf.Bytes(), error);
}

bool WriteSlimFiles(const std::string& folder, std::string& error)
{
    // An existing folder is accepted, so the bench can be made again in the same place.
    if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
        error = "cannot make " + folder + ": " + std::strerror(errno);
        return false;
    }
    for (size_t i = 0; i < kSlimFiles; ++i) {
        Picture photo;
        // Each file gets its own seed, so the photographs are not copies of one picture.
        if (!MakePhotoJpeg(96, 64, 5000 + i, 10, photo)) {
            error = "cannot make a small photograph";
            return false;
        }
        char name[32];
        std::snprintf(name, sizeof name, "/slim%04zu.jpg", i + 1);
        if (!Write(folder + name, photo.jpeg, error))
            return false;
    }
    return true;
}

// The photograph as PNG and BMP files, for the decoders that give their rows to the resampler.
bool WriteLosslessFiles(const std::string& folder, const img::Raster& raster, std::string& error)
{
    std::vector<uint8_t> png, bmp;
    // Both encodings must succeed before either file is written.
    if (img::EncodePng(raster, {}, png) != img::Status::Ok || img::EncodeBmp(raster, bmp) != img::Status::Ok) {
        error = "cannot encode the large photograph losslessly";
        return false;
    }
    return Write(folder + "/photo-9000.png", png, error) && Write(folder + "/photo-9000.bmp", bmp, error);
}

// A Word document that shows the photograph at half its size (4500 pixels wide at 96 dpi).
bool WriteHalfDocument(const std::string& path, const std::vector<uint8_t>& jpeg, std::string& error)
{
    // A section points to a Picture, so the JPEG bytes are wrapped in one here. It is local to
    // this function and outlives the BuildWordDocument call that reads it.
    Picture photo;
    photo.jpeg = jpeg;
    photo.width = kLargeSide;
    photo.height = kLargeSide;
    WordDocument document;
    document.title = "The valley from above";
    // The integer division gives 4500 pixels, and 4500 / 96.0 gives 46.875 inches.
    document.pictureWidthInches = kLargeSide / 2 / 96.0;
    document.sections.push_back({"", {"The whole valley in one photograph."}, &photo, "Figure 1. The valley."});
    std::string docx;
    return BuildWordDocument(document, docx, error) && WriteOutputFile(path, docx, error);
}

}  // namespace

bool MakeSpeedBench(const std::string& folder, std::string& error)
{
    img::Raster raster;
    if (DrawPhoto(kLargeSide, kLargeSide, 81, raster) != img::Status::Ok) {
        error = "cannot draw the large photograph";
        return false;
    }
    std::vector<uint8_t> jpeg, flate;
    img::JpegEncodeOptions options;
    options.quality = kLargeQuality;
    if (img::EncodeJpeg(raster, options, jpeg) != img::Status::Ok || !FlateRgbSamples(raster, flate)) {
        error = "cannot encode the large photograph";
        return false;
    }
    if (!WriteLosslessFiles(folder, raster, error))
        return false;
    // WriteLosslessFiles was the last reader of the pixels, so the raster is let go before the
    // PDFs are assembled in memory.
    raster = {};
    // Both descriptions view jpeg and flate, and each serves two PDFs that differ only in scale.
    const PdfImage dct{kLargeSide, kLargeSide, "DCTDecode", jpeg};
    const PdfImage flat{kLargeSide, kLargeSide, "FlateDecode", flate};
    if (!Write(folder + "/photo-9000.jpg", jpeg, error) ||
        !WriteImagePdf(folder + "/photo-own.pdf", {dct}, 1, 1, error) ||
        !WriteImagePdf(folder + "/photo-half.pdf", {dct}, 0.5, 1, error) ||
        !WriteImagePdf(folder + "/flate-own.pdf", {flat}, 1, 1, error) ||
        !WriteImagePdf(folder + "/flate-half.pdf", {flat}, 0.5, 1, error) ||
        !WriteHalfDocument(folder + "/photo-half.docx", jpeg, error))
        return false;

    // The same sixteen photographs as files too, photos-16/photoNN.jpg.
    const std::string photoFolder = folder + "/photos-16";
    if (mkdir(photoFolder.c_str(), 0777) != 0 && errno != EEXIST) {
        error = "cannot make " + photoFolder + ": " + std::strerror(errno);
        return false;
    }
    // The vector has its full size before the loop, and each picture is left alone once filled, so
    // the spans collected in images stay valid until WriteImagePdf has read them.
    std::vector<Picture> photos(16);
    std::vector<PdfImage> images;
    for (size_t i = 0; i < photos.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/photo%02zu.jpg", i + 1);
        if (!MakePhotoJpeg(kCameraWidth, kCameraHeight, 300 + i, kCameraQuality, photos[i])) {
            error = "cannot make a photograph";
            return false;
        }
        if (!Write(photoFolder + name, photos[i].jpeg, error))
            return false;
        images.push_back({photos[i].width, photos[i].height, "DCTDecode", photos[i].jpeg});
    }
    // Four images in a row make a grid of four rows from the sixteen photographs.
    return WriteImagePdf(folder + "/photos-16.pdf", images, 0.4, 4, error) &&
           WriteTextPdf(folder + "/text-352.pdf", error) && WriteSlimFiles(folder + "/slim", error);
}

}  // namespace examples
