#include "platform/fs.h"

#include "platform/case_fold.h"
#include "platform/fs_bytes.h"
#include "platform/temp_names.h"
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


struct DirCloser {
    void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

// Removes a file this module created unless Keep() is called.
class CreatedFile {
public:
    CreatedFile() = default;
    CreatedFile(const CreatedFile&) = delete;
    CreatedFile& operator=(const CreatedFile&) = delete;
    ~CreatedFile()
    {
        if (!path_.empty())
            ::unlink(path_.c_str());
    }
    void Own(std::string path) { path_ = std::move(path); }
    const std::string& path() const noexcept { return path_; }
    void Keep() noexcept { path_.clear(); }

private:
    std::string path_;
};

FsError LastError() noexcept { return FsErrorFromErrno(errno); }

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

bool SameInode(const struct stat& a, const struct stat& b) noexcept
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Lexical normal form for comparing paths: no empty or "." components, ".." folded into its
// parent, no trailing separator. Folding ".." across a link may call two different paths
// equal; that only ever makes a destructive operation refuse, never proceed.
std::string NormalisedPath(std::string_view path)
{
    const bool absolute = !path.empty() && path.front() == '/';
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part);
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += '/';
        out += parts[i];
    }
    if (out.empty())
        out = ".";
    return out;
}

constexpr int kTempAttempts = 64;

// Creates a new entry under a fresh temporary name in folder, exclusively: a file (mode 0600,
// opened for writing into fd) or a folder (mode 0700). The modes are set explicitly so that the
// umask cannot widen or narrow them.
FsError CreateExclusive(const std::string& folder, bool directory, std::string& path, UniqueFd* fd)
{
    SweepBeforeFirstTemporary(folder);
    std::string name;
    for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
        if (!NewTempName(name))
            return FsError::Other;
        std::string candidate = JoinPath(folder, name);
        if (candidate.size() >= PATH_MAX)
            return FsError::TooLong;
        if (directory) {
            if (::mkdir(candidate.c_str(), 0700) != 0) {
                if (errno == EEXIST)
                    continue;
                return LastError();
            }
            UniqueFd dirFd(::open(candidate.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!dirFd || ::fchmod(dirFd.get(), 0700) != 0) {
                const FsError error = LastError();
                ::rmdir(candidate.c_str());
                return error;
            }
        } else {
            UniqueFd created(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (!created) {
                if (errno == EEXIST)
                    continue;
                return LastError();
            }
            if (::fchmod(created.get(), 0600) != 0) {
                const FsError error = LastError();
                ::unlink(candidate.c_str());
                return error;
            }
            if (fd)
                *fd = std::move(created);
        }
        path = std::move(candidate);
        return FsError::Ok;
    }
    return FsError::Exists;
}

FsError CreateTempEntry(std::u16string_view folder, bool directory, std::u16string& path)
{
    path.clear();
    if (folder.empty())
        return FsError::Other;
    std::string folderBytes;
    if (const FsError error = PathToFs(folder, folderBytes); error != FsError::Ok)
        return error;
    std::string created;
    UniqueFd fd;
    if (const FsError error = CreateExclusive(folderBytes, directory, created, directory ? nullptr : &fd);
        error != FsError::Ok)
        return error;
    if (!fd.Close()) {
        const FsError error = LastError();
        ::unlink(created.c_str());
        return error;
    }
    path = FromFsBytes(created);
    return FsError::Ok;
}

// Copies every byte from in to out (both at offset 0), in the kernel where it can.
FsError CopyBytes(int in, int out, int64_t expected)
{
    int64_t copied = 0;
    bool inKernel = true;
    while (inKernel) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t{1} << 30, 0);
        if (n > 0) {
            copied += n;
            continue;
        }
        if (n == 0 && copied >= expected)
            return FsError::Ok;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP
            && errno != EBADF && errno != EPERM)
            return LastError();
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
            return LastError();
        }
        if (!WriteAll(out, std::string_view(buffer.data(), static_cast<size_t>(n))))
            return LastError();
    }
}

// Bytes, permission bits and times of source into out, flushed to the disk.
FsError CopyContents(int in, const struct stat& source, int out)
{
    if (const FsError error = CopyBytes(in, out, source.st_size); error != FsError::Ok)
        return error;
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    if (::fchmod(out, source.st_mode & 0777) != 0 || ::futimens(out, times) != 0 || ::fsync(out) != 0)
        return LastError();
    return FsError::Ok;
}

// Writes a complete copy of the open source next to target and renames it over target, so
// that an existing target is replaced only by a finished copy.
FsError ReplaceWithCopy(int in, const struct stat& source, const std::string& target)
{
    CreatedFile temp;
    std::string tempPath;
    UniqueFd out;
    if (const FsError error = CreateExclusive(FolderOf(target), false, tempPath, &out);
        error != FsError::Ok)
        return error;
    temp.Own(tempPath);
    if (const FsError error = CopyContents(in, source, out.get()); error != FsError::Ok)
        return error;
    if (!out.Close())
        return LastError();
    if (::rename(temp.path().c_str(), target.c_str()) != 0)
        return LastError();
    temp.Keep();
    return FsError::Ok;
}

// A rename that never replaces an existing target. File systems without RENAME_NOREPLACE get
// link() and unlink(), which is just as exclusive; a folder there falls back to a check
// followed by rename().
int RenameNoReplace(const char* from, const char* to)
{
    if (RenameAtNoReplace(AT_FDCWD, from, AT_FDCWD, to) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return -1;
    struct stat st;
    if (::lstat(from, &st) != 0)
        return -1;
    if (!S_ISDIR(st.st_mode)) {
        if (::link(from, to) == 0) {
            if (::unlink(from) == 0)
                return 0;
            const int error = errno;
            ::unlink(to);
            errno = error;
            return -1;
        }
        if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK)
            return -1;
    }
    if (::lstat(to, &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    if (errno != ENOENT)
        return -1;
    return ::rename(from, to);
}

// Completes a move between file systems: a finished, flushed copy first, then the source goes.
FsError MoveAcrossDevices(const std::string& source, const struct stat& sourceInfo,
                          const std::string& target, bool replace)
{
    if (!S_ISREG(sourceInfo.st_mode))
        return FsError::CrossDevice;
    UniqueFd in(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!in)
        return LastError();
    struct stat st;
    if (::fstat(in.get(), &st) != 0)
        return LastError();
    if (!SameInode(st, sourceInfo))
        return FsError::Other;  // replaced while we looked

    if (replace) {
        if (const FsError error = ReplaceWithCopy(in.get(), st, target); error != FsError::Ok)
            return error;
    } else {
        UniqueFd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!out)
            return LastError();
        CreatedFile created;
        created.Own(target);
        if (const FsError error = CopyContents(in.get(), st, out.get()); error != FsError::Ok)
            return error;
        if (!out.Close())
            return LastError();
        if (::unlink(source.c_str()) != 0)
            return LastError();  // the copy is removed again; the source stays as it was
        created.Keep();
        return FsError::Ok;
    }
    // Replacing: the old target is already gone; a source that cannot be removed stays
    // beside its complete copy, and the failure is reported.
    if (::unlink(source.c_str()) != 0)
        return LastError();
    return FsError::Ok;
}

std::u16string FoldName(std::u16string_view name)
{
    std::u16string folded(name);
    for (char16_t& unit : folded)
        unit = UpperCaseUnit(unit);
    return folded;
}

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
    UniqueFd readFd(::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!readFd)
        return LastError();
    UniqueDir dir(::fdopendir(readFd.get()));
    if (!dir)
        return LastError();
    readFd.release();  // owned by dir now
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0)
                return LastError();
            return FsError::Ok;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        names.emplace_back(std::string(name), KindOfEntry(dirFd, *entry));
    }
}

constexpr int kMaxTreeDepth = 1024;

// Empties the open folder depth-first. Every sub-folder is opened relative to its parent with
// O_NOFOLLOW, so a link (or a folder swapped for one) is removed as a link, never entered.
FsError RemoveContents(int dirFd, int depth)
{
    if (depth > kMaxTreeDepth)
        return FsError::Other;
    std::vector<std::pair<std::string, FileKind>> names;
    if (const FsError error = ReadNames(dirFd, names); error != FsError::Ok)
        return error;
    for (const auto& [name, kind] : names) {
        if (kind == FileKind::Directory) {
            UniqueFd child(::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (child) {
                if (const FsError error = RemoveContents(child.get(), depth + 1); error != FsError::Ok)
                    return error;
                child.reset();
                if (::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
                    return LastError();
                continue;
            }
            if (errno == ENOENT)
                continue;
            if (errno != ENOTDIR && errno != ELOOP)
                return LastError();
            // No longer a folder: removed below as what it is now.
        }
        if (::unlinkat(dirFd, name.c_str(), 0) != 0 && errno != ENOENT)
            return LastError();
    }
    return FsError::Ok;
}

// The path's bytes for the kernel and the entry's status (of a link itself unless followLinks).
FsError StatPath(std::u16string_view path, bool followLinks, std::string& bytes, struct stat& st)
{
    if (const FsError error = PathToFs(path, bytes); error != FsError::Ok)
        return error;
    if ((followLinks ? ::stat(bytes.c_str(), &st) : ::lstat(bytes.c_str(), &st)) != 0)
        return LastError();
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
        if (to.back() == '/' || NormalisedPath(from) == NormalisedPath(to))
            return FsError::Other;
        fd.reset(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd)
            return LastError();
        if (::fstat(fd.get(), &info) != 0)
            return LastError();
        return S_ISREG(info.st_mode) ? FsError::Ok : FsError::Other;
    }
};

FileIdentity IdentityOfStat(const struct stat& st) noexcept
{
    FileIdentity identity;
    identity.device = static_cast<uint64_t>(st.st_dev);
    identity.inode = static_cast<uint64_t>(st.st_ino);
    identity.size = static_cast<int64_t>(st.st_size);
    identity.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    return identity;
}

// True without an expectation, or when target (through links) is still the expected file.
bool IsStillExpected(const std::string& target, const FileIdentity* expected) noexcept
{
    if (!expected)
        return true;
    struct stat st;
    return ::stat(target.c_str(), &st) == 0 && IdentityOfStat(st) == *expected;
}

// Whether something may be put at target: Exists without replace, AccessDenied for a folder or
// a read-only file, Other when target is the result itself.
FsError CheckTarget(const std::string& target, const struct stat& result, bool replace)
{
    struct stat existing;
    if (::lstat(target.c_str(), &existing) == 0) {
        if (SameInode(existing, result))
            return FsError::Other;
        if (!replace)
            return FsError::Exists;
        if (S_ISDIR(existing.st_mode) || (S_ISREG(existing.st_mode) && IsReadOnlyMode(existing.st_mode)))
            return FsError::AccessDenied;
    } else if (errno != ENOENT) {
        return LastError();
    }
    return FsError::Ok;
}

// The permission bits of the original a result stands for; 0600 when it cannot be read.
mode_t ModeFrom(std::u16string_view modeSource)
{
    std::string bytes;
    struct stat st;
    if (!modeSource.empty() && PathToFs(modeSource, bytes) == FsError::Ok && ::stat(bytes.c_str(), &st) == 0)
        return st.st_mode & 0777;
    return 0600;
}

// Copies the open file's bytes into a new temporary beside target, flushed and with mode, and
// renames it to target (never replacing without replace).
FsError CopyIntoPlace(int in, int64_t size, const std::string& target, bool replace, mode_t mode,
                      const FileIdentity* expected)
{
    CreatedFile temp;
    std::string tempPath;
    UniqueFd out;
    if (const FsError error = CreateExclusive(FolderOf(target), false, tempPath, &out); error != FsError::Ok)
        return error;
    temp.Own(tempPath);
    if (::lseek(in, 0, SEEK_SET) != 0)
        return LastError();
    if (const FsError error = CopyBytes(in, out.get(), size); error != FsError::Ok)
        return error;
    if (::fchmod(out.get(), mode) != 0 || ::fsync(out.get()) != 0)
        return LastError();
    if (!out.Close())
        return LastError();
    if (!IsStillExpected(target, expected))
        return FsError::Changed;
    const int renamed =
        replace ? ::rename(tempPath.c_str(), target.c_str()) : RenameNoReplace(tempPath.c_str(), target.c_str());
    if (renamed != 0)
        return LastError();
    temp.Keep();
    return FsError::Ok;
}

}  // namespace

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

FsError PathToFs(std::u16string_view path, std::string& out)
try {
    out.clear();
    if (path.empty())
        return FsError::NotFound;
    if (!ToFsBytes(path, out)) {
        out.clear();
        return FsError::Other;
    }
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
    info.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    return FsError::Ok;
} catch (...) {
    return FsError::Other;
}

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
    const size_t nameLength = slash == std::string::npos ? bytes.size() : bytes.size() - slash - 1;
    long limit = ::pathconf(FolderOf(bytes).c_str(), _PC_NAME_MAX);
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
    if (NormalisedPath(first) == NormalisedPath(second))
        return true;
    struct stat stFirst;
    struct stat stSecond;
    return ::stat(first.c_str(), &stFirst) == 0 && ::stat(second.c_str(), &stSecond) == 0
           && SameInode(stFirst, stSecond);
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
        return LastError();
    std::vector<std::pair<std::string, FileKind>> names;
    if (const FsError error = ReadNames(dirFd.get(), names); error != FsError::Ok)
        return error;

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
    const char* fromEnv = std::getenv("TMPDIR");
    std::string folder = "/tmp";
    struct stat st;
    // Only an absolute folder: a relative one would depend on the working directory.
    if (fromEnv && fromEnv[0] == '/' && std::strlen(fromEnv) < PATH_MAX - 1 && ::stat(fromEnv, &st) == 0
        && S_ISDIR(st.st_mode))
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
    if (::mkdir(bytes.c_str(), 0777) != 0)
        return LastError();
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
    if (::stat(to.c_str(), &existing) == 0) {
        if (SameInode(existing, st))
            return FsError::Other;
        if (S_ISDIR(existing.st_mode) || IsReadOnlyMode(existing.st_mode))
            return FsError::AccessDenied;
    } else if (errno != ENOENT) {
        return LastError();
    }
    return ReplaceWithCopy(in, st, to);
} catch (...) {
    return FsError::Other;
}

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
    if (::fchmod(copy.fd.get(), mode) != 0 || ::fsync(copy.fd.get()) != 0)
        return LastError();
    if (!IsStillExpected(copy.to, expected))
        return FsError::Changed;
    const int renamed = replace ? ::rename(copy.from.c_str(), copy.to.c_str())
                                : RenameNoReplace(copy.from.c_str(), copy.to.c_str());
    if (renamed == 0)
        return FsError::Ok;
    if (errno != EXDEV)
        return LastError();
    const FsError copied = CopyIntoPlace(copy.fd.get(), copy.info.st_size, copy.to, replace, mode, expected);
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
    if (::lstat(from.c_str(), &sourceInfo) != 0)
        return LastError();
    if (NormalisedPath(from) == NormalisedPath(to))
        return FsError::Other;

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
        return LastError();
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
    if (S_ISREG(st.st_mode) && IsReadOnlyMode(st.st_mode))
        return FsError::AccessDenied;
    if (::unlink(bytes.c_str()) != 0)
        return LastError();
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
    if (!S_ISDIR(st.st_mode)) {
        if (::unlink(bytes.c_str()) != 0)
            return LastError();
        return FsError::Ok;
    }
    UniqueFd dirFd(::open(bytes.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dirFd)
        return LastError();
    struct stat opened;
    if (::fstat(dirFd.get(), &opened) != 0)
        return LastError();
    if (!SameInode(opened, st))
        return FsError::Other;  // swapped while we looked
    if (const FsError error = RemoveContents(dirFd.get(), 0); error != FsError::Ok)
        return error;
    dirFd.reset();
    if (::rmdir(bytes.c_str()) != 0)
        return LastError();
    return FsError::Ok;
} catch (...) {
    return FsError::Other;
}

}  // namespace plat
