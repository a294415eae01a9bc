/*
 * Turns the bytes of a small file into a version text fit for a one-line label. The folder is
 * checked first, then the file is read with a size cap, and its text is stripped and checked. A
 * failure at any of these steps gives the same fallback, so a caller cannot tell the reasons
 * apart.
 */
#include "app/core/about/installed_version.h"

#include <optional>

#include "app/core/program_folders.h"
#include "app/core/regular_file.h"
#include "app/core/strings.h"
#include "trimora/program_support.h"

namespace trimora_app {

namespace {

constexpr size_t kMaxFileBytes = 256;
constexpr size_t kMaxVersionBytes = 64;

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
        // A high surrogate must have a low one right after it, and the pair is then skipped as a
        // whole, so IsRefused sees only units outside pairs.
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
    if (text.starts_with(kByteOrderMark))
        text.remove_prefix(kByteOrderMark.size());
    // One line break goes, LF before CR because CRLF ends in LF. "1.2\r\n" becomes "1.2", while
    // "1.2\n\n" keeps one LF, which IsRefused then rejects as a control.
    if (text.ends_with('\n'))
        text.remove_suffix(1);
    if (text.ends_with('\r'))
        text.remove_suffix(1);
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    // The limit counts bytes after stripping, so 64 bytes with blanks around them still pass.
    if (text.empty() || text.size() > kMaxVersionBytes || !IsPrintableUtf8(text))
        return std::nullopt;
    return std::string(text);
}

}  // namespace

std::string InstalledVersion(std::string_view dataFolder, std::string_view fallback)
{
    // A relative folder would be looked up from wherever the process happens to run.
    if (!dataFolder.starts_with('/'))
        return std::string(fallback);
    std::string path(dataFolder);
    if (!path.ends_with('/'))
        path += '/';
    path += "version";
    const std::optional<std::string> text = ReadRegularFile(path, kMaxFileBytes);
    if (!text)
        return std::string(fallback);
    return VersionOfFileText(*text).value_or(std::string(fallback));
}

std::string InstalledVersionOfThisProgram()
{
    return InstalledVersion(ThisProgramFolders().dataFolder, TextOf("version_unknown"));
}

}  // namespace trimora_app
