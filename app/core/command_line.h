// The program's paths from its command line as bytes. The toolkit takes its own options from the
// arguments and drops every argument that is not text it can convert; the program therefore
// hands it only the arguments that are UTF-8, and takes each path from the bytes it was given.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trimora_app {

// Whether the toolkit may see the argument: valid UTF-8.
bool IsToolkitText(std::string_view argument);

// The path arguments of raw (the arguments after the program's name, as given), where
// toolkitLeft is what the toolkit left of the ones it saw, in order: an argument that the
// toolkit never saw is a path; one it saw is a path when it left it, else one of its options.
std::vector<std::string> PathArguments(std::span<const std::string> raw, std::span<const std::string> toolkitLeft);

}  // namespace trimora_app
