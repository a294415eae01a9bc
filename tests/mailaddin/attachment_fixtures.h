// Attachments made at test time: a photograph that slims (also as a PNG that becomes a JPEG), a
// bitmap that becomes a PNG, a zip archive holding a photograph, and bytes that only look like a
// PDF.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/imaging/encoders.h"
#include "platform/imaging/raster.h"
#include "support/temp_folder.h"

namespace mailtest {

// Smooth colours under fine grain.
inline img::Raster GrainyRaster(uint32_t width, uint32_t height)
{
    img::Raster raster;
    EXPECT_EQ(img::Raster::Allocate({width, height}, img::Layout::Bgr24, raster), img::Status::Ok);
    uint32_t state = 12345;
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = raster.Row(y);
        for (uint32_t x = 0; x < width * 3; ++x) {
            state = state * 1103515245u + 12345u;
            row[x] = static_cast<uint8_t>((x / 3 + y) % 200 + (state >> 16) % 40);
        }
    }
    return raster;
}

// The grain encoded at quality 97: the engine's default quality makes it much smaller.
inline std::string SlimmableJpeg(uint32_t width = 640, uint32_t height = 480)
{
    std::vector<uint8_t> bytes;
    img::JpegEncodeOptions options;
    options.quality = 97;
    EXPECT_EQ(img::EncodeJpeg(GrainyRaster(width, height), options, bytes), img::Status::Ok);
    return std::string(bytes.begin(), bytes.end());
}

// The grain as a PNG: the engine makes it a JPEG.
inline std::string PhotoPng(uint32_t width = 320, uint32_t height = 240)
{
    std::vector<uint8_t> bytes;
    EXPECT_EQ(img::EncodePng(GrainyRaster(width, height), img::PngEncodeOptions{}, bytes), img::Status::Ok);
    return std::string(bytes.begin(), bytes.end());
}

// A 24-bit bottom-up bitmap of a plain gradient, written field by field.
inline std::string GradientBmp(uint32_t width = 96, uint32_t height = 64)
{
    const uint32_t stride = (width * 3 + 3) / 4 * 4;
    const uint32_t pixels = stride * height;
    std::string bmp;
    auto put16 = [&](uint32_t v) { bmp += {char(v & 0xFF), char((v >> 8) & 0xFF)}; };
    auto put32 = [&](uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    bmp += "BM";
    put32(54 + pixels);
    put32(0);
    put32(54);
    put32(40);
    put32(width);
    put32(height);
    put16(1);
    put16(24);
    put32(0);
    put32(pixels);
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    for (uint32_t y = 0; y < height; ++y) {
        std::string row(stride, '\0');
        for (uint32_t x = 0; x < width; ++x) {
            row[3 * x] = static_cast<char>(x * 255 / width);
            row[3 * x + 1] = static_cast<char>(y * 255 / height);
            row[3 * x + 2] = static_cast<char>(128);
        }
        bmp += row;
    }
    return bmp;
}

// A zip archive holding the files (name, bytes) stored without compression; empty without
// the zip tool.
inline std::string StoredZip(const std::string& workFolder,
                             const std::vector<std::pair<std::string, std::string>>& files)
{
    if (!std::filesystem::exists("/usr/bin/zip"))
        return {};
    std::filesystem::create_directories(workFolder);
    for (const auto& [name, bytes] : files)
        testsupport::WriteBytes(workFolder + "/" + name, bytes);
    const std::string command = "cd '" + workFolder + "' && /usr/bin/zip -q -0 archive.zip";
    std::string names;
    for (const auto& file : files)
        names += " '" + file.first + "'";
    if (std::system((command + names).c_str()) != 0)
        return {};
    return testsupport::ReadBytes(workFolder + "/archive.zip");
}

inline std::string NotReallyPdf() { return "%PDF-1.4\n% not a document the engine can read\n"; }

}  // namespace mailtest
