/*
 * Keeps one process-wide hook in a function-local static, which the setter swaps and the reader's
 * side calls.
 */
#include "engine/slimming/archives/zip/zip_reader_test_hooks.h"

#include <utility>

#include "engine/slimming/archives/zip/zip_reader_hooks_internal.h"

namespace {

ZipReaderEntryHook& EntryHook()
{
    static ZipReaderEntryHook hook;
    return hook;
}

}  // namespace

ZipReaderEntryHook SetZipReaderEntryHookForTests(ZipReaderEntryHook hook)
{
    return std::exchange(EntryHook(), std::move(hook));
}

void RunZipReaderEntryHook(uint32_t index) noexcept
{
    const ZipReaderEntryHook& hook = EntryHook();
    // An empty function means no hook; calling it would throw std::bad_function_call.
    if (!hook)
        return;
    try {
        hook(index);
    } catch (...) {
        // A test's hook reports through its own assertions.
    }
}
