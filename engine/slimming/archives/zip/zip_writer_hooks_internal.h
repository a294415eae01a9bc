// The writer's side of its test seam.
#pragma once

#include <cstdint>
#include <string_view>

void RunZipWriterBlockHook(std::u16string_view source, uint64_t bytesRead) noexcept;
// Makes most the bound ZipWriterMostBytes() gives; 0 restores the classic one.
void InstallZipWriterMostBytes(uint64_t most) noexcept;
