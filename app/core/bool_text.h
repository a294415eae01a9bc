// Reading the switches of the settings file: "true"/"false" are written; readers also take
// abbreviations of true, yes and on, and numbers.
#pragma once

#include <cstdint>
#include <string_view>

namespace trimora_app {

// An optional "-" and decimal digits up to the first other character; used is false when no
// character was read.
int64_t ParseInt64Text(std::string_view text, bool& used) noexcept;
// Empty is false; a case-insensitive start of "true", "yes" or "on" is true; else a non-zero number.
bool ParseBoolText(std::string_view text) noexcept;
inline constexpr std::string_view BoolText(bool value) noexcept { return value ? "true" : "false"; }

}  // namespace trimora_app
