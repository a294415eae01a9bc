// Bytes as they may stand in a web address's query: every byte outside the unreserved set
// (letters, digits, "-", ".", "_", "~") becomes "%XX" with upper-case hex digits.
#pragma once

#include <string>
#include <string_view>

namespace trimora_app {

std::string PercentEncode(std::string_view bytes);

}  // namespace trimora_app
