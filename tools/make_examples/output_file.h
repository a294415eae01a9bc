// Writing a generated file: into a temporary file beside it, then renamed over the name, so an
// interrupted run never leaves a truncated example behind.
#pragma once

#include <string>
#include <string_view>

namespace examples {

bool WriteOutputFile(const std::string& path, std::string_view bytes, std::string& error);

}  // namespace examples
