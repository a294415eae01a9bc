#include "platform/atomic_replace.h"

#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/atomic_replace_test_hooks.h"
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

// The expected file, as far as an exchange of its name leaves it: the exchange itself moves its
// change time, so a write shows in its size or modification time.
bool HasExpectedContent(const std::string& path, const FileIdentity& expected) noexcept
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return false;
    FileIdentity now = IdentityOfStat(st);
    now.changedNs = expected.changedNs;
    return now == expected;
}

// Puts the result at from over target by exchanging the two names, so that the original stays
// whole, now at from, until it is found unchanged once more: a save that reached it after the
// check before (an append through a descriptor its writer held) is seen, and the names are
// exchanged back. Nothing when the file system has no exchange: both names are as they were.
std::optional<FsError> ExchangeIntoPlace(const std::string& from, const std::string& target,
                                         const FileIdentity& expected) noexcept
{
    if (RenameExchange(from.c_str(), target.c_str()) != 0) {
        if (IsUnsupportedRenameFlag(errno))
            return std::nullopt;
        return errno == ENOENT ? FsError::Changed : LastFsError();  // the target went since the check
    }
    RunPlacingHook(PlacingStep::AfterExchange, target);
    if (HasExpectedContent(from, expected)) {
        // A write through a descriptor held on the original from here on is not seen.
        ::unlink(from.c_str());
        return FsError::Ok;
    }
    // The original, saved meanwhile, gets its name back (replacing the result if the exchange
    // back fails); the result is the caller's to remove.
    if (RenameExchange(from.c_str(), target.c_str()) != 0)
        ::rename(from.c_str(), target.c_str());
    return FsError::Changed;
}

}  // namespace

FsError RenameIntoPlace(int fd, const std::string& from, const std::string& target, mode_t mode, bool replace,
                        const FileIdentity* expected)
{
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0)
        return LastFsError();
    if (!IsStillExpected(target, expected))
        return FsError::Changed;
    RunPlacingHook(PlacingStep::BeforeRename, target);
    if (expected && replace) {
        if (const std::optional<FsError> exchanged = ExchangeIntoPlace(from, target, *expected)) {
            if (*exchanged == FsError::Ok)
                SyncFolder(FolderOf(target));
            return *exchanged;
        }
    }
    // Without an exchange, a save between the check and the rename goes with the original.
    const int renamed =
        replace ? ::rename(from.c_str(), target.c_str()) : RenameNoReplace(from.c_str(), target.c_str());
    if (renamed != 0)
        return LastFsError();
    SyncFolder(FolderOf(target));
    return FsError::Ok;
}

}  // namespace plat
