// Text for the terminal: names from mails shown without the control characters they may hold.
#pragma once

#include <string>
#include <string_view>

namespace mailhost {

// UTF-8, with control characters (and bytes that were not UTF-8) as \xNN.
std::string Printable(std::u16string_view text);
// Command-line text as engine text: UTF-8, else its bytes kept losslessly.
std::u16string FromArgument(std::string_view argument);

}  // namespace mailhost
