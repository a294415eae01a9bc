// The help text of trimora.
#pragma once

#include <cstdio>

namespace trimora_cli {

void PrintUsage(std::FILE* to);

}  // namespace trimora_cli
