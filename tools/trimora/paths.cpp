/*
 * Answers the command's questions about paths by asking the file system, and makes or removes the
 * output folder. Most functions work on strings of bytes and report failure through an empty
 * string or false instead of throwing an error of their own. Identity is judged by device and
 * inode, location by resolved paths. EnsureFolder and RemoveMadeFolders belong together: the list
 * the first fills, parents before children, is what the second walks backwards.
 */
#include "tools/trimora/paths.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace trimora_cli {

// With the working folder "/home", "./a//b/" is joined to "/home/./a//b/" and comes out as
// "/home/a/b". An empty path gives the working folder itself.
std::string MakeAbsolute(const std::string& path)
{
    std::string joined;
    if (!path.empty() && path.front() == '/') {
        joined = path;
    } else {
        std::vector<char> cwd(PATH_MAX + 1);
        if (!::getcwd(cwd.data(), cwd.size()))
            return {};
        joined = std::string(cwd.data()) + "/" + path;
    }
    std::string result;
    size_t at = 0;
    while (at < joined.size()) {
        size_t next = joined.find('/', at);
        if (next == std::string::npos)
            next = joined.size();
        const std::string segment = joined.substr(at, next - at);
        if (!segment.empty() && segment != ".")
            result += "/" + segment;
        at = next + 1;
    }
    // Nothing is left when the path was made up of slashes and "." segments alone, which means the
    // root.
    if (result.empty())
        result = "/";
    return result;
}

std::string EnsureFolder(const std::string& absoluteFolder, std::vector<std::string>* made)
{
    struct stat st;
    if (::stat(absoluteFolder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? std::string() : "it exists and is not a folder";
    // Every missing parent first, then the folder itself.
    for (size_t slash = absoluteFolder.find('/', 1);; slash = absoluteFolder.find('/', slash + 1)) {
        const std::string part = absoluteFolder.substr(0, slash);
        if (::mkdir(part.c_str(), 0777) == 0) {
            if (made)
                made->push_back(part);
        } else if (errno != EEXIST) {
            // An existing part is no error and is not listed in made, so RemoveMadeFolders will
            // leave it alone.
            return std::strerror(errno);
        }
        if (slash == std::string::npos)
            break;
    }
    // EEXIST does not prove a folder: a dangling symbolic link gives it too, and only this second
    // look tells.
    if (::stat(absoluteFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return "it could not be made";
    return {};
}

void RemoveMadeFolders(const std::vector<std::string>& made)
{
    // rmdir refuses a folder that holds anything. After the first failure the parents cannot be
    // empty either, so the walk stops.
    for (auto folder = made.rbegin(); folder != made.rend(); ++folder)
        if (::rmdir(folder->c_str()) != 0)
            break;
}

bool SameFile(const std::string& a, const std::string& b)
{
    struct stat sa;
    struct stat sb;
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0)
        return false;
    // An inode number is unique only within its device, so both must match.
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Identities are read once, here. Hard links and repeated names fall together into one entry.
FileIdentitySet::FileIdentitySet(const std::vector<std::string>& names)
{
    for (const std::string& name : names) {
        struct stat st;
        if (::stat(name.c_str(), &st) == 0)
            m_files.emplace(st.st_dev, st.st_ino);
    }
}

bool FileIdentitySet::Holds(const std::string& path) const
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && m_files.count({st.st_dev, st.st_ino}) != 0;
}

std::string ResolvedPath(const std::string& path)
{
    // realpath allocates the buffer when given null, and it has to go back through free.
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

bool LiesInside(const std::string& inner, const std::string& outer)
{
    const std::string a = ResolvedPath(inner);
    const std::string b = ResolvedPath(outer);
    if (a.empty() || b.empty())
        return false;
    // The character after the prefix must be a slash, or "/data/ab" would count as inside
    // "/data/a". The root is an exception, since its path already ends in one.
    return a == b || (a.size() > b.size() && a.compare(0, b.size(), b) == 0 && (b == "/" || a[b.size()] == '/'));
}

bool IsSymbolicLink(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string FolderOf(const std::string& path)
{
    if (path.empty())
        return {};
    size_t end = path.find_last_not_of('/');
    if (end == std::string::npos)
        return "/";
    const size_t slash = path.rfind('/', end);
    if (slash == std::string::npos)
        return ".";
    // Drops the whole run of slashes before the last name: for "a//b/" the slash found is at 2 and
    // the end moves to 0, leaving "a".
    end = path.find_last_not_of('/', slash);
    return end == std::string::npos ? std::string("/") : path.substr(0, end + 1);
}

std::string RoomShortage(const std::string& folder, long long needed)
{
    struct rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<long long>(limit.rlim_cur) < needed)
        return "the file-size limit of this process (" + std::to_string(limit.rlim_cur) +
               " bytes) leaves no room for it";
    struct statvfs space;
    if (!folder.empty() && ::statvfs(folder.c_str(), &space) == 0) {
        // f_bavail counts the blocks open to ordinary users, in units of f_frsize: 100 blocks of
        // 4096 bytes make 409600. If statvfs fails, no shortage is reported.
        const long long available = static_cast<long long>(space.f_bavail) * static_cast<long long>(space.f_frsize);
        if (available < needed)
            return "only " + std::to_string(available) + " bytes are free in " + folder;
    }
    return {};
}

}  // namespace trimora_cli
