/*
 * Walks relative paths one component at a time through folder descriptors and makes or changes the
 * last entry relative to the folder that holds it. ConfinedFolder::Open has to succeed first,
 * since creating and setting times fail with Other without its descriptor. OpenChain does the
 * walk, and OpenParent stops it one component short, so that CreateFile and SetModifiedTime handle
 * the last name themselves. A ConfinedFile owns its descriptor and no longer needs the folder.
 * Folders made before a later step fails are left in place.
 */
#include "platform/confined_folder.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace plat {
namespace {

// O_NOFOLLOW guards only the last component of a path, which is why each openat is given a single
// name.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool IsPlainComponent(const std::string& name) noexcept
{
    // A "/" would let one openat cross several components, and a NUL would cut the name short in
    // c_str().
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

bool ArePlainComponents(std::span<const std::string> components) noexcept
{
    // Refusing an empty path keeps components.back() and components.size() - 1 valid in the
    // callers.
    if (components.empty())
        return false;
    for (const std::string& name : components) {
        if (!IsPlainComponent(name))
            return false;
    }
    return true;
}

// The folder name in parent, made (mode 0700 whatever the umask) when it is missing and create
// is set. What is there and is no folder, a link included, is Exists.
FsError OpenFolderIn(int parent, const std::string& name, bool create, UniqueFd& folder)
{
    folder.reset(::openat(parent, name.c_str(), kFolderFlags));
    if (folder)
        return FsError::Ok;
    if (errno == ENOTDIR || errno == ELOOP)
        return FsError::Exists;
    if (errno != ENOENT || !create)
        return LastFsError();
    // EEXIST means that someone else made the entry since the first openat; the second one finds
    // out whether it is a folder.
    if (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST)
        return LastFsError();
    folder.reset(::openat(parent, name.c_str(), kFolderFlags));
    if (!folder)
        return errno == ENOTDIR || errno == ELOOP ? FsError::Exists : LastFsError();
    struct stat st;
    if (::fstat(folder.get(), &st) != 0)
        return LastFsError();
    // A umask of 0277 turns 0700 into 0500, and nothing could then be made inside; the owner's
    // bits are put back.
    if ((st.st_mode & 0700) != 0700 && ::fchmod(folder.get(), 0700) != 0)
        return LastFsError();
    return FsError::Ok;
}

// Every component of the path opened as a folder, the last one into folder.
FsError OpenChain(int root, std::span<const std::string> components, bool create, UniqueFd& folder)
{
    // A second descriptor of the root, so that the walk can replace and close it while the
    // caller's stays open. With no components it is the result.
    folder.reset(::openat(root, ".", kFolderFlags));
    if (!folder)
        return LastFsError();
    for (const std::string& name : components) {
        UniqueFd next;
        if (const FsError error = OpenFolderIn(folder.get(), name, create, next); error != FsError::Ok)
            return error;
        // The parent is let go only after the child was opened relative to it.
        folder = std::move(next);
    }
    return FsError::Ok;
}

// A regular file at name in parent is removed; anything else stays and is Exists.
FsError RemoveRegularFile(int parent, const std::string& name)
{
    struct stat st;
    // Without following links, a link shows as itself and fails the regular-file test below.
    if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? FsError::Ok : LastFsError();
    if (!S_ISREG(st.st_mode))
        return FsError::Exists;
    if (::unlinkat(parent, name.c_str(), 0) != 0 && errno != ENOENT)
        return LastFsError();
    return FsError::Ok;
}

}  // namespace

FsError ConfinedFile::Write(std::string_view bytes) noexcept
{
    if (!m_fd)
        return FsError::Other;
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(m_fd.get(), data, left);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that returns 0 makes no progress, so it ends the loop as an error.
        if (n <= 0)
            return n < 0 ? LastFsError() : FsError::Other;
        // If 4 of 10 bytes were taken, the next round starts at the fifth with 6 left.
        data += n;
        left -= static_cast<size_t>(n);
    }
    return FsError::Ok;
}

FsError ConfinedFile::Close() noexcept { return m_fd.Close() ? FsError::Ok : LastFsError(); }

FsError ConfinedFolder::Open(std::u16string_view folder)
try {
    m_fd.reset();
    std::string bytes;
    if (const FsError error = PathToFs(folder, bytes); error != FsError::Ok)
        return error;
    m_fd.reset(::open(bytes.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return m_fd ? FsError::Ok : LastFsError();
} catch (...) {
    return FsError::Other;
}

size_t ConfinedFolder::NameMax() const noexcept
{
    // fpathconf gives -1 both on failure and when there is no limit; NAME_MAX stands in for
    // either.
    const long limit = m_fd ? ::fpathconf(m_fd.get(), _PC_NAME_MAX) : -1;
    return limit > 0 ? static_cast<size_t>(limit) : NAME_MAX;
}

FsError ConfinedFolder::OpenParent(std::span<const std::string> components, bool create, UniqueFd& parent) const
{
    if (!m_fd)
        return FsError::Other;
    if (!ArePlainComponents(components))
        return FsError::Other;
    // For a, b, f this opens a and then b, and returns b; for f alone it returns the folder
    // itself.
    return OpenChain(m_fd.get(), components.first(components.size() - 1), create, parent);
}

FsError ConfinedFolder::CreateFolders(std::span<const std::string> components)
try {
    if (!m_fd || !ArePlainComponents(components))
        return FsError::Other;
    UniqueFd folder;
    return OpenChain(m_fd.get(), components, true, folder);
} catch (...) {
    return FsError::Other;
}

FsError ConfinedFolder::CreateFile(std::span<const std::string> components, bool replace, ConfinedFile& file)
try {
    file.m_fd.reset();
    UniqueFd parent;
    if (const FsError error = OpenParent(components, true, parent); error != FsError::Ok)
        return error;
    const std::string& name = components.back();
    if (replace) {
        if (const FsError error = RemoveRegularFile(parent.get(), name); error != FsError::Ok)
            return error;
    }
    // Removal and creation are two steps: if an entry appears in between, O_EXCL fails instead of
    // opening it.
    UniqueFd created(::openat(parent.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!created)
        return LastFsError();
    // The mode is set explicitly so that the umask cannot narrow it.
    if (::fchmod(created.get(), 0600) != 0)
        return LastFsError();
    // Handed over last, so file stays closed on every failure.
    file.m_fd = std::move(created);
    return FsError::Ok;
} catch (...) {
    return FsError::Other;
}

FsError ConfinedFolder::SetModifiedTime(std::span<const std::string> components, int64_t unixSeconds)
try {
    UniqueFd parent;
    if (const FsError error = OpenParent(components, false, parent); error != FsError::Ok)
        return error;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(unixSeconds);
    times[1].tv_nsec = 0;
    // The entry's type is not checked: a folder gets the time too, and a link gets it on itself.
    if (::utimensat(parent.get(), components.back().c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        return LastFsError();
    return FsError::Ok;
} catch (...) {
    return FsError::Other;
}

}  // namespace plat
