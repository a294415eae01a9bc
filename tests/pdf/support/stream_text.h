// Stream bytes for the part tests: Flate-encoded data and hex-string bodies.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "engine/foundation/memory_data.h"
#include "engine/pdf/pdf_filter_chain.h"

namespace pdftest {

// plain run through the engine's FlateDecode encoder.
inline std::string Deflated(std::string_view plain)
{
    ComPtr<IMemoryData> in;
    NewMemoryData(in, plain.data(), static_cast<UINT>(plain.size()), static_cast<UINT>(plain.size()));
    ComPtr<IMemoryData> out;
    EXPECT_EQ(PdfEncodeFilter("FlateDecode", in.Get(), out), S_OK);
    return out ? std::string(static_cast<const char*>(out->GetConstData()), out->GetSize()) : std::string();
}

// The bytes as upper-case hex digits, closed by ">" (a hex-string body after its "<").
inline std::string Hex(std::string_view bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (const char byte : bytes) {
        const auto c = static_cast<unsigned char>(byte);
        hex.append(1, kDigits[c >> 4]).append(1, kDigits[c & 15]);
    }
    return hex + ">";
}

}  // namespace pdftest
