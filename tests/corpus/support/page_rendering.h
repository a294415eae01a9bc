// Pages of a PDF file drawn with pdftoppm, and how far two drawings of a page are apart.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "corpus/support/tool_run.h"

namespace corpus {

struct Ppm {
    uint32_t width = 0;
    uint32_t height = 0;
    std::string pixels;  // RGB
};

// A binary PPM as pdftoppm writes it: "P6", width, height, 255, one white-space byte, pixels.
bool ParsePpm(const std::string& bytes, Ppm& out);

// Of two pictures of one size, in dB; infinity when they are the same.
double Psnr(const Ppm& a, const Ppm& b);

struct Rendering {
    ToolRun run;
    std::vector<std::string> pages;  // PPM bytes in page order
};

// Every page of pdf at dpi, drawn into folder (made when missing) as "page-N.ppm".
Rendering RenderPages(const std::string& pdftoppm, const std::string& pdf, const std::string& folder, int dpi,
                      std::chrono::milliseconds limit);

// The PSNR of each page pair of two renderings of one document, in page order. A test failure is
// added for a different page count, a page that cannot be read and one that changed its size;
// such pages give NaN.
std::vector<double> PagePsnrs(const Rendering& source, const Rendering& slimmed);

}  // namespace corpus
