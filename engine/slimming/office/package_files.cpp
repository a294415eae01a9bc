/*
 * Keeps the part names of an unpacked package in two forms that must change together: m_names
 * holds the order, and m_byFoldedName leads from the folded name to the stored spelling. Index
 * fills both from the folder tree, and Add and Remove keep them in step afterwards. Those two
 * change only the listing, not the files on disk.
 */
#include "engine/slimming/office/package_files.h"

#include <algorithm>

#include "engine/foundation/file_helpers.h"
#include "engine/foundation/memory_data.h"
#include "engine/slimming/items/item_state.h"
#include "engine/slimming/office/package_paths.h"
#include "platform/utf.h"

HRESULT PackageFiles::Index(std::u16string_view root, PackageRefusal* why)
{
    m_root.assign(root);
    // PathOf adds its own "/" and PartNameOf expects one right after m_root, so "/tmp/x/" is kept
    // as "/tmp/x".
    while (m_root.size() > 1 && m_root.back() == u'/')
        m_root.pop_back();
    m_names.clear();
    m_byFoldedName.clear();
    const ComPtr<IMemoryDataCollection> files = NewMemoryDataCollection();
    if (!files)
        return E_OUTOFMEMORY;
    if (const HRESULT hr = WalkFolderTree(m_root.c_str(), nullptr, files.Get(), nullptr, -1, nullptr); FAILED(hr))
        return RefusePackage(why, hr, "the unpacked parts cannot be listed");
    for (int32_t i = 0; i < files->GetCount(); ++i) {
        const std::string name = PartNameOf(NameText(files->GetItem(i)));
        if (name.empty())
            return RefusePackage(why, TRIMORA_E_UNKNOWN_FORMAT, "a part's name is not UTF-8");
        // emplace leaves an existing entry alone, so on a clash found still holds the earlier name
        // for the message.
        const auto [found, added] = m_byFoldedName.emplace(FoldPartName(name), name);
        if (!added)  // two names for one part
            return RefusePackage(why, TRIMORA_E_UNKNOWN_FORMAT,
                                 "parts " + found->second + " and " + name + " differ only in letter case");
        m_names.push_back(name);
    }
    return S_OK;
}

const std::string* PackageFiles::Find(std::string_view partName) const
{
    const auto found = m_byFoldedName.find(FoldPartName(partName));
    return found == m_byFoldedName.end() ? nullptr : &found->second;
}

std::u16string PackageFiles::PathOf(std::string_view partName) const
{
    return m_root + u"/" + plat::FromFsBytes(partName);
}

std::string PackageFiles::PartNameOf(std::u16string_view path) const
{
    // With the root "/tmp/x", "/tmp/x/word/a.xml" gives "word/a.xml", while "/tmp/xy/a.xml" is
    // turned down because a "y" stands where the "/" must be. The size test comes first, as it
    // keeps that index in range.
    if (path.size() <= m_root.size() + 1 || path.substr(0, m_root.size()) != m_root || path[m_root.size()] != u'/')
        return {};
    std::string name;
    std::u16string check;
    // The conversion back to UTF-16 only tests that the bytes are UTF-8; its result is dropped.
    if (!plat::ToFsBytes(path.substr(m_root.size() + 1), name) || !plat::Utf8ToUtf16(name, check))
        return {};
    return name;
}

void PackageFiles::Add(const std::string& partName)
{
    // A name already held in another letter case keeps its stored spelling and its place.
    if (m_byFoldedName.emplace(FoldPartName(partName), partName).second)
        m_names.push_back(partName);
}

void PackageFiles::Remove(std::string_view partName)
{
    const auto found = m_byFoldedName.find(FoldPartName(partName));
    if (found == m_byFoldedName.end())
        return;
    // Erased by the stored spelling, since the caller's may differ in case, and before the map
    // entry that holds that spelling goes.
    m_names.erase(std::remove(m_names.begin(), m_names.end(), found->second), m_names.end());
    m_byFoldedName.erase(found);
}
