// The keywords of a cross-reference section and the byte tests its readers and writers share.
#pragma once

#include <cstring>
#include <string_view>

namespace xref_section {

inline constexpr std::string_view kXRefWord = "xref";
inline constexpr std::string_view kStartXRefWord = "startxref";

inline bool StartsWith(const char* p, const char* end, std::string_view word) noexcept
{
    return static_cast<size_t>(end - p) >= word.size() && std::memcmp(p, word.data(), word.size()) == 0;
}

inline const char* Find(const char* p, const char* end, std::string_view what) noexcept
{
    if (p >= end)
        return nullptr;
    const std::string_view haystack(p, static_cast<size_t>(end - p));
    const size_t at = haystack.find(what);
    return at == std::string_view::npos ? nullptr : p + at;
}

}  // namespace xref_section
