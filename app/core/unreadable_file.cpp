/*
 * Moves a file that could not be read to a free, time-stamped name beside it, and composes the
 * notices about that move and about failed or skipped saves. KeepUnreadableFile returns nothing
 * when there was nothing to move, otherwise a KeptFile whose keptAs is set on success and whose
 * error holds the cause on failure. UnreadableFileNotice takes that KeptFile and chooses between
 * its two text keys by whether keptAs is empty.
 */
#include "app/core/unreadable_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "app/core/display_text.h"
#include "app/core/strings.h"
#include "trimora/program_support.h"

namespace trimora_app {

namespace {

constexpr int kMostTries = 100;

std::string StampOf(std::time_t now)
{
    std::tm local{};
    ::localtime_r(&now, &local);
    std::array<char, 32> stamp{};
    std::strftime(stamp.data(), stamp.size(), "%Y%m%d-%H%M%S", &local);
    return stamp.data();
}

// rename without replacing: RENAME_NOREPLACE, or a hard link and an unlink where the file
// system has no such flag.
int MoveWithoutReplacing(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // EINVAL and ENOSYS mean the flag or the call is not supported here, so the link below is
    // tried. Other errors go back unchanged, above all EEXIST, by which the caller knows the name
    // is taken.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // link fails with EEXIST when the new name exists, so this way does not replace an entry
    // either.
    if (::link(from.c_str(), to.c_str()) != 0)
        return errno;
    if (::unlink(from.c_str()) != 0) {
        // Saved first, because the unlink that takes the new name back may overwrite errno.
        const int error = errno;
        ::unlink(to.c_str());
        return error;
    }
    return 0;
}

// A file-system name as the user reads it.
std::string Shown(const std::string& path)
{
    std::u16string text;
    return trimora::TextFromFsBytes(path, text) ? DisplayText(text) : path;
}

}  // namespace

bool SomethingIsAt(const std::string& path)
{
    struct stat info {};
    // lstat does not follow links, so a link whose target is gone still counts as something.
    return !path.empty() && ::lstat(path.c_str(), &info) == 0;
}

std::optional<KeptFile> KeepUnreadableFile(const std::string& path, std::time_t now)
{
    if (!SomethingIsAt(path))
        return std::nullopt;
    const std::string base = path + ".unreadable-" + StampOf(now);
    KeptFile kept;
    // The first try uses the bare stamp, the second adds "-2", the last "-100". If all are taken,
    // kept.error stays EEXIST.
    for (int attempt = 1; attempt <= kMostTries; ++attempt) {
        const std::string name = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        kept.error = MoveWithoutReplacing(path, name);
        if (kept.error == 0) {
            kept.keptAs = name;
            return kept;
        }
        if (kept.error != EEXIST)
            break;
    }
    return kept;
}

std::string FailureText(int error, long result)
{
    if (error != 0) {
        std::array<char, 256> text{};
        // This form of strerror_r returns the text's address, which need not be the buffer, so the
        // returned pointer is used.
        return ::strerror_r(error, text.data(), text.size());
    }
    std::array<char, 16> hex{};
    // The mask keeps 32 bits of a possibly wider long: -1 gives 0xFFFFFFFF, not sixteen digits.
    std::snprintf(hex.data(), hex.size(), "0x%08lX", static_cast<unsigned long>(result) & 0xFFFFFFFFul);
    return hex.data();
}

std::string UnreadableFileNotice(std::string_view keptKey, std::string_view notKeptKey, const std::string& path,
                                 const KeptFile& kept)
{
    if (!kept.keptAs.empty())
        return ReplaceFirst(ReplaceFirst(TextOf(keptKey), "%s", Shown(path)), "%s", Shown(kept.keptAs));
    return ReplaceFirst(ReplaceFirst(TextOf(notKeptKey), "%s", Shown(path)), "%s", FailureText(kept.error, 0));
}

std::string SaveFailureNotice(const std::string& path, long result, int error)
{
    return ReplaceFirst(ReplaceFirst(TextOf("settings_save_failed"), "%s", Shown(path)), "%s",
                        FailureText(error, result));
}

std::string SaveSkippedNotice(const std::string& path)
{
    return ReplaceFirst(TextOf("settings_save_skipped"), "%s", Shown(path));
}

}  // namespace trimora_app
