/*
 * Reads the version file through its own descriptor and accepts it only as one short printable
 * line. InstalledVersion checks the folder, ReadSmallFile gets the bytes under a size limit, and
 * VersionOfFileText strips and checks them. The two helpers report a refusal as an empty optional,
 * which InstalledVersion turns into the caller's fallback.
 */
#include "app/core/installed_version.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "trimora/program_support.h"

namespace trimora_app {

namespace {

constexpr size_t kMaxFileBytes = 256;
constexpr size_t kMaxVersionBytes = 64;

// Owns the descriptor and closes it on every return path. Copying is disabled because two owners
// would close the same number twice. A negative value from a failed open is held but not closed.
class Fd {
public:
    explicit Fd(int fd) noexcept : m_fd(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const noexcept { return m_fd; }

private:
    int m_fd;
};

// The whole file when it is a regular one of at most limit bytes. O_NONBLOCK keeps a FIFO put
// in the file's place from hanging the open.
std::optional<std::string> ReadSmallFile(const std::string& path, size_t limit)
{
    const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0)
        return std::nullopt;
    struct stat info {};
    // Asks about the opened descriptor rather than the path, so the answer holds for the very file
    // that is read below, even if the path is replaced meanwhile.
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    // One byte more than the limit makes an oversized file visible without reading all of it: with
    // a limit of 256, a 257th byte fills the buffer and the file is refused.
    std::string bytes(limit + 1, '\0');
    size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
        // A signal can interrupt a read before any data arrives, which is no reason to give up.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        // A read may return less than was asked for, so the loop goes on until the end of the file
        // or a full buffer.
        filled += static_cast<size_t>(got);
    }
    if (filled > limit)
        return std::nullopt;
    bytes.resize(filled);
    return bytes;
}

bool IsBlank(char c) noexcept { return c == ' ' || c == '\t'; }

// C0 and C1 controls, DEL, line and paragraph separators, bidirectional embeddings, overrides
// and isolates, and the byte-order mark: nothing a one-line label should carry.
bool IsRefused(char16_t unit) noexcept
{
    return unit < 0x20 || (unit >= 0x7F && unit <= 0x9F) || (unit >= 0x2028 && unit <= 0x202E) ||
           (unit >= 0x2066 && unit <= 0x2069) || unit == 0xFEFF;
}

// Valid UTF-8 decodes without unpaired surrogates; each invalid byte comes back as one.
bool IsPrintableUtf8(std::string_view text)
{
    std::u16string units;
    if (!trimora::TextFromFsBytes(text, units))
        return false;
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        // Pairs are consumed together. A low surrogate reached on its own is therefore unpaired
        // and refused below.
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
                return false;
            ++i;
            continue;
        }
        if ((unit >= 0xDC00 && unit <= 0xDFFF) || IsRefused(unit))
            return false;
    }
    return true;
}

std::optional<std::string> VersionOfFileText(std::string_view text)
{
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    // The mark has to go first, because IsRefused would reject it and it would hide leading blanks
    // from the loop.
    if (text.starts_with(kByteOrderMark))
        text.remove_prefix(kByteOrderMark.size());
    if (text.ends_with('\n'))
        text.remove_suffix(1);
    if (text.ends_with('\r'))
        text.remove_suffix(1);
    // Runs after the line break is gone, since a break at the end would shield the blanks before
    // it: "1.2 \n" becomes "1.2".
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    // The size test comes before the decoding, so at most 64 bytes are converted.
    if (text.empty() || text.size() > kMaxVersionBytes || !IsPrintableUtf8(text))
        return std::nullopt;
    return std::string(text);
}

}  // namespace

std::string InstalledVersion(std::string_view dataFolder, std::string_view fallback)
{
    if (!dataFolder.starts_with('/'))
        return std::string(fallback);
    std::string path(dataFolder);
    // Avoids a double slash when the folder already ends in one, as "/" does.
    if (!path.ends_with('/'))
        path += '/';
    path += "version";
    const std::optional<std::string> text = ReadSmallFile(path, kMaxFileBytes);
    if (!text)
        return std::string(fallback);
    return VersionOfFileText(*text).value_or(std::string(fallback));
}

}  // namespace trimora_app
