// Image files made at test time with the imaging layer's own encoders (and giflib for GIF),
// and the pixels read back from them.
#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/support/icc_profile.h"
#include "platform/imaging/decoded_image.h"
#include "platform/imaging/encoders.h"

namespace imagefiles {

using Bytes = std::vector<uint8_t>;
using imagingtest::IccProfile;

inline std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
inline Bytes AsBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A raster whose pixel (x, y) is paint(x, y, bytes of one pixel).
template <typename Paint>
img::Raster Painted(img::Size size, img::Layout layout, Paint paint)
{
    img::Raster raster;
    EXPECT_EQ(img::Raster::Allocate(size, layout, raster), img::Status::Ok);
    const uint32_t bpp = img::BytesPerPixel(layout);
    for (uint32_t y = 0; y < size.height; ++y)
        for (uint32_t x = 0; x < size.width; ++x)
            paint(x, y, raster.Row(y) + x * bpp);
    return raster;
}

// Smooth colours with fine grain: JPEG encodes it far smaller than PNG.
inline img::Raster Photo(img::Size size, img::Layout layout = img::Layout::Bgr24)
{
    return Painted(size, layout, [layout](uint32_t x, uint32_t y, uint8_t* p) {
        uint32_t seed = (x + 1) * 2654435761u ^ (y + 1) * 2246822519u;
        seed ^= seed >> 15;
        seed *= 2246822519u;
        const uint32_t grain = (seed >> 13) % 24u;
        p[0] = static_cast<uint8_t>(x * 3 + grain);
        p[1] = static_cast<uint8_t>(y * 2 + grain);
        p[2] = static_cast<uint8_t>((x + y) + grain);
        if (layout != img::Layout::Bgr24)
            p[3] = layout == img::Layout::Cmyk32 ? static_cast<uint8_t>(x ^ y) : 255;
    });
}

// One colour (BGR, alpha 255): PNG encodes it far smaller than JPEG.
inline img::Raster Flat(img::Size size, uint8_t b, uint8_t g, uint8_t r)
{
    return Painted(size, img::Layout::Bgr24, [=](uint32_t, uint32_t, uint8_t* p) {
        p[0] = b;
        p[1] = g;
        p[2] = r;
    });
}

inline Bytes Png(const img::Raster& raster, const img::PngEncodeOptions& options = {})
{
    Bytes out;
    EXPECT_EQ(img::EncodePng(raster, options, out), img::Status::Ok);
    return out;
}

inline Bytes Jpeg(const img::Raster& raster, const img::JpegEncodeOptions& options = {})
{
    Bytes out;
    EXPECT_EQ(img::EncodeJpeg(raster, options, out), img::Status::Ok);
    return out;
}

inline img::DecodedImage Decoded(const Bytes& file)
{
    img::DecodedImage image;
    EXPECT_EQ(img::Decode(file, {}, image), img::Status::Ok);
    return image;
}

inline Bytes PixelBytes(const img::Raster& raster)
{
    Bytes all;
    for (uint32_t y = 0; y < raster.Height(); ++y) {
        const auto row = raster.RowPixels(y);
        all.insert(all.end(), row.begin(), row.end());
    }
    return all;
}

inline void PutBigEndian32(Bytes& bytes, size_t at, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

inline uint32_t Crc32(const uint8_t* data, size_t size)
{
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
    }
    return ~crc;
}

// A small PNG whose header declares width x height, with a correct header checksum.
inline Bytes PngDeclaring(uint32_t width, uint32_t height)
{
    Bytes png = Png(Flat({2, 2}, 0, 0, 0));
    PutBigEndian32(png, 16, width);
    PutBigEndian32(png, 20, height);
    PutBigEndian32(png, 29, Crc32(png.data() + 12, 17));
    return png;
}

inline int GifAppend(GifFileType* gif, const GifByteType* data, int length)
{
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

// A 4 x 4 GIF of frames full frames over a four-colour palette.
inline Bytes Gif(int frames)
{
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, GifAppend, &error);
    EXPECT_NE(gif, nullptr);
    EGifSetGifVersion(gif, true);
    GifColorType colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    EGifPutScreenDesc(gif, 4, 4, 2, 0, map);
    for (int f = 0; f < frames; ++f) {
        EGifPutImageDesc(gif, 0, 0, 4, 4, false, nullptr);
        for (int y = 0; y < 4; ++y) {
            GifPixelType row[4] = {GifPixelType((f + y) % 4), GifPixelType((f + y + 1) % 4), 0, 3};
            EGifPutLine(gif, row, 4);
        }
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

}  // namespace imagefiles
