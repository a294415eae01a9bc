/*
 * Draws the pages of a PDF through an external tool and measures how far two such drawings differ.
 * RenderPages brings the page files into memory as raw bytes; PagePsnrs then pairs them by index,
 * parses both with ParsePpm and passes pictures of one size to Psnr. The tool's exit status is not
 * judged here: it stays in Rendering::run for the caller to check.
 */
#include "corpus/support/page_rendering.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "corpus/support/corpus_files.h"
#include "support/temp_folder.h"

namespace corpus {

bool ParsePpm(const std::string& bytes, Ppm& out)
{
    size_t at = 0;
    const auto field = [&](std::string& text) {
        while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at])))
            ++at;
        const size_t start = at;
        while (at < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[at])))
            ++at;
        text = bytes.substr(start, at - start);
        return !text.empty();
    };
    std::string magic, width, height, most;
    if (!field(magic) || magic != "P6" || !field(width) || !field(height) || !field(most) || most != "255")
        return false;
    out.width = static_cast<uint32_t>(std::stoul(width));
    out.height = static_cast<uint32_t>(std::stoul(height));
    // Exactly one byte of white space ends the header. Skipping more would eat pixels, since a
    // pixel byte may have the value of a space or a line feed.
    ++at;
    const size_t size = size_t{out.width} * out.height * 3;
    if (bytes.size() < at + size)
        return false;
    out.pixels = bytes.substr(at, size);
    return true;
}

// Both pictures must have one size, since the length of a drives the loop over b. A mean squared
// error of 65.025 gives 65025 / 65.025 = 1000, so 30 dB.
double Psnr(const Ppm& a, const Ppm& b)
{
    double squares = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        const double d = double(static_cast<unsigned char>(a.pixels[i])) - static_cast<unsigned char>(b.pixels[i]);
        squares += d * d;
    }
    // Without this the quotient below would divide by zero; two empty pictures end here as well.
    if (squares == 0)
        return std::numeric_limits<double>::infinity();
    return 10 * std::log10(255.0 * 255.0 / (squares / double(a.pixels.size())));
}

Rendering RenderPages(const std::string& pdftoppm, const std::string& pdf, const std::string& folder, int dpi,
                      std::chrono::milliseconds limit)
{
    Rendering result;
    ::mkdir(folder.c_str(), 0700);
    result.run = RunTool({pdftoppm, "-r", std::to_string(dpi), pdf, folder + "/page"}, limit);
    // pdftoppm pads the page numbers to one width, so the sorted names are in page order.
    for (const std::string& name : SortedNamesIn(folder))
        result.pages.push_back(testsupport::ReadBytes(folder + "/" + name));
    return result;
}

std::vector<double> PagePsnrs(const Rendering& source, const Rendering& slimmed)
{
    EXPECT_EQ(slimmed.pages.size(), source.pages.size()) << "pages rendered";
    std::vector<double> psnrs;
    for (size_t i = 0; i < std::min(source.pages.size(), slimmed.pages.size()); ++i) {
        Ppm a, b;
        // NaN goes in first, so a page left by continue still holds its place and index i stays
        // page i + 1.
        psnrs.push_back(std::numeric_limits<double>::quiet_NaN());
        if (!ParsePpm(source.pages[i], a) || !ParsePpm(slimmed.pages[i], b)) {
            ADD_FAILURE() << "page " << i + 1 << " cannot be read";
            continue;
        }
        if (a.width != b.width || a.height != b.height) {
            ADD_FAILURE() << "page " << i + 1 << " changed its size";
            continue;
        }
        psnrs.back() = Psnr(a, b);
    }
    return psnrs;
}

}  // namespace corpus
