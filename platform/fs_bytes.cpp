/*
 * Builds paths, writes whole buffers, makes random hex text and renames without replacing or by
 * exchange, on byte paths and raw descriptors. Failures come back as false or -1 with errno left
 * for the caller to read, except in the folder sync, which reports nothing. The no-replace rename
 * tries the kernel flag first and falls back to other calls only when that flag is unsupported.
 */
#include "platform/fs_bytes.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "platform/atomic_replace_test_hooks.h"
#include "platform/unique_fd.h"

namespace plat {

std::string JoinPath(const std::string& folder, std::string_view name)
{
    std::string out = folder;
    // An empty folder also gets the slash, so "" and "a" give "/a".
    if (out.empty() || out.back() != '/')
        out += '/';
    out += name;
    return out;
}

bool WriteAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A short write drops only the bytes taken: after 3 of 10, the next call starts at the
        // fourth.
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool RandomHex(size_t byteCount, std::string& out)
{
    std::string bytes(byteCount, '\0');
    size_t got = 0;
    while (got < byteCount) {
        const ssize_t n = ::getrandom(bytes.data() + got, byteCount - got, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // getrandom may return fewer bytes than asked, so the loop continues behind those already
        // received.
        got += static_cast<size_t>(n);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    // Cleared only once all bytes are there, so a failure leaves out as it was.
    out.clear();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // High nibble first: the byte 0x3F becomes "3f".
        out += kHex[b >> 4];
        out += kHex[b & 0x0F];
    }
    return true;
}

int RenameAtNoReplace(int fromFolder, const char* from, int toFolder, const char* to)
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 28))
    return ::renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE);
#else
    return static_cast<int>(::syscall(SYS_renameat2, fromFolder, from, toFolder, to, 1u /* RENAME_NOREPLACE */));
#endif
}

int RenameExchange(const char* from, const char* to)
{
    if (ExchangeRefusedForTests()) {
        errno = EINVAL;
        return -1;
    }
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 28))
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE);
#else
    return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 2u /* RENAME_EXCHANGE */));
#endif
}

bool IsUnsupportedRenameFlag(int error) noexcept { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

int RenameNoReplace(const char* from, const char* to)
{
    if (RenameAtNoReplace(AT_FDCWD, from, AT_FDCWD, to) == 0)
        return 0;
    if (!IsUnsupportedRenameFlag(errno))
        return -1;
    struct stat st;
    if (::lstat(from, &st) != 0)
        return -1;
    // Folders cannot be hard-linked, so they go straight to the check below.
    if (!S_ISDIR(st.st_mode)) {
        if (::link(from, to) == 0) {
            // Until this unlink succeeds the file stands under both names; if it fails, the new
            // name is taken away again and the errno of the first failure is restored.
            if (::unlink(from) == 0)
                return 0;
            const int error = errno;
            ::unlink(to);
            errno = error;
            return -1;
        }
        // These errors mean that no link can be made here, which the check below may still get
        // round; others, EEXIST among them, are final.
        if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK)
            return -1;
    }
    // lstat makes a dangling link at the target count as existing too.
    if (::lstat(to, &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    if (errno != ENOENT)
        return -1;
    return ::rename(from, to);
}

void SyncFolder(const std::string& folder) noexcept
{
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir)
        ::fsync(dir.get());
}

}  // namespace plat
