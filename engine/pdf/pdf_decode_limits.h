// The ceiling on how large a decoded stream may grow, against decompression bombs.
#pragma once

#include <algorithm>

#include "platform/types.h"

inline constexpr UINT64 kMiB = 1024 * 1024;
inline constexpr UINT64 kDefaultMaxDecodedBytes = 1024 * kMiB;

struct DecodeLimits {
    // The setting: no decoded stream grows beyond this many bytes.
    UINT64 maxDecodedBytes = kDefaultMaxDecodedBytes;
};

// The most bytes that encodedSize stored bytes may decode to: the setting, and never more than
// 1024 times the encoded size plus 1 MiB. One below UINT's range, so that a buffer of cap + 1
// bytes (used to see whether data goes past the cap) still fits.
constexpr UINT DecodeCapFor(UINT encodedSize, const DecodeLimits& limits) noexcept
{
    const UINT64 byRatio = UINT64{encodedSize} * 1024 + kMiB;
    const UINT64 cap = std::min({limits.maxDecodedBytes, byRatio, UINT64{0xFFFFFFFE}});
    return static_cast<UINT>(cap);
}
