// The files of a corpus folder, by name.
#pragma once

#include <dirent.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace corpus {

// The names in folder (not "." and ".."), sorted; empty when it cannot be read.
inline std::vector<std::string> SortedNamesIn(const std::string& folder)
{
    struct DirCloser {
        void operator()(DIR* d) const noexcept { closedir(d); }
    };
    std::vector<std::string> names;
    std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
    if (!dir)
        return names;
    while (const dirent* e = readdir(dir.get())) {
        const std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace corpus
