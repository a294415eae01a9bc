/*
 * Reads whole files into memory and converts between binary PPM pictures and Bgr24 rasters.
 * Reading loads the file, walks its header with one shared cursor, then copies the pixels row by
 * row with red and blue swapped; writing makes the same swap in reverse. Failures are reported as
 * false, and a picture that fails to load leaves the caller's raster untouched.
 */
#include "bench/imaging/photo_file.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <memory>

namespace bench {
namespace {

// The next decimal field of a PPM header, skipping blanks and comments.
bool ReadField(const std::vector<uint8_t>& bytes, size_t& at, uint64_t& value)
{
    while (at < bytes.size() && (std::isspace(bytes[at]) || bytes[at] == '#')) {
        if (bytes[at] == '#')
            while (at < bytes.size() && bytes[at] != '\n')
                ++at;
        else
            ++at;
    }
    if (at >= bytes.size() || !std::isdigit(bytes[at]))
        return false;
    value = 0;
    // Stopping once the value reaches 2^32 keeps a long run of digits from wrapping 64 bits.
    for (; at < bytes.size() && std::isdigit(bytes[at]) && value < (uint64_t{1} << 32); ++at)
        value = value * 10 + (bytes[at] - '0');
    return true;
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    // Opening at the end makes the first tellg the file size.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
        return false;
    const std::streamoff size = file.tellg();
    if (size < 0)
        return false;
    bytes.resize(size_t(size));
    file.seekg(0);
    return bool(file.read(reinterpret_cast<char*>(bytes.data()), size));
}

bool ReadPpm(const std::string& path, img::Raster& out)
{
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes) || bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '6')
        return false;
    size_t at = 2;
    uint64_t width = 0, height = 0, maximum = 0;
    // The cursor must still be inside the file, because one more byte is skipped before the
    // pixels.
    if (!ReadField(bytes, at, width) || !ReadField(bytes, at, height) || !ReadField(bytes, at, maximum) ||
        maximum != 255 || at >= bytes.size())
        return false;
    ++at;  // the single blank after the header
    img::Raster raster;
    // Bytes beyond the last row are accepted; too few are refused before copying starts.
    if (img::Raster::Allocate({uint32_t(width), uint32_t(height)}, img::Layout::Bgr24, raster) != img::Status::Ok ||
        uint64_t(bytes.size() - at) < width * height * 3)
        return false;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* from = bytes.data() + at + size_t{y} * width * 3;
        uint8_t* to = raster.Row(y);
        for (uint32_t x = 0; x < width; ++x, from += 3, to += 3) {
            // File bytes 10 20 30 (red, green, blue) are stored as 30 20 10.
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
        }
    }
    out = std::move(raster);
    return true;
}

bool WritePpm(const std::string& path, const img::Raster& raster)
{
    // Checked before opening, since opening truncates an existing file.
    if (raster.GetLayout() != img::Layout::Bgr24)
        return false;
    std::ofstream file(path, std::ios::binary);
    file << "P6\n" << raster.Width() << ' ' << raster.Height() << "\n255\n";
    std::vector<char> row(size_t{raster.Width()} * 3);
    for (uint32_t y = 0; y < raster.Height(); ++y) {
        const uint8_t* from = raster.Row(y);
        for (size_t x = 0; x < row.size(); x += 3) {
            row[x] = char(from[x + 2]);
            row[x + 1] = char(from[x + 1]);
            row[x + 2] = char(from[x]);
        }
        file.write(row.data(), std::streamsize(row.size()));
    }
    return bool(file);
}

}  // namespace bench
