/*
 * Reads a tab-separated list of pages into a map by file and page, and turns such pages into text
 * for test messages.
 */
#include "corpus/support/low_psnr_list.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace corpus {

std::map<std::string, LowPages> ReadLowPsnrList(const std::string& path)
{
    std::map<std::string, LowPages> listed;
    std::ifstream in(path);
    // An unreadable list fails the test but does not stop it; the map then comes back empty.
    EXPECT_TRUE(in.good()) << "cannot read " << path;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string file, page, psnr, note;
        std::getline(fields, file, '\t');
        std::getline(fields, page, '\t');
        std::getline(fields, psnr, '\t');
        std::getline(fields, note);
        EXPECT_FALSE(file.empty() || page.empty() || psnr.empty()) << "malformed line: " << line;
        if (file.empty() || page.empty() || psnr.empty())
            continue;
        // A second line for the same file and page replaces the first. The note is empty when the
        // line has none.
        listed[file][std::stoul(page)] = {std::stod(psnr), note};
    }
    return listed;
}

std::string DescribeLowPages(const LowPages& pages)
{
    std::ostringstream text;
    // Together with std::fixed this means one digit after the point: 27.08 is written as 27.1.
    text.precision(1);
    for (const auto& [page, low] : pages)
        text << " page " << page << " at " << std::fixed << low.psnr << " dB;";
    return pages.empty() ? " none" : text.str();
}

}  // namespace corpus
