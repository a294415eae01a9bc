// Engine text as UTF-8 for the toolkit and the terminal.
#pragma once

#include <string>
#include <string_view>

namespace trimora_mail {

// Each unpaired surrogate becomes U+FFFD.
std::string Utf8Of(std::u16string_view text);

}  // namespace trimora_mail
