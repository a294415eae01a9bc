/*
 * Decides whether a name may be stored, running the cheap byte and length tests before the name is
 * decoded and split into components.
 */
#include "engine/slimming/archives/zip/zip_storable_name.h"

#include <algorithm>
#include <string>

#include "engine/slimming/archives/zip/zip_format.h"
#include "platform/path_components.h"
#include "platform/utf.h"

namespace {

bool IsRefusedByte(unsigned char c) noexcept { return c < 0x20 || c == 0x7F || c == '\\'; }

bool HasDrivePrefix(std::string_view name) noexcept
{
    return name.size() >= 2 && name[1] == ':' &&
           ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

}  // namespace

bool IsStorableZipName(std::string_view name, bool folder)
{
    if (name.empty() || name.size() > zipformat::kMostNameBytes || HasDrivePrefix(name))
        return false;
    // The cast matters: where char is signed, UTF-8 bytes from 0x80 up would be negative and count
    // as control characters.
    if (std::any_of(name.begin(), name.end(), [](char c) { return IsRefusedByte(static_cast<unsigned char>(c)); }))
        return false;
    // Converted just to learn whether the bytes are valid UTF-8.
    std::u16string ignored;
    if (!plat::Utf8ToUtf16(name, ignored))
        return false;
    if (folder != (name.back() == '/'))
        return false;
    // One slash is taken off, so "a//" still reaches the component check as "a/".
    const std::string_view path = folder ? name.substr(0, name.size() - 1) : name;
    const auto parts = plat::PathComponents(path);
    return std::none_of(parts.begin(), parts.end(),
                        [](std::string_view part) { return part.empty() || part == "." || part == ".."; });
}
