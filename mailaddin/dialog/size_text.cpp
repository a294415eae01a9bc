/*
 * Turns a byte count into a short text by taking the first unit whose limit the size exceeds, and
 * falls back to plain bytes.
 */
#include "mailaddin/dialog/size_text.h"

#include <array>
#include <cstdio>

namespace trimora_mail {

namespace {

struct SizeUnit {
    uint64_t limit;  // sizes above it are shown in this unit
    double divisor;
    const char* format;
};

// Largest unit first, because the search stops at the first match.
constexpr std::array<SizeUnit, 4> kUnits{{
    {uint64_t{1} << 40, 1099511627776.0, "%.2f TB"},
    {uint64_t{1} << 30, 1073741824.0, "%.2f GB"},
    {uint64_t{1} << 20, 1048576.0, "%.2f MB"},
    {uint64_t{1} << 10, 1024.0, "%.2f KB"},
}};

std::u16string Widened(const char* ascii, int length)
{
    std::u16string text;
    for (int i = 0; i < length; ++i)
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>(ascii[i])));
    return text;
}

}  // namespace

std::u16string FormatSizeText(uint64_t size, std::optional<std::u16string_view> defaultText)
{
    // Without a default text the marker is formatted like a real size, in TB.
    if (size == UINT64_MAX && defaultText)
        return std::u16string(*defaultText);
    std::array<char, 64> buffer{};
    for (const SizeUnit& unit : kUnits) {
        // The limit itself stays in the smaller unit: 1024 gives "1024 Bytes", 1536 gives "1.50
        // KB" and 1048576 gives "1024.00 KB".
        if (size > unit.limit) {
            const int length =
                std::snprintf(buffer.data(), buffer.size(), unit.format, static_cast<double>(size) / unit.divisor);
            return Widened(buffer.data(), length);
        }
    }
    // At most 1024 gets here, so the cast to int loses nothing.
    const int length = std::snprintf(buffer.data(), buffer.size(), "%d Bytes", static_cast<int>(size));
    return Widened(buffer.data(), length);
}

}  // namespace trimora_mail
