// The help and version texts of trimora.
#pragma once

#include <cstdio>

namespace trimora_cli {

void PrintUsage(std::FILE* to);
// "trimora (PdfTrimora) VERSION", the version the build installs.
void PrintVersion(std::FILE* to);

}  // namespace trimora_cli
