// A typed front end for UTF-16 formats, which no compiler checks: every argument carries its
// own type, so a 64-bit size given to "%d" prints its value, and a string of either type given
// to "%s" prints as text. The directives are those of Format; a missing argument, or one of a
// kind the directive cannot take (a number for "%s", a string for "%d"), fails with -1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>

namespace plat {

struct FormatArg {
    enum class Kind : uint8_t { Signed, Unsigned, Float, Narrow, Wide, Pointer };

    Kind kind;
    uint8_t size;  // bytes of an integer argument, for the unsigned view of a negative value
    union {
        int64_t i;
        uint64_t u;
        double d;
        const char* narrow;
        const char16_t* wide;
        const void* pointer;
    };

    template <class T>
    requires std::is_integral_v<T> || std::is_enum_v<T> FormatArg(T value)
    noexcept : size(sizeof(T))
    {
        using U = typename std::conditional_t<std::is_enum_v<T>, std::underlying_type<T>, std::type_identity<T>>::type;
        if constexpr (std::is_signed_v<U> && !std::is_same_v<U, char>) {
            kind = Kind::Signed;
            i = static_cast<U>(value);
        } else {
            kind = Kind::Unsigned;
            u = static_cast<std::make_unsigned_t<U>>(static_cast<U>(value));
        }
    }
    FormatArg(double value) noexcept : kind(Kind::Float), size(8), d(value) {}
    FormatArg(const char* text) noexcept : kind(Kind::Narrow), size(0), narrow(text) {}
    FormatArg(const char16_t* text) noexcept : kind(Kind::Wide), size(0), wide(text) {}
    FormatArg(const std::string& text) noexcept : FormatArg(text.c_str()) {}
    FormatArg(const std::u16string& text) noexcept : FormatArg(text.c_str()) {}
    FormatArg(const void* p) noexcept : kind(Kind::Pointer), size(0), pointer(p) {}
    FormatArg(std::nullptr_t) noexcept : kind(Kind::Pointer), size(0), pointer(nullptr) {}
};

// Formats as Format does, taking the arguments from the list.
int FormatTyped(char16_t* buffer, size_t count, const char16_t* format, std::span<const FormatArg> args) noexcept;

template <class... Args>
int FormatW(char16_t* buffer, size_t count, const char16_t* format, const Args&... args) noexcept
{
    const FormatArg list[sizeof...(Args) + 1] = {FormatArg(args)..., FormatArg(0)};
    return FormatTyped(buffer, count, format, std::span<const FormatArg>(list, sizeof...(Args)));
}

}  // namespace plat
