/*
 * Reduces a decoded entry name to a list of plain components below the destination, or refuses it
 * with a reason. Checks on the whole name come first, then one pass over its parts drops, removes
 * or adds components while tracking the joined length. JoinedZipPath later turns the list back
 * into a string. After a refusal the path may hold the components gathered so far, so callers must
 * go by the result.
 */
#include "engine/slimming/archives/zip/zip_entry_path.h"

#include <algorithm>

#include "platform/path_components.h"

namespace {

bool IsControl(unsigned char c) noexcept { return c < 0x20 || c == 0x7F; }

bool IsAsciiLetter(char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

bool ConfineZipEntryPath(std::string_view text, const ZipPathRoom& room, ZipEntryPath& path, ZipPathRefusal* why)
{
    path = ZipEntryPath{};
    ZipPathRefusal ignored = ZipPathRefusal::None;
    ZipPathRefusal& refusal = why ? *why : ignored;
    const auto refuse = [&refusal](ZipPathRefusal reason) {
        refusal = reason;
        return false;
    };
    refusal = ZipPathRefusal::None;
    std::string name(text);
    // Done before every check, so that "\x" is caught as absolute and "a\..\..\b" as climbing.
    std::replace(name.begin(), name.end(), '\\', '/');
    if (name.empty())
        return refuse(ZipPathRefusal::NoFile);
    if (name.front() == '/')
        return refuse(ZipPathRefusal::Absolute);
    if (name.size() >= 2 && IsAsciiLetter(name[0]) && name[1] == ':')
        return refuse(ZipPathRefusal::Drive);
    if (std::any_of(name.begin(), name.end(), [](char c) { return IsControl(static_cast<unsigned char>(c)); }))
        return refuse(ZipPathRefusal::Control);
    // Read from the raw ending, before parts are dropped: "a/../" is a folder and names the
    // destination, while "a/.." is refused as NoFile.
    path.folder = name.back() == '/';
    size_t joinedLength = 0;
    for (const std::string_view part : plat::PathComponents(std::string_view(name))) {
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            // "a/../b" is "b": only a ".." above the destination climbs out.
            if (path.components.empty())
                return refuse(ZipPathRefusal::Climbs);
            // Keeps joinedLength equal to the size JoinedZipPath would return. For "a/bc/../d" it
            // goes 1, 4, back to 1, then 3; the separator is given back only if a component stays
            // in front.
            joinedLength -= path.components.back().size() + (path.components.size() > 1 ? 1 : 0);
            path.components.pop_back();
            continue;
        }
        if (part.size() > room.nameMax)
            return refuse(ZipPathRefusal::TooLong);
        joinedLength += (path.components.empty() ? 0 : 1) + part.size();
        // Tested at each step, so a name that is too long midway is refused even if a later ".."
        // would shorten it.
        if (joinedLength > room.pathMax)
            return refuse(ZipPathRefusal::TooLong);
        path.components.emplace_back(part);
    }
    // Only a folder entry may name the destination itself (as "./" does).
    return !path.components.empty() || path.folder || refuse(ZipPathRefusal::NoFile);
}

std::string JoinedZipPath(const ZipEntryPath& path)
{
    std::string joined;
    for (const std::string& part : path.components) {
        if (!joined.empty())
            joined += '/';
        joined += part;
    }
    return joined;
}
