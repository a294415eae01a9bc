// The places entries take below the destination, so that no two take one place: a file named
// twice, a file where a folder of another entry's path must be, or a folder entry where a file
// is or another folder entry was. One of the two would be lost when the folder is packed again.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/slimming/archives/zip/zip_entry_path.h"

class ZipEntryPlaces {
public:
    // Takes path's place (and the folders above it); false, taking nothing, when an earlier
    // entry holds it. The destination itself ("./") is every entry's and never taken.
    bool Take(const ZipEntryPath& path);

private:
    enum class Kind : uint8_t { File, Folder, FolderEntry };
    // A node's key: its parent's index in four bytes, then its component.
    static std::string KeyOf(uint32_t parent, const std::string& component);

    std::unordered_map<std::string, uint32_t> m_nodes;
    std::vector<Kind> m_kinds;
};
