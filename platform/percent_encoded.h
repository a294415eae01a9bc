// Bytes percent-encoded as "%XX" (upper-case hex) but for those the caller's rule keeps, as both
// a trash entry's path and a MIME header's RFC 2231 value write them.
#pragma once

#include <string>
#include <string_view>

namespace plat {

template <class Kept>
std::string PercentEncoded(std::string_view bytes, Kept kept)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (kept(c)) {
            out += ch;
            continue;
        }
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 0x0F];
    }
    return out;
}

}  // namespace plat
