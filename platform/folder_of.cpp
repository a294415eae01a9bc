/*
 * Cuts the last component off a path by searching backwards for separators, with one template
 * serving both character types.
 */
#include "platform/folder_of.h"

namespace plat {
namespace {

template <class Char>
std::basic_string<Char> FolderPart(std::basic_string_view<Char> path)
{
    constexpr Char kSlash = '/';
    if (path.empty())
        return {};
    size_t end = path.find_last_not_of(kSlash);
    if (end == std::basic_string_view<Char>::npos)
        return std::basic_string<Char>(1, kSlash);  // only separators: the root
    const size_t slash = path.rfind(kSlash, end);
    if (slash == std::basic_string_view<Char>::npos)
        return std::basic_string<Char>(1, Char('.'));
    // Skips the whole run of separators: in "a//b" slash is 2 and end becomes 0, giving "a"; in
    // "/a" nothing precedes it, so the root remains.
    end = path.find_last_not_of(kSlash, slash);
    if (end == std::basic_string_view<Char>::npos)
        return std::basic_string<Char>(1, kSlash);
    return std::basic_string<Char>(path.substr(0, end + 1));
}

}  // namespace

std::string FolderOf(std::string_view path) { return FolderPart(path); }

std::u16string FolderOf(std::u16string_view path) { return FolderPart(path); }

}  // namespace plat
