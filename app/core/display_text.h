// Engine text (UTF-16) as UTF-8 for display, and the few formatting helpers the texts need.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace trimora_app {

// UTF-8 of text; an unpaired surrogate (a file-name byte that is not UTF-8) shows as U+FFFD.
std::string DisplayText(std::u16string_view text);
// UTF-16 of UTF-8 text; invalid bytes become U+FFFD.
std::u16string Utf16Of(std::string_view text);

// The last component of a "/" path, and the path without it.
std::u16string_view FileNamePart(std::u16string_view path) noexcept;
std::u16string_view FolderPart(std::u16string_view path) noexcept;

// format with its one "%s" replaced by value (or "%d" by number); other text is kept.
std::string ReplaceFirst(std::string_view format, std::string_view directive, std::string_view value);
std::string WithNumber(std::string_view format, int64_t number);

}  // namespace trimora_app
