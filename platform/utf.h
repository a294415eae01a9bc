// UTF-8 and UTF-16 conversions, and the lossless mapping between UTF-16 text and the byte
// names of the Linux file system.
#pragma once

#include <string>
#include <string_view>

namespace plat {

// Strict conversions: false for ill-formed input (overlong forms, surrogates encoded in
// UTF-8, code points above U+10FFFF, unpaired surrogates in UTF-16).
bool Utf8ToUtf16(std::string_view utf8, std::u16string& out);
bool Utf16ToUtf8(std::u16string_view utf16, std::string& out);
// For display: each unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8Replacing(std::u16string_view utf16);

// File-system names are UTF-8; a byte that is not part of valid UTF-8 travels as the lone
// surrogate U+DC80 + (byte - 0x80), so every name survives the round trip. ToFsBytes is
// false for text that no name can hold (an unpaired surrogate outside U+DC80..U+DCFF, or NUL).
std::u16string FromFsBytes(std::string_view bytes);
bool ToFsBytes(std::u16string_view text, std::string& out);

// Length of a zero-terminated UTF-16 text in units.
size_t Length16(const char16_t* text) noexcept;

}  // namespace plat
