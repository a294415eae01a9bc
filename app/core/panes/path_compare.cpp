/*
 * Both orderings end in the same unit-by-unit loop. Plain paths are settled by length first.
 * Folder paths go through a view that drops trailing separators and adds one back; FolderKey
 * writes that same form out as a string, so equal keys and a folder comparison of 0 agree.
 */
#include "app/core/panes/path_compare.h"

#include <algorithm>

namespace trimora_app {

namespace {

// A path as a folder: its stem without trailing separators, followed by one unless it was empty.
struct FolderForm {
    // A view into the path given, which must outlive the form.
    std::u16string_view stem;
    bool slash = false;

    size_t size() const noexcept { return stem.size() + (slash ? 1 : 0); }
    char16_t operator[](size_t i) const noexcept { return i < stem.size() ? stem[i] : u'/'; }
};

FolderForm FolderFormOf(std::u16string_view path) noexcept
{
    if (path.empty())
        return {};
    // In "a//" the last other unit is at 0, so the stem is "a" and the form "a/"; "/" and "//"
    // have none, and both become "/".
    const size_t last = path.find_last_not_of(u'/');
    return {last == std::u16string_view::npos ? std::u16string_view() : path.substr(0, last + 1), true};
}

template <typename Text>
int CompareUnits(const Text& a, const Text& b) noexcept
{
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;  // char16_t is unsigned
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

}  // namespace

int ComparePaths(std::u16string_view a, std::u16string_view b, bool asFolders) noexcept
{
    if (asFolders)
        return CompareUnits(FolderFormOf(a), FolderFormOf(b));
    // Length decides before content: "b" is less than "aa", although as folders "aa/" is less than
    // "b/".
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return CompareUnits(a, b);
}

std::u16string FolderKey(std::u16string_view path)
{
    const FolderForm form = FolderFormOf(path);
    std::u16string key(form.stem);
    if (form.slash)
        key += u'/';
    return key;
}

}  // namespace trimora_app
