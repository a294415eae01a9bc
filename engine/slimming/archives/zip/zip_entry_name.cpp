#include "engine/slimming/archives/zip/zip_entry_name.h"

#include <algorithm>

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
