/*
 * Keeps one process-wide block hook, which tests swap and the block calls run, and passes a test's
 * size bound on; the hook has no lock, so swap it only while no writer runs.
 */
#include "engine/slimming/archives/zip/zip_writer_test_hooks.h"

#include <utility>

#include "engine/slimming/archives/zip/zip_writer_hooks_internal.h"

namespace {

ZipWriterBlockHook& BlockHook()
{
    static ZipWriterBlockHook hook;
    return hook;
}

}  // namespace

ZipWriterBlockHook SetZipWriterBlockHookForTests(ZipWriterBlockHook hook)
{
    return std::exchange(BlockHook(), std::move(hook));
}

void SetZipWriterMostBytesForTests(uint64_t most) noexcept { InstallZipWriterMostBytes(most); }

void RunZipWriterBlockHook(std::u16string_view source, uint64_t bytesRead) noexcept
{
    const ZipWriterBlockHook& hook = BlockHook();
    if (!hook)
        return;
    // An exception leaving this noexcept function would end the process.
    try {
        hook(source, bytesRead);
    } catch (...) {
        // A test's hook reports through its own assertions.
    }
}
