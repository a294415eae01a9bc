// Shows UTF-16 text as UTF-8 in test failure messages.
#pragma once

#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/utf.h"

namespace std {
inline void PrintTo(const u16string& text, ostream* os)
{
    string utf8;
    if (plat::Utf16ToUtf8(text, utf8)) {
        *os << "u\"" << utf8 << '"';
        return;
    }
    *os << "u16{";
    for (char16_t unit : text) {
        char hex[8];
        std::snprintf(hex, sizeof hex, " %04X", static_cast<unsigned>(unit));
        *os << hex;
    }
    *os << " }";
}
}  // namespace std
