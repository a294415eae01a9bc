// A seam that lets tests change a source file while the writer reads it. Not for production
// code.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

// Runs after each block the writer reads from a source, with the bytes read from it so far.
// Returns the hook it replaces; an empty function removes it.
using ZipWriterBlockHook = std::function<void(std::u16string_view source, uint64_t bytesRead)>;
ZipWriterBlockHook SetZipWriterBlockHookForTests(ZipWriterBlockHook hook);
