// Seams that let tests change a source file while the writer reads it and lower the size it
// writes archives to. Not for production code.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

// Runs after each block the writer reads from a source, with the bytes read from it so far.
// Returns the hook it replaces; an empty function removes it.
using ZipWriterBlockHook = std::function<void(std::u16string_view source, uint64_t bytesRead)>;
ZipWriterBlockHook SetZipWriterBlockHookForTests(ZipWriterBlockHook hook);

// Lowers the bytes an archive may hold before its end record (ZipWriterMostBytes), so that an
// archive too large for the classic fields is made of a few kilobytes; 0 restores the bound.
void SetZipWriterMostBytesForTests(uint64_t most) noexcept;
