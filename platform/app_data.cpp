/*
 * Finds the settings folders from the environment and creates folders on request. Paths are built
 * as file system bytes and converted at the public functions, which turn any exception into an
 * empty path or false. Nothing is cached, so each call follows the environment as it is then.
 */
#include "platform/app_data.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "platform/home_folder.h"
#include "platform/utf.h"

namespace plat {
namespace {

// Ends in "/" and is appended to a base that does too, which gives the trailing slash callers rely
// on.
constexpr std::string_view kFolderName = "PdfTrimora/";

// An empty variable fails this test too and so counts as unset.
bool IsAbsolute(const char* path) noexcept { return path != nullptr && path[0] == '/'; }

std::string WithSlash(std::string path)
{
    // An empty path becomes "/", the root, so callers rule out empty input first.
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

// The folder that holds "PdfTrimora/", in bytes with a trailing "/"; empty when unknown.
std::string SettingsBase()
{
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); IsAbsolute(config))
        return WithSlash(config);
    const std::string home = HomeFolder();
    if (home.empty())
        return {};
    return WithSlash(home) + ".config/";
}

bool IsFolder(const std::string& path) noexcept
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// For "/a/b/" the loop tries "/a", "/a/b" and then "/a/b/", where EEXIST is expected. Levels that
// already exist keep their mode.
bool MakeFolders(const std::string& folder)
{
    if (folder.empty())
        return false;
    if (IsFolder(folder))
        return true;
    // Each "/" after the first character ends one level; the whole path is the last one.
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string level = folder.substr(0, slash);
        // EEXIST is also what a plain file of that name gives, so it proves no folder; the
        // IsFolder at the end decides.
        if (!level.empty() && ::mkdir(level.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    return IsFolder(folder);
}

}  // namespace

std::u16string GetSettingsFolder(bool createBase)
try {
    const std::string base = SettingsBase();
    if (base.empty())
        return {};
    if (createBase)
        MakeFolders(base);  // a base that cannot be made fails later, at the first write
    return FromFsBytes(base + std::string(kFolderName));
} catch (...) {
    return {};
}

std::u16string GetMachineSettingsFolder()
try {
    std::string first = "/etc/xdg";
    if (const char* dirs = std::getenv("XDG_CONFIG_DIRS"); dirs != nullptr) {
        std::string_view rest = dirs;
        // Takes the first absolute entry: "::etc:/opt/xdg:/srv" skips two empty entries and "etc"
        // and yields "/opt/xdg". When none is absolute, rest runs empty and the default stays.
        while (!rest.empty()) {
            const size_t colon = rest.find(':');
            const std::string_view entry = rest.substr(0, colon);
            if (!entry.empty() && entry.front() == '/') {
                first = entry;
                break;
            }
            rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        }
    }
    return FromFsBytes(WithSlash(first) + std::string(kFolderName));
} catch (...) {
    return {};
}

bool CreatePrivateFolders(const std::u16string& folder)
try {
    std::string bytes;
    // A path that cannot be put into bytes is refused before any folder is made.
    if (!ToFsBytes(folder, bytes))
        return false;
    return MakeFolders(bytes);
} catch (...) {
    return false;
}

}  // namespace plat
