// Small PDF files with one page that draws image XObjects, the images they hold, and the
// readers that look at what the PDF image pass made of them.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/pdf/pdf_document.h"
#include "engine/slimming/passes/pdf/pdf_slimming.h"
#include "pdf/support/pdf_text_builder.h"
#include "pdf/support/stream_text.h"
#include "platform/imaging/decoded_image.h"
#include "platform/imaging/encoders.h"
#include "support/temp_folder.h"
#include "trimora/result_codes.h"

namespace pdfslimtest {

// A smooth picture with a little deterministic grain, so that Flate cannot pack it tightly.
inline img::Raster Picture(uint32_t width, uint32_t height, uint32_t seed = 1)
{
    img::Raster raster;
    EXPECT_EQ(img::Raster::Allocate({width, height}, img::Layout::Bgr24, raster), img::Status::Ok);
    uint32_t state = seed * 2654435761u + 1;
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = raster.Row(y);
        for (uint32_t x = 0; x < width; ++x) {
            state = state * 1103515245u + 12345u;
            const int grain = static_cast<int>((state >> 16) % 7) - 3;
            const int base[3] = {int(x * 255 / width), int(y * 255 / height),
                                 int((x + y) * 200 / (width + height) + seed % 50)};
            for (uint32_t c = 0; c < 3; ++c)
                row[3 * x + c] = static_cast<uint8_t>(std::clamp(base[c] + grain, 0, 255));
        }
    }
    return raster;
}

inline std::string Jpeg(const img::Raster& raster, int quality)
{
    std::vector<uint8_t> bytes;
    img::JpegEncodeOptions options;
    options.quality = quality;
    EXPECT_EQ(img::EncodeJpeg(raster, options, bytes), img::Status::Ok);
    return std::string(bytes.begin(), bytes.end());
}

// JPEG data made longer by a comment segment right after its start marker (extra >= 4).
inline std::string PaddedJpeg(const std::string& jpeg, size_t extra)
{
    EXPECT_GE(extra, 4u);
    EXPECT_LE(extra, 65537u);
    const size_t length = extra - 2;  // the length field counts itself, not the marker
    std::string segment = "\xFF\xFE";
    segment += static_cast<char>(length >> 8);
    segment += static_cast<char>(length & 0xFF);
    segment.append(extra - 4, 'p');
    return jpeg.substr(0, 2) + segment + jpeg.substr(2);
}

// Samples in PDF order: red, green, blue.
inline std::string RgbSamples(const img::Raster& raster)
{
    std::string samples;
    for (uint32_t y = 0; y < raster.Height(); ++y) {
        const uint8_t* row = raster.Row(y);
        for (uint32_t x = 0; x < raster.Width(); ++x)
            samples += {char(row[3 * x + 2]), char(row[3 * x + 1]), char(row[3 * x])};
    }
    return samples;
}

inline std::string StreamObject(const std::string& keys, const std::string& data)
{
    return "<<" + keys + "/Length " + std::to_string(data.size()) + ">>stream\n" + data + "\nendstream";
}

// An image XObject's keys for its size and the rest.
inline std::string ImageKeys(uint32_t width, uint32_t height, const std::string& rest)
{
    return "/Type/XObject/Subtype/Image/Width " + std::to_string(width) + "/Height " + std::to_string(height) + rest;
}

inline std::string JpegImage(const img::Raster& raster, int quality, const std::string& rest = "")
{
    return StreamObject(
        ImageKeys(raster.Width(), raster.Height(), "/ColorSpace/DeviceRGB/BitsPerComponent 8/Filter/DCTDecode" + rest),
        Jpeg(raster, quality));
}

inline std::string FlateRgbImage(const img::Raster& raster, const std::string& rest = "")
{
    return StreamObject(ImageKeys(raster.Width(), raster.Height(),
                                  "/ColorSpace/DeviceRGB/BitsPerComponent 8/Filter/FlateDecode" + rest),
                        pdftest::Deflated(RgbSamples(raster)));
}

// Catalog 1, pages 2, page 3 with contents 4 drawing image objects 5, 6, ... as /Im5, /Im6...;
// extra objects follow from number 5 + images. Without content of its own, the page draws every
// image over the whole page, larger than its pixels, so that each keeps its own size.
struct PageLayout {
    std::vector<std::string> images;
    std::vector<std::string> extras;
    std::string content;
    std::string catalogKeys;
    std::string trailerKeys;
    std::string pageKeys;
};

inline int ExtraNumber(const PageLayout& layout, size_t index) { return int(5 + layout.images.size() + index); }

inline std::string PagePdf(const PageLayout& layout)
{
    pdftest::PdfText pdf;
    std::string resources;
    std::string content = layout.content;
    for (size_t i = 0; i < layout.images.size(); ++i) {
        const std::string name = "Im" + std::to_string(5 + i);
        resources += "/" + name + " " + std::to_string(5 + i) + " 0 R";
        if (layout.content.empty())
            content += "q 612 0 0 792 0 0 cm /" + name + " Do Q\n";
    }
    pdf.Object(1, "<</Type/Catalog/Pages 2 0 R" + layout.catalogKeys + ">>");
    pdf.Object(2, "<</Type/Pages/Kids[3 0 R]/Count 1>>");
    pdf.Object(3, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Resources<</XObject<<" + resources +
                      ">>>>/Contents 4 0 R" + layout.pageKeys + ">>");
    pdf.Object(4, StreamObject("", content));
    std::vector<pdftest::Line> lines{{0, 0, 65535, 'f'}};
    for (int n = 1; n <= 4; ++n)
        lines.push_back({n, pdf.at[n], 0, 'n'});
    int number = 5;
    for (const std::vector<std::string>* list : {&layout.images, &layout.extras}) {
        for (const std::string& body : *list) {
            pdf.Object(number, body);
            lines.push_back({number, pdf.at[number], 0, 'n'});
            ++number;
        }
    }
    pdftest::ClassicSection(pdf, lines, "/Size " + std::to_string(number) + "/Root 1 0 R" + layout.trailerKeys);
    return pdf.text;
}

// The text of object number from its header to its "endobj".
inline std::string ObjectText(const std::string& file, int number)
{
    const std::string header = "\n" + std::to_string(number) + " 0 obj";
    const size_t start = file.find(header);
    if (start == std::string::npos)
        return {};
    const size_t end = file.find("endobj", start);
    return end == std::string::npos ? std::string() : file.substr(start + 1, end - start - 1);
}

class PdfSlimmingTest : public testsupport::TempFolderTest {
protected:
    // Writes the PDF as in.pdf and slims it into out.pdf (what an earlier run left there goes first).
    HRESULT Slim(const std::string& pdf, const TrimoraParamForDocument* record = nullptr,
                 const CancelFlag* cancel = nullptr)
    {
        std::remove(P("out.pdf").c_str());
        testsupport::WriteBytes(P("in.pdf"), pdf);
        TrimoraParamForDocument defaults;
        InitDocumentParamRecord(&defaults);
        defaults.TargetDataType = DataTypePdf;
        return SlimPdfFile(W("in.pdf").c_str(), W("out.pdf").c_str(), record ? record : &defaults, cancel);
    }

    std::string Output() const { return testsupport::ReadBytes(P("out.pdf")); }

    ComPtr<CPdfDocument> LoadOutput()
    {
        ComPtr<CPdfDocument> document = NewPdfDocument();
        EXPECT_TRUE(SUCCEEDED(document->Load(W("out.pdf").c_str(), false, 0)));
        EXPECT_FALSE(document->IsReadOnly());
        return document;
    }

    static ComPtr<IPdfObject> ObjectOf(CPdfDocument* document, int number)
    {
        ComPtr<IPdfObject> object;
        EXPECT_TRUE(SUCCEEDED(document->GetObject(number, object.Put(), -1))) << number;
        return object;
    }

    // The JPEG data of an image object, decoded.
    static img::DecodedImage DecodedJpeg(IPdfObject* object)
    {
        img::DecodedImage decoded;
        ComPtr<IMemoryData> data;
        if (!object || FAILED(object->CopyStreamData(data.Put(), nullptr)) || !data)
            return decoded;
        const auto* bytes = static_cast<const uint8_t*>(data->GetConstData());
        EXPECT_EQ(img::DecodeJpeg({bytes, data->GetSize()}, {}, decoded), img::Status::Ok);
        return decoded;
    }
};

// Mean absolute difference of two BGR rasters of one size, per sample.
inline double MeanDifference(const img::Raster& a, const img::Raster& b)
{
    EXPECT_EQ(a.GetSize(), b.GetSize());
    if (a.GetSize() != b.GetSize() || a.Width() == 0)
        return 255;
    double total = 0;
    for (uint32_t y = 0; y < a.Height(); ++y) {
        const auto ra = a.RowPixels(y), rb = b.RowPixels(y);
        for (size_t i = 0; i < ra.size(); ++i)
            total += std::abs(int(ra[i]) - int(rb[i]));
    }
    return total / (double(a.Width()) * a.Height() * 3);
}

}  // namespace pdfslimtest
