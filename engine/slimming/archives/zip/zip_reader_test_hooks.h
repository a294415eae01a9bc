// A seam that lets tests act between the entries the reader writes (set its cancel flag at a
// chosen entry). Not for production code.
#pragma once

#include <cstdint>
#include <functional>

// Runs before each entry is written, with its index in the directory. Returns the hook it
// replaces; an empty function removes it.
using ZipReaderEntryHook = std::function<void(uint32_t index)>;
ZipReaderEntryHook SetZipReaderEntryHookForTests(ZipReaderEntryHook hook);
