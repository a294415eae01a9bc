// Where an entry's decoded name puts it below the destination, or that it must not be put
// anywhere: a name that would leave the destination, or one no file system here could hold.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct ZipEntryPath {
    std::vector<std::string> components;  // none empty, "." or ".."
    bool folder = false;  // the name ended with a separator
};

// Why a name is refused.
enum class ZipPathRefusal { None, Absolute, Drive, Control, Climbs, TooLong, NoFile };

struct ZipPathRoom {
    size_t nameMax = 255;  // the longest component the destination's file system takes
    size_t pathMax = 0;  // the longest relative path (in bytes) that fits below the destination
};

// "\" counts as "/". Refused (false): an absolute name, a drive ("C:x"), a ".." component that
// climbs above the destination, a NUL or other control character (below 0x20, and 0x7F), a
// component longer than nameMax, a whole path longer than pathMax, and a file name with no
// component left. "." and empty components are dropped and ".." takes the component before it
// away ("a/../b" is "b"); a folder name with none left ("./") is the destination itself.
// why, when given, says which.
bool ConfineZipEntryPath(std::string_view text, const ZipPathRoom& room, ZipEntryPath& path,
                         ZipPathRefusal* why = nullptr);

// The components joined with "/".
std::string JoinedZipPath(const ZipEntryPath& path);
