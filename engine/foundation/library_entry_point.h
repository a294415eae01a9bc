// The library's entry point, called with the reasons of loading and unloading.
#pragma once

#include "platform/types.h"

enum class LibraryEntryReason : DWORD { ProcessDetach = 0, ProcessAttach = 1, ThreadAttach = 2, ThreadDetach = 3 };

// Always TRUE: the library keeps no per-process or per-thread state.
BOOL LibraryEntryPoint(LibraryEntryReason reason) noexcept;
