// File-system helpers of the command: absolute paths, the output folder and file identity.
// Paths are bytes as the file system has them.
#pragma once

#include <sys/types.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace trimora_cli {

// path against the working directory when it is relative; "." segments and repeated "/" are
// dropped (".." is kept: the file system resolves it). Empty when the working directory is
// unknown.
std::string MakeAbsolute(const std::string& path);

// Creates the folder and its missing parents (each one listed in made, when given); an empty
// result means it exists now, else the result says why not.
std::string EnsureFolder(const std::string& absoluteFolder, std::vector<std::string>* made = nullptr);
// Removes the folders EnsureFolder made, deepest first, while they are still empty.
void RemoveMadeFolders(const std::vector<std::string>& made);

// Both names exist and lead to the same file (device and inode).
bool SameFile(const std::string& a, const std::string& b);

// The files that a list of names leads to (links followed); names that lead nowhere are left out.
class FileIdentitySet {
public:
    explicit FileIdentitySet(const std::vector<std::string>& names);
    // path exists and leads to one of the files.
    bool Holds(const std::string& path) const;

private:
    std::set<std::pair<dev_t, ino_t>> m_files;
};

// The path with every symbolic link resolved (absolute); empty when it cannot be resolved.
std::string ResolvedPath(const std::string& path);

// inner is outer or lies below it, with every link of both resolved.
bool LiesInside(const std::string& inner, const std::string& outer);

// path itself (its last component) is a symbolic link.
bool IsSymbolicLink(const std::string& path);

// The folder part of path, with the library's answers (the command cannot reach its helper):
// no trailing "/" ("/a/b" gives "/a"), trailing and repeated "/" not counted, "." for a bare
// name, "/" for "/" and for a name in the root, "" for an empty path.
std::string FolderOf(const std::string& path);

// Why a file of `needed` bytes may not fit into folder: the process's file-size limit, or the
// folder's free space; empty when neither is short.
std::string RoomShortage(const std::string& folder, long long needed);

}  // namespace trimora_cli
