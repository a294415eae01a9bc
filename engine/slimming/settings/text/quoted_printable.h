// Quoted-printable as the key=value text form carries a held object on one line: printable
// ASCII (but "="), space and tab as they are, every other character as "=" and two upper-case
// hexadecimal digits, no line breaks. The wide form carries a unit above 0xFF as "=u" and four
// hexadecimal digits, which no older writer emits since "=" itself is always escaped.
#pragma once

#include <string>
#include <string_view>

// Narrow: over bytes.
std::string EncodeQuotedPrintable(std::string_view bytes);
std::string DecodeQuotedPrintable(std::string_view encoded);
// Wide: over UTF-16 units.
std::u16string EncodeQuotedPrintableW(std::u16string_view units);
std::u16string DecodeQuotedPrintableW(std::u16string_view encoded);

// The codec over units of either form (a narrow text held one byte per unit). Decoding reads
// "=u" escapes only when wideEscapes is set.
void AppendQuotedPrintable(std::u16string& out, std::u16string_view units);
std::u16string DecodeQuotedPrintableUnits(std::u16string_view encoded, bool wideEscapes);
