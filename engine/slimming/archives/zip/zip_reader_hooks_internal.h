// The reader's side of its test seam.
#pragma once

#include <cstdint>

void RunZipReaderEntryHook(uint32_t index) noexcept;
