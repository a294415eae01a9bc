/*
 * Turns an entry's stored name bytes into UTF-8 text, for placing the entry and for showing it in
 * messages. Two sources compete: a Unicode path field that passes all its checks wins, and the
 * stored bytes are decoded only when there is none. The overloads taking a ZipEntryNameSource
 * weigh both, while those taking bytes and a flag never look at extra fields. No state is kept
 * between calls.
 */
#include "engine/slimming/archives/zip/zip_entry_name.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "engine/foundation/text_encoding.h"
#include "engine/slimming/archives/zip/cp437.h"
#include "engine/slimming/archives/zip/zip_extra_field.h"
#include "engine/slimming/archives/zip/zip_format.h"
#include "platform/utf.h"

namespace {

bool IsAscii(std::string_view bytes) noexcept
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool IsValidUtf8(std::string_view bytes)
{
    std::u16string ignored;
    return plat::Utf8ToUtf16(bytes, ignored);
}

bool EndsWithSeparator(std::string_view name) noexcept
{
    return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

// text shown: controls (and, when not decoded, every byte above ASCII) escaped, cut short.
std::string Shown(const std::string& text, bool decoded)
{
    // The limit is tested before each byte, so an escape begun at 199 bytes still goes in whole
    // and gives 203 before the dots.
    constexpr size_t kMostShownBytes = 200;
    std::string shown;
    size_t used = 0;
    for (; used < text.size() && shown.size() < kMostShownBytes; ++used) {
        const auto c = static_cast<unsigned char>(text[used]);
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && !decoded)) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            shown += escaped;
        } else {
            shown += static_cast<char>(c);
        }
    }
    if (used == text.size())
        return shown;
    // Escaped text is plain ASCII and passes at once; only decoded text can lose bytes here, at
    // most the start of one character.
    while (!shown.empty() && !IsValidUtf8(shown))
        shown.pop_back();  // a cut never leaves half a character
    return shown + "...";
}

// The last test keeps a field from turning a file into a folder or back: "a/" cannot be renamed
// "b". When the header has no such block, the empty view fails the read.
bool BelongingUnicodePath(std::string_view extra, const ZipEntryNameSource& name, std::string& utf8)
{
    return ReadZipUnicodePath(FindZipExtraBlock(extra, zipformat::kExtraUnicodePath), name.stored, utf8) &&
           !utf8.empty() && IsValidUtf8(utf8) && EndsWithSeparator(utf8) == EndsWithSeparator(name.stored);
}

}  // namespace

bool DecodeZipEntryName(std::string_view stored, bool utf8Flag, std::string& text)
{
    text.clear();
    if (stored.empty())
        return false;
    // Tried before code page 932 because UTF-8 bytes can also form valid 932 pairs and would then
    // decode to the wrong characters.
    if (IsAscii(stored) || IsValidUtf8(stored)) {
        text.assign(stored);
        return true;
    }
    if (utf8Flag)
        return false;
    std::u16string wide;
    if (!Cp932ToWide(stored, wide)) {
        // Cleared so that nothing of the failed attempt can stand before the code page 437 text.
        wide.clear();
        AppendCp437(stored, wide);
    }
    return plat::Utf16ToUtf8(wide, text);
}

bool UnicodeZipEntryName(const ZipEntryNameSource& name, std::string& utf8)
{
    // The central header's field is asked first, and the local one only if that is absent or
    // rejected.
    if (!name.utf8Flag && !name.stored.empty() &&
        (BelongingUnicodePath(name.centralExtra, name, utf8) || BelongingUnicodePath(name.localExtra, name, utf8)))
        return true;
    // A candidate can be copied into utf8 and then rejected, for instance for invalid UTF-8, so
    // its text must not reach the caller.
    utf8.clear();
    return false;
}

bool ZipUnicodePathsAgree(const ZipEntryNameSource& name, std::string_view placed, std::string& other)
{
    // Unlike UnicodeZipEntryName, this ignores the UTF-8 flag and looks past the first block, so a
    // second field naming another path is found too.
    for (const std::string_view extra : {name.centralExtra, name.localExtra}) {
        for (std::string& named : ZipUnicodePathNamesFor(extra, name.stored)) {
            if (named != placed) {
                other = std::move(named);
                return false;
            }
        }
    }
    return true;
}

bool DecodeZipEntryName(const ZipEntryNameSource& name, std::string& text)
{
    return UnicodeZipEntryName(name, text) || DecodeZipEntryName(name.stored, name.utf8Flag, text);
}

std::string ShownZipEntryName(std::string_view stored, bool utf8Flag)
{
    std::string text;
    const bool decoded = DecodeZipEntryName(stored, utf8Flag, text);
    if (!decoded)
        text.assign(stored);
    // After a failed decode the raw bytes are shown, and passing false escapes those above ASCII,
    // which keeps the message valid UTF-8.
    return Shown(text, decoded);
}

std::string ShownZipEntryName(const ZipEntryNameSource& name)
{
    std::string utf8;
    return UnicodeZipEntryName(name, utf8) ? Shown(utf8, true) : ShownZipEntryName(name.stored, name.utf8Flag);
}
