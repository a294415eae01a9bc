// Deflated test data: windowBits 15 for zlib, 31 for gzip, -15 for raw deflate; a last flush of
// Z_SYNC_FLUSH leaves the stream without its final block and checksum.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

#include "trimora/types.h"

namespace pdftest {

inline std::vector<BYTE> Deflate(const std::vector<BYTE>& plain, int windowBits, int lastFlush = Z_FINISH)
{
    z_stream zs{};
    EXPECT_EQ(deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::vector<BYTE> out(deflateBound(&zs, plain.size()) + 64);
    zs.next_in = const_cast<BYTE*>(plain.data());
    zs.avail_in = static_cast<uInt>(plain.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    EXPECT_GE(deflate(&zs, lastFlush), Z_OK);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

}  // namespace pdftest
