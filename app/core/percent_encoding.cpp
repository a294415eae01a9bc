/*
 * Walks the bytes once, copying the allowed ones and writing each other byte as "%" and two hex
 * digits, high half first.
 */
#include "app/core/percent_encoding.h"

namespace trimora_app {

namespace {

bool IsUnreserved(unsigned char c) noexcept
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

}  // namespace

std::string PercentEncode(std::string_view bytes, std::string_view kept)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(bytes.size());
    for (const char c : bytes) {
        // A plain char may be negative; as unsigned, both table indexes stay within 0 to 15, so
        // byte 0xE3 becomes "%E3".
        const auto byte = static_cast<unsigned char>(c);
        // "%" is not unreserved, so it turns into "%25" unless kept contains it.
        if (IsUnreserved(byte) || kept.find(c) != std::string_view::npos) {
            encoded.push_back(c);
            continue;
        }
        encoded.push_back('%');
        encoded.push_back(kHex[byte >> 4]);
        encoded.push_back(kHex[byte & 0xF]);
    }
    return encoded;
}

}  // namespace trimora_app
