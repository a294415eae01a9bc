// A small ICC display profile made at test time, for every test that needs one.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace imagingtest {

// A profile of the given colour space ("RGB ", "CMYK", "GRAY") that libpng accepts: a whole
// header and two tags, the media white point and private noise (libpng refuses an iCCP chunk
// whose compressed profile is very short).
inline std::vector<uint8_t> IccProfile(std::string_view colourSpace = "RGB ")
{
    const auto put32 = [](std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
        for (size_t i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
    };
    constexpr uint32_t kWhitePoint = 156;
    constexpr uint32_t kNoise = 176;
    constexpr uint32_t kNoiseBytes = 256;
    std::vector<uint8_t> icc(kNoise + kNoiseBytes, 0);
    put32(icc, 0, static_cast<uint32_t>(icc.size()));
    icc[8] = 2;  // version 2
    std::memcpy(icc.data() + 12, "mntr", 4);
    std::memcpy(icc.data() + 16, colourSpace.data(), 4);
    std::memcpy(icc.data() + 20, "XYZ ", 4);
    std::memcpy(icc.data() + 36, "acsp", 4);
    const uint32_t d50[3] = {0xF6D6, 0x10000, 0xD32D};
    for (size_t i = 0; i < 3; ++i)
        put32(icc, 68 + 4 * i, d50[i]);  // the illuminant
    put32(icc, 128, 2);
    std::memcpy(icc.data() + 132, "wtpt", 4);
    put32(icc, 136, kWhitePoint);
    put32(icc, 140, 20);
    std::memcpy(icc.data() + 144, "zzzz", 4);
    put32(icc, 148, kNoise);
    put32(icc, 152, kNoiseBytes);
    std::memcpy(icc.data() + kWhitePoint, "XYZ ", 4);
    for (size_t i = 0; i < 3; ++i)
        put32(icc, kWhitePoint + 8 + 4 * i, d50[i]);
    uint32_t seed = 12345;
    for (uint32_t i = 0; i < kNoiseBytes; ++i) {
        seed = seed * 1103515245 + 12345;
        icc[kNoise + i] = static_cast<uint8_t>(seed >> 16);
    }
    return icc;
}

}  // namespace imagingtest
