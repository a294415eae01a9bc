#include "platform/trash.h"
#include "platform/fs_bytes.h"
#include "platform/home_folder.h"
#include "platform/percent_encoded.h"
#include "platform/trash_test_hooks.h"
#include "platform/unique_fd.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <utility>

namespace plat {
namespace {

struct FreeDeleter {
    void operator()(char* p) const noexcept { std::free(p); }
};

bool IsUnder(const std::string& path, const std::string& folder)
{
    if (folder == "/")
        return true;
    return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == '/');
}

// Mount points in /proc/self/mountinfo write space, tab, newline and backslash as \ooo.
std::string UnescapeMountField(std::string_view field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const auto digit = [](char c) { return c >= '0' && c <= '7'; };
            if (digit(field[i + 1]) && digit(field[i + 2]) && digit(field[i + 3])) {
                out +=
                    static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// The longest mount point that holds path; empty when the table cannot be read.
std::string MountTopFromMountInfo(const std::string& path)
{
    std::ifstream table("/proc/self/mountinfo");
    std::string best;
    std::string line;
    while (std::getline(table, line)) {
        // id parent major:minor root mount-point ...
        size_t start = 0;
        std::string_view field;
        for (int index = 0; index <= 4; ++index) {
            const size_t end = line.find(' ', start);
            if (end == std::string::npos) {
                field = {};
                break;
            }
            field = std::string_view(line).substr(start, end - start);
            start = end + 1;
        }
        if (field.empty())
            continue;
        std::string mountPoint = UnescapeMountField(field);
        if (IsUnder(path, mountPoint) && mountPoint.size() > best.size())
            best = std::move(mountPoint);
    }
    return best;
}

// Without the mount table: the highest folder above path still on path's device.
std::string MountTopByDevice(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return "/";
    std::string current = path;
    while (current != "/") {
        const std::string parent = FolderOf(current);
        struct stat parentInfo;
        if (::stat(parent.c_str(), &parentInfo) != 0 || parentInfo.st_dev != st.st_dev)
            break;
        current = parent;
    }
    return current;
}

std::string MountTopOf(const std::string& path)
{
    if (const MountPointLookup lookup = MountPointLookupForTests())
        return lookup(path);
    std::string top = MountTopFromMountInfo(path);
    return top.empty() ? MountTopByDevice(path) : top;
}

// The entry to trash, with its folder resolved so that the recorded path is absolute and
// the mount look-up sees real folders.
struct Entry {
    std::string folder;  // absolute, links resolved
    std::string name;  // the last component, as given
    std::string absolute;  // folder + "/" + name
    dev_t folderDevice = 0;
};

FsError ResolveEntry(std::u16string_view path, Entry& entry)
{
    std::string bytes;
    if (const FsError error = PathToFs(path, bytes); error != FsError::Ok)
        return error;
    while (bytes.size() > 1 && bytes.back() == '/')
        bytes.pop_back();
    const size_t slash = bytes.rfind('/');
    entry.name = slash == std::string::npos ? bytes : bytes.substr(slash + 1);
    if (entry.name.empty() || entry.name == "." || entry.name == "..")
        return FsError::Other;
    const std::unique_ptr<char, FreeDeleter> real(::realpath(FolderOf(bytes).c_str(), nullptr));
    if (!real)
        return LastFsError();
    entry.folder = real.get();
    entry.absolute = JoinPath(entry.folder, entry.name);
    if (entry.absolute.size() >= PATH_MAX)
        return FsError::TooLong;
    struct stat st;
    if (::lstat(entry.absolute.c_str(), &st) != 0 || ::stat(entry.folder.c_str(), &st) != 0)
        return LastFsError();
    entry.folderDevice = st.st_dev;
    return FsError::Ok;
}

std::string DataHome()
{
    // Relative values are to be ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/')
        return xdg;
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : JoinPath(home, ".local/share");
}

// The deepest entry that exists on the way down to path (it may be something other than a
// folder, which makes path impossible to create).
std::string DeepestExisting(std::string path)
{
    for (;;) {
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0)
            return path;
        if ((errno != ENOENT && errno != ENOTDIR) || path == "/")
            return {};
        path = FolderOf(path);
    }
}

bool OnSameMount(const std::string& existing, const Entry& entry)
{
    struct stat st;
    if (::stat(existing.c_str(), &st) != 0 || st.st_dev != entry.folderDevice)
        return false;
    const std::unique_ptr<char, FreeDeleter> real(::realpath(existing.c_str(), nullptr));
    if (!real)
        return false;
    return MountTopOf(real.get()) == MountTopOf(entry.folder);
}

// mkdir -p with mode 0700 for every folder made.
bool MakeFolders(const std::string& path, int depth = 0)
{
    if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST)
        return true;
    if (errno != ENOENT || path == "/" || depth > 64)
        return false;
    return MakeFolders(FolderOf(path), depth + 1) && (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST);
}

UniqueFd OpenOrMakeFolder(int parent, const char* name)
{
    if (::mkdirat(parent, name, 0700) != 0 && errno != EEXIST)
        return UniqueFd();
    return UniqueFd(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

struct TrashFolders {
    UniqueFd files;
    UniqueFd info;
};

// Opens trash/files and trash/info, making what is missing. The trash itself must be a real
// folder (not a link) on the entry's device and, for the trashes at a mount's top, our own.
bool OpenTrash(const std::string& trash, const Entry& entry, bool mustOwn, TrashFolders& folders)
{
    UniqueFd root(::open(trash.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (!root || ::fstat(root.get(), &st) != 0 || st.st_dev != entry.folderDevice)
        return false;
    if (mustOwn && st.st_uid != ::getuid())
        return false;
    folders.files = OpenOrMakeFolder(root.get(), "files");
    folders.info = OpenOrMakeFolder(root.get(), "info");
    return folders.files && folders.info;
}

// Characters that stay as they are in the recorded path; every other byte is %XX.
bool KeptInUri(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '/':
    case '-':
    case '_':
    case '.':
    case '~':
    case '!':
    case '*':
    case '\'':
    case '(':
    case ')': return true;
    default: return false;
    }
}

std::string LocalTimestamp()
{
    const time_t now = ::time(nullptr);
    struct tm local;
    char text[32];
    if (!::localtime_r(&now, &local) || ::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local) == 0)
        return {};
    return text;
}

std::string InfoText(const Entry& entry)
{
    return "[Trash Info]\nPath=" + PercentEncoded(entry.absolute, KeptInUri) + "\nDeletionDate=" + LocalTimestamp() +
           "\n";
}

constexpr size_t kMaxBaseName = 200;  // leaves room for " N" and ".trashinfo" within NAME_MAX
constexpr int kNumberedNames = 1000;
constexpr int kRandomNames = 16;

// The entry's name, shortened (on a UTF-8 character boundary) when a trash name could not hold it.
std::string BaseName(const std::string& name)
{
    if (name.size() <= kMaxBaseName)
        return name;
    size_t cut = kMaxBaseName;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    return name.substr(0, cut);
}

// "report.pdf", then "report 2.pdf", "report 3.pdf" …, then random suffixes.
bool CandidateName(const std::string& base, int attempt, std::string& name)
{
    if (attempt == 1) {
        name = base;
        return true;
    }
    size_t dot = base.rfind('.');
    if (dot == std::string::npos || dot == 0)
        dot = base.size();
    std::string tag;
    if (attempt <= kNumberedNames) {
        tag = std::to_string(attempt);
    } else {
        if (!RandomHex(4, tag))
            return false;
    }
    name = base.substr(0, dot) + " " + tag + base.substr(dot);
    return true;
}

int RenameNoReplaceAt(const char* from, int toFolder, const char* to)
{
    if (RenameAtNoReplace(AT_FDCWD, from, toFolder, to) == 0)
        return 0;
    if (!IsUnsupportedRenameFlag(errno))
        return -1;
    // No no-replace rename on this file system: the info file already reserves the name.
    struct stat st;
    if (::fstatat(toFolder, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    if (errno != ENOENT)
        return -1;
    return ::renameat(AT_FDCWD, from, toFolder, to);
}

// Reserves a free NAME with an exclusive info/NAME.trashinfo, then renames the entry to
// files/NAME; the info file goes again when the rename fails.
FsError PutIntoTrash(const Entry& entry, const TrashFolders& trash)
{
    const std::string base = BaseName(entry.name);
    const std::string info = InfoText(entry);
    std::string name;
    for (int attempt = 1; attempt <= kNumberedNames + kRandomNames; ++attempt) {
        if (!CandidateName(base, attempt, name))
            return FsError::Other;
        struct stat st;
        if (::fstatat(trash.files.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            continue;  // taken by an entry whose info is missing
        if (errno != ENOENT)
            return LastFsError();
        const std::string infoName = name + ".trashinfo";
        UniqueFd infoFile(
            ::openat(trash.info.get(), infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!infoFile) {
            if (errno == EEXIST)
                continue;
            return LastFsError();
        }
        if (!WriteAll(infoFile.get(), info) || !infoFile.Close()) {
            const FsError error = LastFsError();
            ::unlinkat(trash.info.get(), infoName.c_str(), 0);
            return error;
        }
        if (RenameNoReplaceAt(entry.absolute.c_str(), trash.files.get(), name.c_str()) == 0)
            return FsError::Ok;
        const int error = errno;
        ::unlinkat(trash.info.get(), infoName.c_str(), 0);
        if (error != EEXIST)
            return FsErrorFromErrno(error);
    }
    return FsError::Exists;
}

FsError TryTrash(const std::string& trash, const Entry& entry, bool mustOwn)
{
    TrashFolders folders;
    if (!OpenTrash(trash, entry, mustOwn, folders))
        return FsError::Other;
    return PutIntoTrash(entry, folders);
}

FsError TryHomeTrash(const std::string& trash, const Entry& entry)
{
    if (!MakeFolders(trash))
        return FsError::Other;
    return TryTrash(trash, entry, false);
}

// The trashes at the top of the entry's mount: the shared $top/.Trash/$uid when $top/.Trash is
// a sticky folder (not a link), else (or when that fails) $top/.Trash-$uid.
FsError TryTopTrashes(const Entry& entry)
{
    const std::string top = MountTopOf(entry.folder);
    struct stat st;
    if (top.empty() || top.front() != '/' || ::lstat(top.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return FsError::Other;
    const std::string uid = std::to_string(::getuid());
    FsError result = FsError::Other;

    const std::string shared = JoinPath(top, ".Trash");
    if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0) {
        const std::string mine = JoinPath(shared, uid);
        if (::mkdir(mine.c_str(), 0700) == 0 || errno == EEXIST) {
            result = TryTrash(mine, entry, true);
            if (result == FsError::Ok)
                return result;
        }
    }

    const std::string own = JoinPath(top, ".Trash-" + uid);
    if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST)
        return result;
    return TryTrash(own, entry, true);
}

}  // namespace

FsError MoveToTrash(std::u16string_view path)
try {
    Entry entry;
    if (const FsError error = ResolveEntry(path, entry); error != FsError::Ok)
        return error;
    if (const std::string dataHome = DataHome(); !dataHome.empty()) {
        const std::string homeTrash = JoinPath(dataHome, "Trash");
        const std::string existing = DeepestExisting(homeTrash);
        // A file on the home trash's mount goes there or nowhere.
        if (!existing.empty() && OnSameMount(existing, entry))
            return TryHomeTrash(homeTrash, entry);
    }
    return TryTopTrashes(entry);
} catch (...) {
    return FsError::Other;
}

}  // namespace plat
