// Trees of files made and read back by the archive tests, and the bytes they fill files with.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace testsupport {

using TreeFiles = std::vector<std::pair<std::string, std::string>>;  // relative name, content

// Writes the files (with the folders they need) and the extra, possibly empty folders below root.
inline void WriteTree(const std::string& root, const TreeFiles& files, const std::vector<std::string>& folders = {})
{
    namespace fs = std::filesystem;
    fs::create_directories(root);
    for (const std::string& folder : folders)
        fs::create_directories(fs::path(root) / folder);
    for (const auto& [name, content] : files) {
        const fs::path path = fs::path(root) / name;
        fs::create_directories(path.parent_path());
        WriteBytes(path.string(), content);
    }
}

// Every entry below root by its relative name, folders ending in "/" with no content, links
// as "-> target".
inline std::map<std::string, std::string> ReadTree(const std::string& root)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> tree;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).string();
        if (entry.is_symlink())
            tree[name] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_directory())
            tree[name + "/"] = "";
        else
            tree[name] = ReadBytes(entry.path().string());
    }
    return tree;
}

// Bytes deflate cannot shrink (xorshift).
inline std::string Noise(size_t size, uint64_t seed = 0x9E3779B97F4A7C15ull)
{
    std::string bytes(size, '\0');
    uint64_t state = seed | 1;
    for (size_t i = 0; i < size; i += 8) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        for (size_t j = 0; j < 8 && i + j < size; ++j)
            bytes[i + j] = static_cast<char>(state >> (8 * j));
    }
    return bytes;
}

// Text deflate shrinks well: numbered lines.
inline std::string Text(size_t size)
{
    std::string text;
    for (int line = 0; text.size() < size; ++line)
        text += "Line " + std::to_string(line) + " of the quarterly report, figures to follow.\n";
    text.resize(size);
    return text;
}

inline int64_t ModifiedSeconds(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_mtim.tv_sec) : -1;
}

}  // namespace testsupport
