// Bytes as they may stand in a web address: every byte outside the unreserved set (letters,
// digits, "-", ".", "_", "~") and the bytes of kept becomes "%XX" with upper-case hex digits.
#pragma once

#include <string>
#include <string_view>

namespace trimora_app {

std::string PercentEncode(std::string_view bytes, std::string_view kept = {});

}  // namespace trimora_app
