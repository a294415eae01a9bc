// A list of the pages that render below a PSNR bound, with their PSNR: one page per line,
// "file<TAB>page<TAB>PSNR[<TAB>note]"; blank lines and lines starting with "#" are skipped.
#pragma once

#include <cstddef>
#include <map>
#include <string>

namespace corpus {

struct LowPage {
    double psnr = 0;
    std::string note;
};
using LowPages = std::map<size_t, LowPage>;  // by page number, from 1

// Every listed page by file; a malformed line is a test failure and is skipped.
std::map<std::string, LowPages> ReadLowPsnrList(const std::string& path);

// " page 3 at 27.1 dB;" for each page, or " none".
std::string DescribeLowPages(const LowPages& pages);

}  // namespace corpus
