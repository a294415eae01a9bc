/*
 * Carries out file and folder operations on UTF-16 paths through POSIX calls and reports failures
 * as FsError. A path is first turned into kernel bytes by PathToFs; the system calls follow, and
 * LastFsError maps errno right after one fails. Copies go through ReplaceAtomically, while a move
 * or a placed result tries a rename first and copies only between file systems. Removing a tree
 * works relative to open folder descriptors and compares inodes on the way. The functions share no
 * state of their own, so another process may change an entry between two calls, and several checks
 * exist for that.
 */
#include "platform/fs.h"

#include "platform/atomic_replace.h"
#include "platform/case_fold.h"
#include "platform/fs_bytes.h"
#include "platform/path_components.h"
#include "platform/temp_entry.h"
#include "platform/unique_fd.h"
#include "platform/utf.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace plat {
namespace {

// closedir also closes the descriptor that fdopendir took over, so a UniqueDir must be that
// descriptor's only owner.
struct DirCloser {
    void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

FileKind KindOfMode(mode_t mode) noexcept
{
    if (S_ISREG(mode))
        return FileKind::File;
    if (S_ISDIR(mode))
        return FileKind::Directory;
    if (S_ISLNK(mode))
        return FileKind::Link;
    return FileKind::Other;
}

// Windows' read-only attribute: no write bit for anyone.
bool IsReadOnlyMode(mode_t mode) noexcept { return (mode & 0222) == 0; }

// Inode numbers are unique only within one device, so both fields must match before two entries
// count as one file.
bool SameInode(const struct stat& a, const struct stat& b) noexcept
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

FsError CreateTempEntry(std::u16string_view folder, bool directory, std::u16string& path)
{
    path.clear();
    if (directory) {
        TempFolder created;
        if (const FsError error = created.Create(folder); error != FsError::Ok)
            return error;
        // The path is copied out before Release, so if the assignment throws, created still holds
        // the entry.
        path = created.Path();
        created.Release();
        return FsError::Ok;
    }
    TempFile created;
    if (const FsError error = created.Create(folder); error != FsError::Ok)
        return error;
    // The caller receives only a path, so the descriptor is closed here, and a failed close is
    // reported before the entry is handed over.
    if (const FsError error = created.CloseDescriptor(); error != FsError::Ok)
        return error;
    path = created.Path();
    created.Release();
    return FsError::Ok;
}

// Copies every byte from in to out (both at offset 0), in the kernel where it can.
FsError CopyBytes(int in, int out, int64_t expected)
{
    int64_t copied = 0;
    bool inKernel = true;
    while (inKernel) {
        // Null offsets make the kernel use and advance both descriptors' own positions. That is
        // what lets the read loop below pick up exactly where this one stops.
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t{1} << 30, 0);
        if (n > 0) {
            copied += n;
            continue;
        }
        // Zero counts as the end only once the expected size is reached. With expected 10 and 4
        // bytes copied, a zero falls through to plain reads, which continue at offset 4 and decide
        // where the file really ends.
        if (n == 0 && copied >= expected)
            return FsError::Ok;
        if (n < 0 && errno == EINTR)
            continue;
        // These errors mean the kernel cannot copy between this pair of files, so the slower loop
        // gets a try. Others, such as ENOSPC or EIO, would fail there as well and are returned at
        // once.
        if (n < 0 && errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EBADF &&
            errno != EPERM)
            return LastFsError();
        inKernel = false;  // continue from the current offsets with plain reads and writes
    }
    std::vector<char> buffer(size_t{1} << 18);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n == 0)
            return FsError::Ok;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return LastFsError();
        }
        if (!WriteAll(out, std::string_view(buffer.data(), static_cast<size_t>(n))))
            return LastFsError();
    }
}

// Bytes and times of source into out; the commit gives the mode and flushes.
FsError CopyContents(int in, const struct stat& source, int out)
{
    if (const FsError error = CopyBytes(in, out, source.st_size); error != FsError::Ok)
        return error;
    // The times are set after the bytes because each write would move the modification time again.
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    if (::futimens(out, times) != 0)
        return LastFsError();
    return FsError::Ok;
}

// Puts a complete copy of the open source (its mode and times too) at target atomically, over
// an existing file only with replace.
FsError ReplaceWithCopy(int in, const struct stat& source, const std::string& target, bool replace)
{
    // The mask keeps the nine permission bits and drops set-user-ID, set-group-ID and sticky:
    // 04755 becomes 0755.
    return ReplaceAtomically(target, source.st_mode & 0777, replace, nullptr,
                             [&](int out) { return CopyContents(in, source, out); });
}

// Completes a move between file systems: a finished, flushed copy first, then the source goes.
FsError MoveAcrossDevices(const std::string& source, const struct stat& sourceInfo, const std::string& target,
                          bool replace)
{
    // Folders, links and devices are not copied; the caller gets the same CrossDevice that rename
    // met, and nothing has been changed.
    if (!S_ISREG(sourceInfo.st_mode))
        return FsError::CrossDevice;
    UniqueFd in(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!in)
        return LastFsError();
    struct stat st;
    if (::fstat(in.get(), &st) != 0)
        return LastFsError();
    // sourceInfo came from an lstat of the path before the open. If the inode differs, another
    // file now has that name, and going on would copy one file on the strength of checks made on
    // the other.
    if (!SameInode(st, sourceInfo))
        return FsError::Other;  // replaced while we looked

    // A copy that cannot finish (a kill, a full disk) never stands under target's name.
    if (const FsError error = ReplaceWithCopy(in.get(), st, target, replace); error != FsError::Ok)
        return error;
    // A source that cannot be removed stays beside its complete copy, and the failure is
    // reported.
    if (::unlink(source.c_str()) != 0)
        return LastFsError();
    return FsError::Ok;
}

// Folds unit by unit, so the result has as many units as the name. It serves only as a sort key in
// ListDirectory, never as a name to open.
std::u16string FoldName(std::u16string_view name)
{
    std::u16string folded(name);
    for (char16_t& unit : folded)
        unit = UpperCaseUnit(unit);
    return folded;
}

// Takes the kind from d_type without a system call where the file system fills it in, and asks
// fstatat only for DT_UNKNOWN. A failed query gives Other; RemoveFilesIn copes with that, since
// unlinking a folder then answers EISDIR.
FileKind KindOfEntry(int dirFd, const dirent& entry)
{
    switch (entry.d_type) {
    case DT_REG: return FileKind::File;
    case DT_DIR: return FileKind::Directory;
    case DT_LNK: return FileKind::Link;
    case DT_UNKNOWN: break;
    default: return FileKind::Other;
    }
    struct stat st;
    if (::fstatat(dirFd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return FileKind::Other;
    return KindOfMode(st.st_mode);
}

// Reads the names in an open folder (not "." and ".."), each with its kind.
FsError ReadNames(int dirFd, std::vector<std::pair<std::string, FileKind>>& names)
{
    // Opening "." gives a separate descriptor with its own read position, so listing neither moves
    // dirFd nor closes it when the stream goes.
    UniqueFd readFd(::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!readFd)
        return LastFsError();
    UniqueDir dir(::fdopendir(readFd.get()));
    if (!dir)
        return LastFsError();
    readFd.release();  // owned by dir now
    for (;;) {
        // readdir returns null both at the end and on failure, and only errno tells them apart. It
        // is cleared on each round because KindOfEntry may have left a value in it.
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0)
                return LastFsError();
            return FsError::Ok;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        names.emplace_back(std::string(name), KindOfEntry(dirFd, *entry));
    }
}

// With O_DIRECTORY and O_NOFOLLOW together, a link or plain file under the name makes the open
// fail with ENOTDIR or ELOOP, which RemoveContents takes as the sign to unlink it instead.
constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// A folder on the way down while a tree is removed: which one it is, its name in its parent,
// and its sub-folders still to empty.
struct FolderBeingEmptied {
    // Device and inode are recorded on the way down and compared when ".." is opened on the way
    // back, because the parent's descriptor is no longer held by then.
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;
    std::vector<std::string> folders;
};

// Removes everything in the open folder but its sub-folders, whose names it collects.
FsError RemoveFilesIn(int dirFd, std::vector<std::string>& folders)
{
    std::vector<std::pair<std::string, FileKind>> names;
    if (const FsError error = ReadNames(dirFd, names); error != FsError::Ok)
        return error;
    for (auto& [name, kind] : names) {
        if (kind == FileKind::Directory) {
            folders.push_back(std::move(name));
            continue;
        }
        // ENOENT counts as success: the entry was listed, but something else has removed it since,
        // which is the state wanted.
        if (::unlinkat(dirFd, name.c_str(), 0) == 0 || errno == ENOENT)
            continue;
        if (errno != EISDIR)
            return LastFsError();
        folders.push_back(std::move(name));  // a folder now
    }
    return FsError::Ok;
}

// Records the identity of the open folder and then removes its files at once, so what remains in
// folder.folders is just the sub-folders RemoveContents has yet to enter.
FsError BeginFolder(int dirFd, std::string name, FolderBeingEmptied& folder)
{
    struct stat st;
    if (::fstat(dirFd, &st) != 0)
        return LastFsError();
    folder.device = st.st_dev;
    folder.inode = st.st_ino;
    folder.name = std::move(name);
    return RemoveFilesIn(dirFd, folder.folders);
}

// Empties the open folder depth-first with one folder open at a time, whatever the depth: the
// way down opens each sub-folder relative to its parent with O_NOFOLLOW, so a link (or a folder
// swapped for one) is removed as a link, never entered; the way back up opens "..", which must
// be the folder it came from (one moved meanwhile stops the removal rather than lead elsewhere).
FsError RemoveContents(int dirFd)
{
    UniqueFd current(::openat(dirFd, ".", kFolderOpenFlags));
    if (!current)
        return LastFsError();
    // path is the stack from the starting folder down to current; its last element always
    // describes the folder current has open. The first element has an empty name, since the
    // starting folder is not removed here but by the caller.
    std::vector<FolderBeingEmptied> path(1);
    if (const FsError error = BeginFolder(current.get(), std::string(), path.back()); error != FsError::Ok)
        return error;
    // For a folder holding a, which holds b: the stack grows to 3, b is empty, so the walk steps
    // up to a and removes b, then steps up again and removes a. The loop ends with one element
    // left and no sub-folders in it.
    while (!path.back().folders.empty() || path.size() > 1) {
        if (!path.back().folders.empty()) {
            std::string name = std::move(path.back().folders.back());
            // The name leaves the list before the folder is opened, so each listed name is tried
            // once and a vanished one cannot keep the loop going.
            path.back().folders.pop_back();
            UniqueFd child(::openat(current.get(), name.c_str(), kFolderOpenFlags));
            if (!child) {
                if (errno == ENOENT)
                    continue;
                if (errno != ENOTDIR && errno != ELOOP)
                    return LastFsError();
                if (::unlinkat(current.get(), name.c_str(), 0) != 0 && errno != ENOENT)
                    return LastFsError();  // no longer a folder: removed as what it is now
                continue;
            }
            FolderBeingEmptied next;
            if (const FsError error = BeginFolder(child.get(), std::move(name), next); error != FsError::Ok)
                return error;
            // The push and the change of current belong together: later names are resolved against
            // current, and the step up relies on path describing it.
            path.push_back(std::move(next));
            current = std::move(child);
            continue;
        }
        UniqueFd parent(::openat(current.get(), "..", kFolderOpenFlags));
        struct stat st;
        if (!parent || ::fstat(parent.get(), &st) != 0)
            return LastFsError();
        // The loop condition guarantees at least two elements here, because a lone element with no
        // sub-folders ends the loop.
        const FolderBeingEmptied& above = path[path.size() - 2];
        if (st.st_dev != above.device || st.st_ino != above.inode)
            return FsError::Other;  // moved while it was emptied
        current = std::move(parent);
        // The name is relative to the parent, so current must already be the parent when unlinkat
        // runs. It is moved out first because pop_back destroys the element that holds it.
        const std::string emptied = std::move(path.back().name);
        path.pop_back();
        if (::unlinkat(current.get(), emptied.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
            return LastFsError();
    }
    return FsError::Ok;
}

// The path's bytes for the kernel and the entry's status (of a link itself unless followLinks).
FsError StatPath(std::u16string_view path, bool followLinks, std::string& bytes, struct stat& st)
{
    if (const FsError error = PathToFs(path, bytes); error != FsError::Ok)
        return error;
    if ((followLinks ? ::stat(bytes.c_str(), &st) : ::lstat(bytes.c_str(), &st)) != 0)
        return LastFsError();
    return FsError::Ok;
}

// The regular file a copy reads, opened, and the target's bytes. Other when both name the same
// path or the target names a folder by its trailing "/".
struct CopySource {
    std::string from;
    std::string to;
    UniqueFd fd;
    struct stat info {};

    FsError Open(std::u16string_view source, std::u16string_view target)
    {
        if (const FsError error = PathToFs(source, from); error != FsError::Ok)
            return error;
        if (const FsError error = PathToFs(target, to); error != FsError::Ok)
            return error;
        // PathToFs refuses an empty path with NotFound, so back() has a character to read. The
        // comparison catches the same path before anything is opened; hard links and other routes
        // to one file are left to the inode checks in the callers.
        if (to.back() == '/' || LexicallyNormalPath(from) == LexicallyNormalPath(to))
            return FsError::Other;
        // Links are followed here, so info describes the file that will be read, not a link to it.
        // Taking it from the descriptor keeps it true even if the name is reused later.
        fd.reset(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd)
            return LastFsError();
        if (::fstat(fd.get(), &info) != 0)
            return LastFsError();
        return S_ISREG(info.st_mode) ? FsError::Ok : FsError::Other;
    }
};

// Whether something may be put at target: Exists without replace, AccessDenied for a folder or
// a read-only file, Other when target is the result itself.
FsError CheckTarget(const std::string& target, const struct stat& result, bool replace)
{
    struct stat existing;
    // lstat looks at the entry standing under the name, so a link at target is judged as a link,
    // not by the file it leads to. With replace it passes the folder and read-only tests.
    if (::lstat(target.c_str(), &existing) == 0) {
        if (SameInode(existing, result))
            return FsError::Other;
        if (!replace)
            return FsError::Exists;
        if (S_ISDIR(existing.st_mode) || (S_ISREG(existing.st_mode) && IsReadOnlyMode(existing.st_mode)))
            return FsError::AccessDenied;
    } else if (errno != ENOENT) {
        return LastFsError();
    }
    return FsError::Ok;
}

// The permission bits of the original a result stands for; 0600 when it cannot be read.
mode_t ModeFrom(std::u16string_view modeSource)
{
    std::string bytes;
    struct stat st;
    // stat follows links, so a link as modeSource yields the permissions of its file. An empty
    // modeSource skips the lookup and gets 0600, readable and writable by the owner alone.
    if (!modeSource.empty() && PathToFs(modeSource, bytes) == FsError::Ok && ::stat(bytes.c_str(), &st) == 0)
        return st.st_mode & 0777;
    return 0600;
}

// Copies the open file's bytes into place as a new file with mode (never replacing without
// replace).
FsError CopyIntoPlace(int in, int64_t size, const std::string& target, bool replace, mode_t mode,
                      const FileIdentity* expected)
{
    return ReplaceAtomically(target, mode, replace, expected, [&](int out) {
        // The descriptor is shared with the caller, so the copy rewinds it to begin at the first
        // byte wherever the position stands. CopyBytes itself starts from the current position.
        if (::lseek(in, 0, SEEK_SET) != 0)
            return LastFsError();
        return CopyBytes(in, out, size);
    });
}

}  // namespace

// Several errno values share one answer: a path running through a plain file (ENOTDIR) reads as
// NotFound, and a folder that is not empty reads as Exists. Values not listed become Other.
FsError FsErrorFromErrno(int error) noexcept
{
    switch (error) {
    case 0: return FsError::Ok;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY: return FsError::AccessDenied;
    case ENOENT:
    case ENOTDIR: return FsError::NotFound;
    case EEXIST:
    case ENOTEMPTY: return FsError::Exists;
    case EXDEV: return FsError::CrossDevice;
    case ENAMETOOLONG: return FsError::TooLong;
    default: return FsError::Other;
    }
}

// Must be called before another call can overwrite errno. An errno of 0 becomes Other, so a caller
// that has seen a failure never returns Ok by accident.
FsError LastFsError() noexcept
{
    const FsError error = FsErrorFromErrno(errno);
    return error == FsError::Ok ? FsError::Other : error;
}

// On failure out is left empty, so half-converted bytes never reach a system call. An empty path
// is NotFound, the answer the kernel gives for one too.
FsError PathToFs(std::u16string_view path, std::string& out)
try {
    out.clear();
    if (path.empty())
        return FsError::NotFound;
    if (!ToFsBytes(path, out)) {
        out.clear();
        return FsError::Other;
    }
    // Linux sets PATH_MAX to 4096, so 4095 bytes pass and 4096 are refused. The length is measured
    // in converted bytes, not UTF-16 units.
    if (out.size() >= PATH_MAX) {  // PATH_MAX counts the terminating NUL
        out.clear();
        return FsError::TooLong;
    }
    return FsError::Ok;
} catch (...) {
    out.clear();
    return FsError::Other;
}

FsError Stat(std::u16string_view path, FileInfo& info, bool followLinks)
try {
    // info is reset before anything can fail, so an error never leaves the values of an earlier
    // path in it.
    info = FileInfo{};
    std::string bytes;
    struct stat st;
    if (const FsError error = StatPath(path, followLinks, bytes, st); error != FsError::Ok)
        return error;
    info.size = static_cast<int64_t>(st.st_size);
    info.kind = KindOfMode(st.st_mode);
    info.readOnly = IsReadOnlyMode(st.st_mode);
    info.device = static_cast<uint64_t>(st.st_dev);
    info.inode = static_cast<uint64_t>(st.st_ino);
    // Seconds and nanoseconds join into one number: 2 s and 5 ns give 2000000005. The cast comes
    // first so that the multiplication is done in 64 bits.
    info.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    return FsError::Ok;
} catch (...) {
    return FsError::Other;
}

// Looks at the entry itself, so a link whose file is missing still exists.
bool EntryExists(std::u16string_view path)
{
    FileInfo info;
    return !path.empty() && Stat(path, info, false) == FsError::Ok;
}

// This is not the negation of EntryExists: when the lookup fails for another reason, such as a
// folder that may not be searched, both return false. The empty path is excluded because Stat
// would report it as NotFound.
bool IsGone(std::u16string_view path)
{
    FileInfo info;
    return !path.empty() && Stat(path, info, false) == FsError::NotFound;
}

FileIdentity IdentityOfStat(const struct ::stat& st) noexcept
{
    FileIdentity identity;
    identity.device = static_cast<uint64_t>(st.st_dev);
    identity.inode = static_cast<uint64_t>(st.st_ino);
    identity.size = static_cast<int64_t>(st.st_size);
    identity.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    // The change time makes the identity stricter: a file's modification time can be set back with
    // futimens, but doing so moves its change time.
    identity.changedNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    return identity;
}

// Follows links, unlike EntryExists, so the identity is that of the file behind a link.
FsError IdentityOf(std::u16string_view path, FileIdentity& identity)
try {
    identity = FileIdentity{};
    std::string bytes;
    struct stat st;
    if (const FsError error = StatPath(path, true, bytes, st); error != FsError::Ok)
        return error;
    identity = IdentityOfStat(st);
    return FsError::Ok;
} catch (...) {
    return FsError::Other;
}

FsError CheckNameFits(std::u16string_view path)
try {
    std::string bytes;
    if (const FsError error = PathToFs(path, bytes); error != FsError::Ok)
        return error;
    const size_t slash = bytes.rfind('/');
    // Only the last component counts, in bytes: "/a/bcd" has 6 with the last slash at 2, so 6 - 2
    // - 1 = 3. Without a slash the whole path is the name.
    const size_t nameLength = slash == std::string::npos ? bytes.size() : bytes.size() - slash - 1;
    long limit = ::pathconf(FolderOf(bytes).c_str(), _PC_NAME_MAX);
    // pathconf returns -1 both on failure, as when the folder is missing, and when there is no
    // limit. NAME_MAX then serves for the comparison.
    if (limit <= 0)
        limit = NAME_MAX;
    return nameLength > static_cast<size_t>(limit) ? FsError::TooLong : FsError::Ok;
} catch (...) {
    return FsError::Other;
}

bool IsSameFile(std::u16string_view a, std::u16string_view b)
try {
    std::string first;
    std::string second;
    if (PathToFs(a, first) != FsError::Ok || PathToFs(b, second) != FsError::Ok)
        return false;
    // Matching paths count as the same file even when nothing exists there. Only differing ones
    // need the inodes, which also find hard links and links, and there both files must exist.
    if (LexicallyNormalPath(first) == LexicallyNormalPath(second))
        return true;
    struct stat stFirst;
    struct stat stSecond;
    return ::stat(first.c_str(), &stFirst) == 0 && ::stat(second.c_str(), &stSecond) == 0 &&
           SameInode(stFirst, stSecond);
} catch (...) {
    return false;
}

FsError ListDirectory(std::u16string_view folder, std::vector<DirEntry>& entries)
try {
    entries.clear();
    std::string bytes;
    if (const FsError error = PathToFs(folder, bytes); error != FsError::Ok)
        return error;
    UniqueFd dirFd(::open(bytes.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dirFd)
        return LastFsError();
    std::vector<std::pair<std::string, FileKind>> names;
    if (const FsError error = ReadNames(dirFd.get(), names); error != FsError::Ok)
        return error;

    // The folded key is computed once per name and kept beside its entry, so the sort does not
    // fold names again at every comparison.
    struct Keyed {
        std::u16string fold;
        DirEntry entry;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(names.size());
    for (auto& [name, kind] : names) {
        DirEntry entry{FromFsBytes(name), kind};
        std::u16string fold = FoldName(entry.name);
        keyed.push_back(Keyed{std::move(fold), std::move(entry)});
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& x, const Keyed& y) {
        if (x.fold != y.fold)
            return x.fold < y.fold;
        // Names that differ only in case have equal keys, so the original units decide: "A" (0x41)
        // comes before "a" (0x61). This keeps the order the same from one listing to the next,
        // whatever order readdir gives.
        return x.entry.name < y.entry.name;
    });
    entries.reserve(keyed.size());
    for (Keyed& item : keyed)
        entries.push_back(std::move(item.entry));
    return FsError::Ok;
} catch (...) {
    entries.clear();
    return FsError::Other;
}

std::u16string GetTempDir()
try {
    // The length limit leaves room for a slash and the terminating NUL, so the folder returned
    // still passes the PATH_MAX check in PathToFs. A value that fails any test leaves "/tmp" in
    // place.
    const char* fromEnv = std::getenv("TMPDIR");
    std::string folder = "/tmp";
    struct stat st;
    // Only an absolute folder: a relative one would depend on the working directory.
    if (fromEnv && fromEnv[0] == '/' && std::strlen(fromEnv) < PATH_MAX - 1 && ::stat(fromEnv, &st) == 0 &&
        S_ISDIR(st.st_mode))
        folder = fromEnv;
    if (folder.back() != '/')
        folder += '/';
    return FromFsBytes(folder);
} catch (...) {
    return {};
}

FsError CreateDirectory(std::u16string_view path)
try {
    std::string bytes;
    if (const FsError error = PathToFs(path, bytes); error != FsError::Ok)
        return error;
    // The umask trims 0777. Parents are not created: a missing one gives NotFound, and an entry
    // already under the name gives Exists.
    if (::mkdir(bytes.c_str(), 0777) != 0)
        return LastFsError();
    return FsError::Ok;
} catch (...) {
    return FsError::Other;
}

FsError RemoveEmptyFolder(std::u16string_view path)
try {
    std::string bytes;
    if (const FsError error = PathToFs(path, bytes); error != FsError::Ok)
        return error;
    // rmdir does the checking: a folder with content is refused and reported as Exists, and a link
    // or file gives ENOTDIR, reported as NotFound.
    if (::rmdir(bytes.c_str()) != 0)
        return LastFsError();
    return FsError::Ok;
} catch (...) {
    return FsError::Other;
}

FsError CreateTempFile(std::u16string_view folder, std::u16string& path)
try {
    return CreateTempEntry(folder, false, path);
} catch (...) {
    return FsError::Other;
}

FsError CreateTempFolder(std::u16string_view folder, std::u16string& path)
try {
    return CreateTempEntry(folder, true, path);
} catch (...) {
    return FsError::Other;
}

FsError CopyFile(std::u16string_view source, std::u16string_view target)
try {
    CopySource copy;
    if (const FsError error = copy.Open(source, target); error != FsError::Ok)
        return error;
    const std::string& to = copy.to;
    const struct stat& st = copy.info;
    const int in = copy.fd.get();

    // The target as it would be opened (through links): never the source itself.
    struct stat existing;
    // Needed besides the path comparison in Open, because a link or second hard link can lead to
    // the source under a different path.
    if (::stat(to.c_str(), &existing) == 0) {
        if (SameInode(existing, st))
            return FsError::Other;
        if (S_ISDIR(existing.st_mode) || IsReadOnlyMode(existing.st_mode))
            return FsError::AccessDenied;
    } else if (errno != ENOENT) {
        return LastFsError();
    }
    return ReplaceWithCopy(in, st, to, true);
} catch (...) {
    return FsError::Other;
}

// Leaves result where it is. Unlike CopyFile, it takes the permissions from modeSource rather than
// from the file copied, and does not carry over its times.
FsError PublishFile(std::u16string_view result, std::u16string_view target, bool replace,
                    std::u16string_view modeSource)
try {
    CopySource copy;
    if (const FsError error = copy.Open(result, target); error != FsError::Ok)
        return error;
    if (const FsError error = CheckTarget(copy.to, copy.info, replace); error != FsError::Ok)
        return error;
    return CopyIntoPlace(copy.fd.get(), copy.info.st_size, copy.to, replace, ModeFrom(modeSource), nullptr);
} catch (...) {
    return FsError::Other;
}

FsError PlaceResult(std::u16string_view result, std::u16string_view target, bool replace,
                    std::u16string_view modeSource, const FileIdentity* expected)
try {
    CopySource copy;
    if (const FsError error = copy.Open(result, target); error != FsError::Ok)
        return error;
    if (const FsError error = CheckTarget(copy.to, copy.info, replace); error != FsError::Ok)
        return error;
    const mode_t mode = ModeFrom(modeSource);
    // Only CrossDevice leads on to the copy; any other outcome, success included, is final. The
    // same mode, replace and expected go to both routes, so the conditions do not depend on which
    // file system holds result.
    const FsError renamed = RenameIntoPlace(copy.fd.get(), copy.from, copy.to, mode, replace, expected);
    if (renamed != FsError::CrossDevice)
        return renamed;
    const FsError copied = CopyIntoPlace(copy.fd.get(), copy.info.st_size, copy.to, replace, mode, expected);
    // result is removed only after the copy is in place. The outcome of the unlink is not
    // returned, so Ok speaks for target, not for the disappearance of result.
    if (copied == FsError::Ok)
        ::unlink(copy.from.c_str());
    return copied;
} catch (...) {
    return FsError::Other;
}

FsError MoveFile(std::u16string_view source, std::u16string_view target, bool replace)
try {
    std::string from;
    std::string to;
    if (const FsError error = PathToFs(source, from); error != FsError::Ok)
        return error;
    if (const FsError error = PathToFs(target, to); error != FsError::Ok)
        return error;
    struct stat sourceInfo;
    // lstat, because rename moves a link itself. The same status later lets MoveAcrossDevices turn
    // down anything but a regular file.
    if (::lstat(from.c_str(), &sourceInfo) != 0)
        return LastFsError();
    if (LexicallyNormalPath(from) == LexicallyNormalPath(to))
        return FsError::Other;

    // A failed lstat is not an error here: target is usually just missing, and any real trouble
    // with it comes back from the rename.
    struct stat targetInfo;
    if (::lstat(to.c_str(), &targetInfo) == 0) {
        // rename() between two links of one file does nothing and reports success.
        if (SameInode(sourceInfo, targetInfo))
            return FsError::Other;
        // Without replace, the no-replace rename (or the exclusive copy) answers Exists.
        if (replace && S_ISREG(targetInfo.st_mode) && IsReadOnlyMode(targetInfo.st_mode))
            return FsError::AccessDenied;
    }

    const int result = replace ? ::rename(from.c_str(), to.c_str()) : RenameNoReplace(from.c_str(), to.c_str());
    if (result == 0)
        return FsError::Ok;
    if (errno != EXDEV)
        return LastFsError();
    return MoveAcrossDevices(from, sourceInfo, to, replace);
} catch (...) {
    return FsError::Other;
}

FsError DeleteFile(std::u16string_view path)
try {
    std::string bytes;
    struct stat st;
    if (const FsError error = StatPath(path, false, bytes, st); error != FsError::Ok)
        return error;
    if (S_ISDIR(st.st_mode))
        return FsError::Other;
    // unlink asks for write permission on the folder, not on the file, so a read-only file has to
    // be refused explicitly. Links are exempt, as their own mode bits say nothing about the file
    // behind them.
    if (S_ISREG(st.st_mode) && IsReadOnlyMode(st.st_mode))
        return FsError::AccessDenied;
    if (::unlink(bytes.c_str()) != 0)
        return LastFsError();
    return FsError::Ok;
} catch (...) {
    return FsError::Other;
}

FsError DeleteTree(std::u16string_view path)
try {
    std::string bytes;
    struct stat st;
    if (const FsError error = StatPath(path, false, bytes, st); error != FsError::Ok)
        return error;
    // A link to a folder lands here, since StatPath was told not to follow it: the link goes and
    // the folder behind it stays. Read-only files are not refused, unlike in DeleteFile.
    if (!S_ISDIR(st.st_mode)) {
        if (::unlink(bytes.c_str()) != 0)
            return LastFsError();
        return FsError::Ok;
    }
    UniqueFd dirFd(::open(bytes.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dirFd)
        return LastFsError();
    struct stat opened;
    if (::fstat(dirFd.get(), &opened) != 0)
        return LastFsError();
    // The path is resolved twice, by lstat and by open. Comparing the inodes makes sure the folder
    // about to be emptied is the one that was examined.
    if (!SameInode(opened, st))
        return FsError::Other;  // swapped while we looked
    if (const FsError error = RemoveContents(dirFd.get()); error != FsError::Ok)
        return error;
    dirFd.reset();
    // RemoveContents leaves the top folder itself, which goes last. If something new was created
    // in it meanwhile, rmdir fails and the call reports Exists.
    if (::rmdir(bytes.c_str()) != 0)
        return LastFsError();
    return FsError::Ok;
} catch (...) {
    return FsError::Other;
}

}  // namespace plat
