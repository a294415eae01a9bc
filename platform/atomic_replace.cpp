#include "platform/atomic_replace.h"

#include <cerrno>

#include "platform/fs_bytes.h"

namespace plat {
namespace {

// True without an expectation, or when target (through links) is still the expected file.
bool IsStillExpected(const std::string& target, const FileIdentity* expected) noexcept
{
    if (!expected)
        return true;
    struct stat st;
    return ::stat(target.c_str(), &st) == 0 && IdentityOfStat(st) == *expected;
}

}  // namespace

FileIdentity IdentityOfStat(const struct stat& st) noexcept
{
    FileIdentity identity;
    identity.device = static_cast<uint64_t>(st.st_dev);
    identity.inode = static_cast<uint64_t>(st.st_ino);
    identity.size = static_cast<int64_t>(st.st_size);
    identity.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    return identity;
}

FsError RenameIntoPlace(int fd, const std::string& from, const std::string& target, mode_t mode, bool replace,
                        const FileIdentity* expected)
{
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0)
        return LastFsError();
    if (!IsStillExpected(target, expected))
        return FsError::Changed;
    const int renamed =
        replace ? ::rename(from.c_str(), target.c_str()) : RenameNoReplace(from.c_str(), target.c_str());
    if (renamed != 0)
        return LastFsError();
    SyncFolder(FolderOf(target));
    return FsError::Ok;
}

}  // namespace plat
