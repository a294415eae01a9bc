/*
 * Lays out the report by hand at fixed coordinates and writes it as PDF objects. Object numbers
 * are reserved before the bodies are written, which lets a page name its parent while the page
 * tree is still unknown. The images are written first, then each page's operators are gathered in
 * a string and stored with the page that uses them. The page tree and the catalog follow once the
 * page numbers are known. Any failure returns early and leaves the caller's bytes unchanged.
 */
#include "tools/make_examples/report.h"

#include <cstdio>
#include <string_view>
#include <vector>

#include "platform/imaging/encoders.h"
#include "tools/make_examples/pdf_writer.h"
#include "tools/make_examples/rgb_flate.h"
#include "tools/make_examples/scenes.h"

namespace examples {

namespace {

// A4 in PDF points, 72 to the inch. The origin is the bottom left corner and y grows upwards, so
// positions are taken as kPageHeight minus a distance from the top. The MediaBox in addPage
// repeats the size as text and must change with it.
constexpr double kPageWidth = 595;
constexpr double kPageHeight = 842;
constexpr double kMargin = 50;

// The PDF object number with the size in pixels, which DrawImage needs only for the aspect ratio.
struct ImageObject {
    uint32_t number = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

// Draws the raster with drawer, then writes it as an image XObject: JPEG data at quality, or
// Flate-compressed samples when quality is 0.
bool WriteImage(PdfWriter& pdf, img::Status (*drawer)(uint32_t, uint32_t, uint64_t, img::Raster&), uint32_t width,
                uint32_t height, uint64_t seed, int quality, ImageObject& image, std::string& error)
{
    img::Raster raster;
    if (drawer(width, height, seed, raster) != img::Status::Ok) {
        error = "cannot allocate an image";
        return false;
    }
    std::vector<uint8_t> data;
    // These entries describe the decoded samples, so they are the same for both encodings; only
    // the filter added below differs.
    std::string entries = "/Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
                          std::to_string(height) + " /ColorSpace /DeviceRGB /BitsPerComponent 8";
    if (quality > 0) {
        img::JpegEncodeOptions options;
        options.quality = quality;
        if (img::EncodeJpeg(raster, options, data) != img::Status::Ok) {
            error = "JPEG encoding failed";
            return false;
        }
        entries += " /Filter /DCTDecode";
    } else {
        // Lossless, which keeps the sharp edges and text of drawings free of JPEG artefacts.
        if (!FlateRgbSamples(raster, data)) {
            error = "Flate compression failed";
            return false;
        }
        entries += " /Filter /FlateDecode";
    }
    // The number is reserved only after encoding has succeeded, so a failed encoding leaves no
    // reserved object without a body.
    image = {pdf.Reserve(), width, height};
    return pdf.Stream(image.number, entries, data);
}

// Two decimals are a hundredth of a point, finer than print can show. PDF does not accept
// exponents, which %f never produces.
std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// "q w 0 0 h x y cm /Name Do Q": the image drawn into the box at (x, y) of the given width,
// with its aspect ratio kept; returns the box height.
double DrawImage(std::string& content, std::string_view name, const ImageObject& image, double x, double top,
                 double width)
{
    // The product is a double before the division, so no fraction is lost: 595 wide at 3000 x 2000
    // pixels gives 396.67.
    const double height = width * image.height / image.width;
    // An image fills the unit square, so the matrix scales it to size and moves its lower left
    // corner to top - height. q and Q confine that matrix to the image; without them later text
    // would be scaled too.
    content += "q " + Number(width) + " 0 0 " + Number(height) + " " + Number(x) + " " + Number(top - height) +
               " cm /" + std::string(name) + " Do Q\n";
    return height;
}

// y is the baseline. BT resets the text position, so the Td offsets count from the page origin and
// not from the previous text.
void DrawText(std::string& content, std::string_view font, double size, double x, double y, std::string_view text)
{
    content += "BT /" + std::string(font) + " " + Number(size) + " Tf " + Number(x) + " " + Number(y) + " Td " +
               LiteralString(text) + " Tj ET\n";
}

// One entry per printed line, broken by hand because DrawText does not wrap; at 11 pt a line must
// fit the 495 points between the margins.
constexpr std::string_view kParagraphs[] = {
    "The survey covered the upper valley over three weeks of settled weather. Each station was",
    "photographed at first light and again at noon, and the readings were entered the same day.",
    "Snow cover on the northern ridge retreated faster than in the two previous seasons, while",
    "the lake level stayed within four centimetres of its long-term mean for the whole period.",
    "",
    "The diagram shows how the field readings move from the stations to the published tables:",
    "every step keeps the original record, so any figure in this report can be traced back to",
    "the station, the day and the instrument that produced it.",
};

}  // namespace

bool BuildReport(std::string& bytes, std::string& error)
{
    PdfWriter pdf;
    // Reserved up front because other objects refer to them: each page names pages as its parent,
    // though pages itself is written last but one.
    const uint32_t catalog = pdf.Reserve();
    const uint32_t pages = pdf.Reserve();
    const uint32_t info = pdf.Reserve();
    const uint32_t regular = pdf.Reserve();
    const uint32_t bold = pdf.Reserve();
    pdf.Object(regular, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    pdf.Object(bold, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>");
    pdf.Object(info, "<< /Title (Valley survey: field report) /Producer (make-examples) >>");

    ImageObject photo;
    ImageObject chart;
    ImageObject detail;
    ImageObject diagram;
    // Photographs are stored as JPEG at quality 95 and 92, the chart and the diagram with quality
    // 0, which selects Flate. The first failure skips the rest and keeps its reason in error.
    if (!WriteImage(pdf, DrawPhoto, 3000, 2000, 101, 95, photo, error) ||
        !WriteImage(pdf, DrawChart, 2400, 1600, 202, 0, chart, error) ||
        !WriteImage(pdf, DrawPhoto, 2000, 1500, 303, 92, detail, error) ||
        !WriteImage(pdf, DrawDiagram, 1800, 1100, 404, 0, diagram, error))
        return false;

    const std::string fonts = "/Font << /F1 " + Ref(regular) + " /F2 " + Ref(bold) + " >>";
    std::vector<uint32_t> pageNumbers;
    // Every page gets both fonts but only the images passed in xobjects. The names there must
    // match those drawn in content: "/Im1 Do" finds nothing unless /Im1 is listed.
    auto addPage = [&](const std::string& content, const std::string& xobjects) {
        const uint32_t contents = pdf.Reserve();
        pdf.Stream(contents, "", {reinterpret_cast<const uint8_t*>(content.data()), content.size()});
        const uint32_t page = pdf.Reserve();
        pdf.Object(page, "<< /Type /Page /Parent " + Ref(pages) + " /MediaBox [0 0 595 842] /Resources << " + fonts +
                             " /XObject << " + xobjects + " >> >> /Contents " + Ref(contents) + " >>");
        pageNumbers.push_back(page);
    };

    const double textWidth = kPageWidth - 2 * kMargin;
    std::string content;
    DrawText(content, "F2", 24, kMargin, kPageHeight - 70, "Valley survey: field report");
    // Starts at x = 0 to run from edge to edge, ignoring the margin. The photo spans y = 742 down
    // to 345.33, and its caption's baseline is 20 points lower, at 325.33.
    const double photoHeight = DrawImage(content, "Im1", photo, 0, kPageHeight - 100, kPageWidth);
    DrawText(content, "F1", 11, kMargin, kPageHeight - 120 - photoHeight,
             "Figure 1. The upper valley from the eastern station, early morning.");
    addPage(content, "/Im1 " + Ref(photo.number));

    content.clear();
    DrawText(content, "F2", 18, kMargin, kPageHeight - 70, "Readings by month");
    // Fits between the margins: 495 wide gives 330 high, from y = 742 to 412, with the caption at
    // 392.
    const double chartHeight = DrawImage(content, "Im2", chart, kMargin, kPageHeight - 100, textWidth);
    DrawText(content, "F1", 11, kMargin, kPageHeight - 120 - chartHeight,
             "Figure 2. Monthly means of the three stations with the twelve-month trend.");
    addPage(content, "/Im2 " + Ref(chart.number));

    content.clear();
    DrawText(content, "F2", 18, kMargin, kPageHeight - 70, "Method");
    // From here y runs down the page as a cursor. Eight lines of 15 points take it from 742 to
    // 622, and the gap below to 612.
    double y = kPageHeight - 100;
    for (const std::string_view line : kParagraphs) {
        DrawText(content, "F1", 11, kMargin, y, line);
        y -= 15;
    }
    y -= 10;
    // At 60 percent of the text width the photo is 297 x 222.75, leaving room for the caption at x
    // = 50 + 297 + 12 = 359.
    const double detailHeight = DrawImage(content, "Im3", detail, kMargin, y, textWidth * 0.6);
    DrawText(content, "F1", 10, kMargin + textWidth * 0.6 + 12, y - 12, "Figure 3. Station 4,");
    DrawText(content, "F1", 10, kMargin + textWidth * 0.6 + 12, y - 25, "looking north.");
    y -= detailHeight + 20;
    // The diagram is 302.5 high and starts at 369.25, so it ends at 66.75. That is 16.75 above the
    // bottom margin: one more paragraph line still fits, two do not.
    DrawImage(content, "Im4", diagram, kMargin, y, textWidth);
    addPage(content, "/Im3 " + Ref(detail.number) + " /Im4 " + Ref(diagram.number));

    std::string kids;
    for (const uint32_t page : pageNumbers)
        kids += (kids.empty() ? "" : " ") + Ref(page);
    // Written only now because it needs every page number; /Count must equal the number of kids.
    pdf.Object(pages, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pageNumbers.size()) + " >>");
    pdf.Object(catalog, "<< /Type /Catalog /Pages " + Ref(pages) + " >>");
    if (!pdf.Finish(catalog, info)) {
        error = "an object was left unwritten";
        return false;
    }
    bytes = pdf.Bytes();
    return true;
}

}  // namespace examples
