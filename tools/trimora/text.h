// Text conversions of the command: engine text (UTF-16) to terminal bytes and to JSON.
#pragma once

#include <string>
#include <string_view>

namespace trimora_cli {

// Engine text for file-system bytes, losslessly (trimora::TextFromFsBytes); throws
// std::bad_alloc when out of memory.
std::u16string FromFsBytes(std::string_view bytes);

// File-system bytes back from engine text (the lossless form of FromFsBytes); a unit that no
// name can hold becomes U+FFFD.
std::string ToTerminalBytes(std::u16string_view text);

// A JSON string literal with its quotes. Valid text is written as UTF-8 with the escapes JSON
// needs; a lone surrogate, which is how a byte that is not valid UTF-8 travels in engine text,
// is written as its "\uDCxx" escape, so the original bytes can be recovered exactly.
std::string JsonString(std::u16string_view text);

// Terminal columns that UTF-8 text takes: East Asian wide and full-width characters count two,
// combining marks none, and every other character or stray byte one.
size_t DisplayWidth(std::string_view utf8);

}  // namespace trimora_cli
