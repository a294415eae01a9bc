// Whether a text can be written into an XML document and read back unchanged: libxml2 checks
// neither UTF-8 validity nor the characters XML forbids when it writes.
#pragma once

#include <string_view>

// Well-formed UTF-16 (no unpaired surrogate, so no undecodable file-name bytes) holding only
// characters XML 1.0 allows: tab, line feed, carriage return, U+0020-U+D7FF, U+E000-U+FFFD and
// U+10000-U+10FFFF.
bool IsXmlSafeText(std::u16string_view text) noexcept;

// The same for UTF-8 bytes, which must also be well-formed UTF-8.
bool IsXmlSafeUtf8(std::string_view text) noexcept;
