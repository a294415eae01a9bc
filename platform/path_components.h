// The parts of a '/'-separated path, and its lexical normal form, for byte and UTF-16 paths alike.
// Lexical only: nothing on disk is read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace plat {

namespace path_detail {

// Every part between separators, in order, empty ones included: "a//b/" is "a", "", "b", "".
template <class Char>
std::vector<std::basic_string_view<Char>> PathComponents(std::basic_string_view<Char> path)
{
    std::vector<std::basic_string_view<Char>> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(Char('/'), start);
        if (end == std::basic_string_view<Char>::npos)
            end = path.size();
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// No empty or "." parts, ".." folded into its parent (kept at the start of a relative path), no
// trailing separator; "." when nothing is left. Folding ".." across a link may call two different
// paths equal, so a comparison of normal forms may only ever make a destructive step refuse.
template <class Char>
std::basic_string<Char> LexicallyNormalPath(std::basic_string_view<Char> path)
{
    const bool absolute = !path.empty() && path.front() == Char('/');
    constexpr Char kDot[] = {Char('.'), Char(0)};
    constexpr Char kDotDot[] = {Char('.'), Char('.'), Char(0)};
    std::vector<std::basic_string_view<Char>> kept;
    for (const std::basic_string_view<Char> part : PathComponents(path)) {
        if (part == kDotDot) {
            if (!kept.empty() && kept.back() != kDotDot)
                kept.pop_back();
            else if (!absolute)
                kept.push_back(part);
        } else if (!part.empty() && part != kDot) {
            kept.push_back(part);
        }
    }
    std::basic_string<Char> out;
    if (absolute)
        out += Char('/');
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i > 0)
            out += Char('/');
        out += kept[i];
    }
    if (out.empty())
        out = kDot;
    return out;
}

}  // namespace path_detail

inline std::vector<std::string_view> PathComponents(std::string_view path) { return path_detail::PathComponents(path); }
inline std::vector<std::u16string_view> PathComponents(std::u16string_view path)
{
    return path_detail::PathComponents(path);
}
inline std::string LexicallyNormalPath(std::string_view path) { return path_detail::LexicallyNormalPath(path); }
inline std::u16string LexicallyNormalPath(std::u16string_view path) { return path_detail::LexicallyNormalPath(path); }

}  // namespace plat
