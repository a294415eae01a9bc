#include "engine/slimming/archives/zip/zip_storable_name.h"

#include <algorithm>
#include <string>

#include "engine/slimming/archives/zip/zip_format.h"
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
    if (std::any_of(name.begin(), name.end(), [](char c) { return IsRefusedByte(static_cast<unsigned char>(c)); }))
        return false;
    std::u16string ignored;
    if (!plat::Utf8ToUtf16(name, ignored))
        return false;
    if (folder != (name.back() == '/'))
        return false;
    const std::string_view path = folder ? name.substr(0, name.size() - 1) : name;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}
