/*
 * Separates paths from toolkit options by comparing the raw arguments with those the toolkit left
 * over.
 */
#include "app/core/command_line.h"

#include "trimora/program_support.h"

namespace trimora_app {

bool IsToolkitText(std::string_view argument)
{
    // Bytes that are not UTF-8 come back as lone surrogates U+DC80..U+DCFF; UTF-8 never gives one.
    std::u16string text;
    if (!trimora::TextFromFsBytes(argument, text))
        return false;
    for (const char16_t unit : text)
        if (unit >= 0xDC80 && unit <= 0xDCFF)
            return false;
    return true;
}

// Walks both lists in step, with left at the next toolkit argument not yet matched. For raw "-x",
// "a" and leftover "a", "-x" matches nothing and is dropped, then "a" is taken. This relies on the
// toolkit keeping the order.
std::vector<std::string> PathArguments(std::span<const std::string> raw, std::span<const std::string> toolkitLeft)
{
    std::vector<std::string> paths;
    size_t left = 0;
    for (const std::string& argument : raw) {
        if (!IsToolkitText(argument)) {
            paths.push_back(argument);
        } else if (left < toolkitLeft.size() && toolkitLeft[left] == argument) {
            paths.push_back(argument);
            ++left;
        }
    }
    return paths;
}

}  // namespace trimora_app
