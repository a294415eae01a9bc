#include "engine/slimming/archives/zip/zip_entry_places.h"

namespace {

constexpr uint32_t kDestination = 0xFFFFFFFF;

}  // namespace

std::string ZipEntryPlaces::KeyOf(uint32_t parent, const std::string& component)
{
    std::string key(4, '\0');
    for (size_t i = 0; i < 4; ++i)
        key[i] = static_cast<char>((parent >> (8 * i)) & 0xFF);
    return key + component;
}

bool ZipEntryPlaces::Take(const ZipEntryPath& path)
{
    if (path.components.empty())
        return true;
    // Every folder on the way must be a folder or free; the last place must be free, but for a
    // folder entry over a folder that only other entries' paths made.
    uint32_t parent = kDestination;
    size_t level = 0;
    for (; level < path.components.size(); ++level) {
        const auto found = m_nodes.find(KeyOf(parent, path.components[level]));
        if (found == m_nodes.end())
            break;
        const bool last = level + 1 == path.components.size();
        const Kind kind = m_kinds[found->second];
        if (!last && kind == Kind::File)
            return false;
        if (last && (!path.folder || kind != Kind::Folder))
            return false;
        parent = found->second;
    }
    for (; level < path.components.size(); ++level) {
        const bool last = level + 1 == path.components.size();
        const auto index = static_cast<uint32_t>(m_kinds.size());
        m_nodes.emplace(KeyOf(parent, path.components[level]), index);
        m_kinds.push_back(!last ? Kind::Folder : path.folder ? Kind::FolderEntry : Kind::File);
        parent = index;
    }
    if (path.folder)
        m_kinds[parent] = Kind::FolderEntry;
    return true;
}
