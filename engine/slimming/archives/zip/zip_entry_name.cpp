#include "engine/slimming/archives/zip/zip_entry_name.h"

#include <algorithm>
#include <cstdio>

#include "engine/foundation/text_encoding.h"
#include "engine/slimming/archives/zip/cp437.h"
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

}  // namespace

bool DecodeZipEntryName(std::string_view stored, bool utf8Flag, std::string& text)
{
    text.clear();
    if (stored.empty())
        return false;
    if (IsAscii(stored) || IsValidUtf8(stored)) {
        text.assign(stored);
        return true;
    }
    if (utf8Flag)
        return false;
    std::u16string wide;
    if (!Cp932ToWide(stored, wide)) {
        wide.clear();
        AppendCp437(stored, wide);
    }
    return plat::Utf16ToUtf8(wide, text);
}

std::string ShownZipEntryName(std::string_view stored, bool utf8Flag)
{
    constexpr size_t kMostShownBytes = 200;
    std::string text;
    const bool decoded = DecodeZipEntryName(stored, utf8Flag, text);
    if (!decoded)
        text.assign(stored);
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
    while (!shown.empty() && !IsValidUtf8(shown))
        shown.pop_back();  // a cut never leaves half a character
    return shown + "...";
}
