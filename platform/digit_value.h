// The value of one digit of a number written in text, for every caller that reads digits itself.
#pragma once

#include <cstdint>
#include <type_traits>

namespace plat {

// '0'-'9' as 0-9, then 'a'-'z' or 'A'-'Z' as 10-35; -1 for anything else. Any character type
// (a negative char is no digit).
template <class Char>
constexpr int DigitValue(Char c) noexcept
{
    const auto code = static_cast<uint32_t>(static_cast<std::make_unsigned_t<Char>>(c));
    if (code >= '0' && code <= '9')
        return static_cast<int>(code - '0');
    if (code >= 'a' && code <= 'z')
        return static_cast<int>(code - 'a') + 10;
    if (code >= 'A' && code <= 'Z')
        return static_cast<int>(code - 'A') + 10;
    return -1;
}

// A hexadecimal digit of either case as 0-15; -1 for anything else.
template <class Char>
constexpr int HexDigitValue(Char c) noexcept
{
    const int value = DigitValue(c);
    return value < 16 ? value : -1;
}

}  // namespace plat
